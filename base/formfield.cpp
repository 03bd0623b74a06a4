/*
 * Builds a form body as name=value pairs joined by '&'. FormBody keeps the bytes in m_bytes, and
 * each add appends one field, with a leading '&' unless the body is still empty. add() escapes
 * only a few bytes in the value, while addPercentEncoded() applies Qt's full percent-encoding.
 */
#include "base/formfield.h"

#include <QList>

namespace FormField {

QByteArray encodeValue(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // Only these bytes are escaped; spaces and non-ASCII UTF-8 bytes pass unchanged. Example:
        // "a&b\n" becomes "a%26b%0A".
        const bool special = c == '%' || c == '&' || c == '+' || c == '=' || c == '#' || c < 0x20 || c == 0x7F;
        if (special) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

QByteArray field(const QString &name, const QString &value, bool first)
{
    QByteArray out;
    if (!first)
        out += '&';
    // The name is taken as UTF-8 with no escaping.
    out += name.toUtf8();
    out += '=';
    out += encodeValue(value);
    return out;
}

} // namespace FormField

FormBody &FormBody::add(const QString &name, const QString &value)
{
    // The body is never empty after a field, since every field contains '=', so only the first
    // field lacks the '&'.
    m_bytes += FormField::field(name, value, m_bytes.isEmpty());
    return *this;
}

FormBody &FormBody::add(const QString &name, qint64 value)
{
    return add(name, QString::number(value));
}

FormBody &FormBody::addPercentEncoded(const QString &name, const QString &value)
{
    if (!m_bytes.isEmpty())
        m_bytes += '&';
    m_bytes += name.toUtf8();
    m_bytes += '=';
    // Qt's toPercentEncoding escapes everything except letters, digits and "-._~", so a space
    // becomes "%20".
    m_bytes += value.toUtf8().toPercentEncoding();
    return *this;
}
