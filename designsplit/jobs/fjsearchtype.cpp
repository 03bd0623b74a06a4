/*
 * Maps each search type to the Chinese label in the options panel's list; None falls through to an
 * empty string.
 */
#include "designsplit/jobs/fjsearchtype.h"

QString fjSearchTypeLabel(FJSearchType type)
{
    switch (type) {
    case FJSearchType::BasicInfo:
        return QStringLiteral("基本信息");
    case FJSearchType::ShotDate:
        return QStringLiteral("拍照日期");
    case FJSearchType::SelectDate:
        return QStringLiteral("选片日期");
    case FJSearchType::None:
        break;
    }
    return QString();
}
