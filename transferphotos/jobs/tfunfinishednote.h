#pragma once

#include <QByteArray>
#include <QString>

#include "base/copyrecordnote.h"

// The unfinished-run note of one run of a photo-transfer order
// (TfUnfinished): a CopyRecordNote named "导片未完成.txt" and worded for
// photos.
class TfUnfinishedNote : public CopyRecordNote
{
public:
    static const Wording &wording();

    TfUnfinishedNote(const QString &folder, const QString &headLine = QString(), const Copies &kept = Copies())
        : CopyRecordNote(wording(), folder, headLine, kept)
    {
    }

    static void takeOver(const QString &folder) { CopyRecordNote::takeOver(folder, wording().fileName); }
    static bool read(const QString &folder, Copies *copies, QString *headLine)
    {
        return CopyRecordNote::read(wording(), folder, copies, headLine);
    }
    static QByteArray text(const QString &headLine, const Copies &copies)
    {
        return CopyRecordNote::text(wording(), headLine, copies);
    }
};
