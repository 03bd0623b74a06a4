#include "base/servicetext.h"

#include <cmath>

#include <QJsonValue>

namespace ServiceText {

QString cut(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    if (maxChars <= 0)
        return QString();
    int keep = maxChars - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString cell(const QString &text)
{
    return cut(text, kCellChars);
}

QString inLine(const QString &text)
{
    return cut(text, kInLineChars);
}

QString message(const QString &text)
{
    QString shown = text;
    // The line limit first: a message of many short lines is as tall as a
    // long one is wide. The cut lines end in an ellipsis of their own.
    int breaks = 0;
    for (int i = 0; i < shown.size() && i <= kMessageChars; ++i) {
        if (shown.at(i) != QLatin1Char('\n'))
            continue;
        if (++breaks == kMessageLines) {
            shown = shown.left(i) + QLatin1Char('\n') + QChar(0x2026);
            break;
        }
    }
    return cut(shown, kMessageChars);
}

QStringList names(const QStringList &list, int maxNames, int *left)
{
    const int shown = qBound(0, maxNames, int(list.size()));
    QStringList result;
    result.reserve(shown);
    for (int i = 0; i < shown; ++i)
        result.append(cut(list.at(i), kNameChars));
    *left = list.size() - shown;
    return result;
}

QString idText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers up to 2^53 are exact in a double; beyond that a
        // JSON number has already lost digits, and its shortest form is the
        // best text there is.
        if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) <= 9007199254740992.0)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 17);
    }
    default:
        return QString();
    }
}

} // namespace ServiceText
