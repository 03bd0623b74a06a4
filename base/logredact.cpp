#include "base/logredact.h"

#include <QRegularExpression>

namespace LogRedact {

QString secrets(const QString &text)
{
    // A form field or query item: the name at the start or after a
    // separator, the value up to the next "&". A body carries a password as
    // typed, blanks, quotes, brackets and "#" and all (the form encodes
    // only what would break it), so nothing but "&" ends it; in free text
    // whatever follows a secret is hidden with it. "%26" and "%3D" are "&"
    // and "=" of an address written percent-encoded inside another.
    static const QRegularExpression field(
        QStringLiteral("(^|[&?;\\s\"'(]|%26|%3F)([\\w.-]*(?:token|password|pwd)(?:=|%3D))([^&]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // A JSON member: a text (escaped quotes and all; one cut short by the
    // log runs to the end), an array or object (hidden to the end, as a
    // pattern cannot pair brackets), or a bare value.
    static const QRegularExpression member(
        QStringLiteral("(\"[\\w.-]*(?:token|password|pwd)\"\\s*:\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*(?:\"|\\\\?$)|[\\[{].*|[^,}\\]\\s]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString out = text;
    out.replace(field, QStringLiteral("\\1\\2***"));
    out.replace(member, QStringLiteral("\\1\"***\""));
    return out;
}

} // namespace LogRedact
