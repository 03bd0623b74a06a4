#include "importfiles/jobs/importunfinished.h"

#include <QDir>

#include "base/unfinishednote.h"
#include "importfiles/jobs/importlog.h"

namespace ImportUnfinished {

QString fileName()
{
    return QStringLiteral("导入未完成.txt");
}

const CopyRecordNote::Wording &wording()
{
    static const CopyRecordNote::Wording words{
        fileName(),
        QStringLiteral("这个订单的导入还没有完成"),
        QStringLiteral("再次为这个订单导入时，来源文件没有变、拷贝也没有被改动过的保留，其余的重新拷贝；导入完成后本文件自动删除。\n"
                       "以下各行记录已完成的拷贝和它的来源文件（拷贝的大小、修改时间，来源的大小、修改时间和首尾摘要），"
                       "供再次导入时核对，请不要修改。\n"),
    };
    return words;
}

Begin begin(const QString &orderFolder)
{
    Begin begin;
    const QString folder = QDir::cleanPath(orderFolder);
    // An earlier run of this program (a window closed mid-run) may not have
    // written its last records yet: they are taken from it.
    const CopyRecordNote::Copies handed = CopyRecordNote::takeOver(folder, fileName());
    CopyRecordNote::Copies recorded;
    QString headLine;
    begin.found = CopyRecordNote::read(wording(), folder, &recorded, &headLine);
    for (auto it = handed.cbegin(); it != handed.cend(); ++it)
        recorded.insert(it.key(), it.value());
    // Every record is carried over, checked only when its copy comes up: a
    // record is of the file at its target, and stays true while that file
    // is unchanged, whichever card is picked now.
    begin.note = std::make_shared<CopyRecordNote>(wording(), folder, headLine, recorded);
    CopyRecordNote::registerRun(begin.note);
    if (!begin.note->write(&begin.error))
        qCWarning(lcImport) << "导入未完成说明写入失败:" << folder << begin.error;
    return begin;
}

void finish(const QString &orderFolder, const std::shared_ptr<CopyRecordNote> &note)
{
    // Retired first: a copy recorded late never writes the note again.
    if (note)
        note->retire();
    const QString folder = QDir::cleanPath(orderFolder);
    QString error;
    if (!UnfinishedNote::remove(folder, fileName(), &error))
        qCWarning(lcImport) << "导入未完成说明删除失败:" << folder << error;
}

} // namespace ImportUnfinished
