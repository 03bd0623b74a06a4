/*
 * Helpers of the batch-delete records: combining the customer name, labelling an order, stripping
 * an order to its own fields, naming why an entry was left, and registering the record types with
 * Qt's meta-type system.
 */
#include "batchdelete/jobs/batchdeleterecords.h"

// Joins the two names with "/" only when both are present. ("A", "B") gives "A/B", ("", "B") gives
// "B", ("A", "") gives "A".
QString BatchDeleteOrderInfo::customerNameOf(const QString &mname, const QString &wname)
{
    QString name = mname;
    if (!wname.isEmpty())
        name += name.isEmpty() ? wname : QStringLiteral("/") + wname;
    return name;
}

QString BatchDeleteOrderInfo::label() const
{
    return orderpayforkey + QLatin1Char('-') + servicetimes;
}

// A copy with the same order fields but with all four file lists emptied.
BatchDeleteOrderInfo BatchDeleteOrderInfo::header() const
{
    BatchDeleteOrderInfo copy = *this;
    copy.successFiles.clear();
    copy.failedFiles.clear();
    copy.allFiles.clear();
    copy.leftEntries.clear();
    return copy;
}

// Any cause not listed falls back to "无法删除的文件".
QString BatchDeleteLeftEntry::causeText(int cause)
{
    switch (cause) {
    case SpecialFile:
        return QStringLiteral("管道、设备或套接字");
    case UndecodableName:
        return QStringLiteral("无法识别的文件名");
    case Link:
        return QStringLiteral("链接");
    case UnreadableFolder:
        return QStringLiteral("无法读取的文件夹");
    case BelowDepth:
        return QStringLiteral("深层文件夹中的文件");
    case PathTooLong:
        return QStringLiteral("路径过长的文件");
    case Inaccessible:
        return QStringLiteral("无法访问的项目");
    default:
        return QStringLiteral("无法删除的文件");
    }
}

namespace BatchDeleteRecords {

// Registering these types by name lets queued signal connections, such as those between threads,
// carry them. It must run before such a connection delivers one.
void registerMetaTypes()
{
    qRegisterMetaType<BatchDeleteOrderInfo>("BatchDeleteOrderInfo");
    qRegisterMetaType<BatchDeleteFileInfo>("BatchDeleteFileInfo");
    qRegisterMetaType<QList<BatchDeleteOrderInfo>>("QList<BatchDeleteOrderInfo>");
    qRegisterMetaType<QList<BatchDeleteFileInfo>>("QList<BatchDeleteFileInfo>");
    qRegisterMetaType<FileScanResult>("FileScanResult");
}

} // namespace BatchDeleteRecords
