#pragma once

#include <memory>

#include <QList>
#include <QMetaType>
#include <QString>

#include "base/orderinfo.h"

class TfUnfinishedNote;

// The note a run of an order keeps in the order's folder while the order is
// not finished: written before the run's first copy, deleted once a run has
// made every copy of the order. A note found when a run begins means that an
// earlier run was cut short (the window closed mid-run, a stop, a crash, a
// failure). The note records every copy that run finished and what it came
// from (TfUnfinishedNote): a copy is kept only when it is still the one
// recorded and the photo picked now is the one it was made from; every
// other copy is made again, so a photo's copies never come from two
// sources. A note the user can open: the folder itself says that the order
// is not finished.
//
// Both functions look at the order's folder, on a share as a rule, and
// read the picked photos: never on the window's thread.
namespace TfUnfinished {

// "导片未完成.txt"
QString fileName();

// What a run begins with.
struct Resume
{
    // A note was there: an earlier run of the order was cut short.
    bool resumed = false;
    // Picked entries (indexes into selectedFiles) whose copy that run made;
    // begin() marks them done.
    QList<int> kept;
    // Photos (videos) with a copy still to make, and photos with every copy
    // made already.
    int redo = 0;
    int whole = 0;
};

// Begins a run of order into orderFolder (absolute, the file system's
// form): marks in order the entries whose copy a cut run recorded, made from
// the source picked now and unchanged since, as done (importFlag), so the
// run makes only the others; then writes the run's note, with the copies
// kept. *note, when given, is where the run records the copies it makes.
Resume begin(OrderInfo *order, const QString &orderFolder, std::shared_ptr<TfUnfinishedNote> *note = nullptr);

// A run made every copy of the order: its note goes.
void finish(const QString &orderFolder);

// Whether a run of the order in orderFolder (as the import path builder
// gives it) was cut short and the order is not finished: its note is there.
bool wasCutShort(const QString &orderFolder);

} // namespace TfUnfinished

Q_DECLARE_METATYPE(TfUnfinished::Resume)
