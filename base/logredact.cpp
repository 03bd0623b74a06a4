#include "base/logredact.h"

#include <QRegularExpression>

namespace LogRedact {

QString secrets(const QString &text)
{
    // A form field or query item: the name at the start or after a
    // separator, the value up to the next separator. "%26" and "%3D" are
    // "&" and "=" of an address written percent-encoded inside another.
    static const QRegularExpression field(
        QStringLiteral("(^|[&?;\\s\"'(]|%26|%3F)([\\w.-]*(?:token|password|pwd)(?:=|%3D))([^&\\s\"')#]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // A JSON member with a text or number value.
    static const QRegularExpression member(
        QStringLiteral("(\"[\\w.-]*(?:token|password|pwd)\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^,}\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(field, QStringLiteral("\\1\\2***"));
    out.replace(member, QStringLiteral("\\1\"***\""));
    return out;
}

} // namespace LogRedact
