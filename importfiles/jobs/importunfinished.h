#pragma once

#include <memory>

#include <QString>

#include "base/copyrecordnote.h"

// The note a run of an order keeps in the order's folder while the order is
// not finished: written before the run's first copy, deleted once the order
// has been reported to the service. A note found when a run begins, that
// this window did not write, means that an earlier run was cut short (the
// window closed mid-run, a crash). The note records every copy the runs
// made and what it came from (CopyRecordNote): a copy is kept only while it
// is still the one recorded and the file picked now is the one it was made
// from; any other is copied again, so a card with the same file names never
// leaves the first card's copies in the order. A note the user can open:
// the folder itself says that the order is not finished.
//
// Every function looks at the order's folder, on a share as a rule: never
// on the window's thread.
namespace ImportUnfinished {

// "导入未完成.txt"
QString fileName();
const CopyRecordNote::Wording &wording();

// What a run of an order begins with.
struct Begin
{
    // A note was there already.
    bool found = false;
    // The run's note, with the records of the runs before: the copy jobs
    // ask it whether a target holds a copy to keep, and record each copy
    // they make.
    std::shared_ptr<CopyRecordNote> note;
    // The note could not be written (a read-only share): the run goes on.
    QString error;
};

// Begins a run of an order into orderFolder (the file system's form): takes
// over the note there, or writes one.
Begin begin(const QString &orderFolder);

// The order is reported: its note writes nothing more, and goes.
void finish(const QString &orderFolder, const std::shared_ptr<CopyRecordNote> &note);

} // namespace ImportUnfinished
