#include "base/safename.h"

#include <algorithm>

#include <QRegularExpression>
#include <QVector>

#include "base/servicetext.h"

namespace SafeName {

bool isInvisible(uint codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool hasInvisible(const QString &value)
{
    const QVector<uint> codePoints = value.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(), isInvisible);
}

namespace {

// The length of the device name name begins with, 0 when it names no device.
int deviceStem(const QString &name)
{
    // Windows reads the superscript digits one to three as port numbers too.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9\u00B9\u00B2\u00B3]|LPT[1-9\u00B9\u00B2\u00B3])(?=$|\\.|\\s)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = device.match(name);
    return match.hasMatch() ? match.capturedLength() : 0;
}

bool isDotOrBlank(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(' ');
}

// name without its trailing dots and blanks, as Windows reads it.
QString trimmedEnd(const QString &name)
{
    int end = name.size();
    while (end > 0 && isDotOrBlank(name.at(end - 1)))
        --end;
    return name.left(end);
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

} // namespace

QString clean(const QString &name)
{
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    QVector<uint> kept;
    const QVector<uint> codePoints = name.toUcs4();
    kept.reserve(codePoints.size());
    for (uint c : codePoints) {
        if (isInvisible(c) || (c < 0x10000 && reserved.contains(QChar(c))))
            continue;
        kept.append(c);
    }
    QString out = QString::fromUcs4(kept.constData(), kept.size());
    // Windows drops trailing blanks and dots itself, so "a." and "a" would
    // name one folder; trimming here keeps the name we report the real one.
    out = trimmedEnd(out);
    if (out.isEmpty())
        return QStringLiteral("_");
    // Windows opens a device for these names, with any suffix: "CON.jpg"
    // is the console. A "_" after the stem makes them a file name.
    const int stem = deviceStem(out);
    if (stem > 0)
        out.insert(stem, QLatin1Char('_'));
    return out;
}

bool isClean(const QString &name)
{
    return clean(name) == name;
}

bool isDeviceName(const QString &name)
{
    return deviceStem(name) > 0;
}

Fault nameFault(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return Fault::None;
    if (name.contains(QLatin1Char(':')))
        return Fault::Colon;
    if (!name.isEmpty() && isDotOrBlank(name.back()))
        return Fault::TrailingDotOrBlank;
    if (isDeviceName(name))
        return Fault::Device;
    return Fault::None;
}

PathFault pathFault(const QString &path)
{
    int at = 0;
    const int size = path.size();
    if (size >= 3 && path.at(0).isLetter() && path.at(0).unicode() < 0x80 && path.at(1) == QLatin1Char(':')
        && isSeparator(path.at(2))) {
        at = 3;
    } else if (size >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1))) {
        // The server of \\server\share names a machine, not a folder.
        at = 2;
        while (at < size && !isSeparator(path.at(at)))
            ++at;
    }
    while (at < size) {
        int end = at;
        while (end < size && !isSeparator(path.at(end)))
            ++end;
        const QString name = path.mid(at, end - at);
        const Fault fault = nameFault(name);
        if (fault != Fault::None)
            return PathFault{fault, name};
        at = end + 1;
    }
    return PathFault();
}

QString faultText(const PathFault &fault)
{
    const QString name = ServiceText::cell(fault.name);
    switch (fault.fault) {
    case Fault::None:
        break;
    case Fault::TrailingDotOrBlank: {
        const QString read = trimmedEnd(fault.name);
        if (read.isEmpty())
            return QStringLiteral("目录名“%1”只由点或空格组成，Windows 不会把它当作一个目录").arg(name);
        return QStringLiteral("目录名“%1”以点或空格结尾，Windows 会把它当作另一个目录“%2”")
            .arg(name, ServiceText::cell(read));
    }
    case Fault::Colon:
        return QStringLiteral("目录名“%1”含有冒号，Windows 会把它当作盘符或数据流，而不是一个目录").arg(name);
    case Fault::Device:
        return QStringLiteral("目录名“%1”是 Windows 保留的设备名，Windows 会把它当作设备，而不是一个目录").arg(name);
    }
    return QString();
}

} // namespace SafeName
