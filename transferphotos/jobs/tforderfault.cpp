/*
 * Makes a fault's Chinese text: label() gives the kind's words, and text() adds the folder in
 * display form and what the user can do.
 */
#include "transferphotos/jobs/tforderfault.h"

#include "base/pathutil.h"

QString TfOrderFault::label(Kind kind)
{
    switch (kind) {
    case Kind::FolderGone:
        return QStringLiteral("订单目录不存在，可能已被删除或移走");
    case Kind::None:
        break;
    }
    return QString();
}

QString TfOrderFault::text() const
{
    if (!isFault())
        return QString();
    return label(kind) + QStringLiteral(": ") + PathUtil::toDisplay(folder)
        + QStringLiteral("；请重新选择照片/视频后导入");
}
