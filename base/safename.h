#pragma once

#include <QString>

// The one cleaner of folder and file names made from the order service's
// values (customer names, product names, picture names). Characters that no
// Windows file name may hold are removed; everything else, blanks inside the
// name included, stays as the studio typed it.
namespace SafeName {

// Whether the code point is one a name never shows: control characters
// (line breaks, tabs), invisible format characters such as the right-to-left
// override that make a name read as another, line and paragraph separators.
bool isInvisible(uint codePoint);
// Whether value holds such a code point.
bool hasInvisible(const QString &value);

// name without \ / : * ? " < > | and invisible characters, with trailing
// blanks and dots trimmed; "", "." and ".." (and what trims down to them)
// become "_"; a name Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with or without a suffix) gets a "_" after it ("CON_", "con_.jpg").
// A name made of valid characters comes back unchanged.
QString clean(const QString &name);

// Whether name may be used as it is: clean(name) == name.
bool isClean(const QString &name);

// Whether Windows opens a device for name: CON, PRN, AUX, NUL, COM1-9,
// LPT1-9 and COM¹ COM² COM³ LPT¹ LPT² LPT³ (Windows counts those digits
// too), in any case, alone or before a dot or blank ("nul.txt", "CON .jpg").
bool isDeviceName(const QString &name);

// How Windows would read one name of a path the service gives (an order's
// folder) as something other than the folder written: the program runs
// there, so the name is refused on every system.
enum class Fault {
    None,
    // "A2." and "A2 " are the folder "A2" on Windows: another order's.
    TrailingDotOrBlank,
    // "a:b" is the stream b of a; "C:foo" is foo in drive C's current folder.
    Colon,
    // A device name (isDeviceName).
    Device,
};

// The fault of one name; "." and ".." are no name of a folder and are
// judged by the callers that refuse climbing (PathUtil::hasDotComponent).
Fault nameFault(const QString &name);

// The first name of path (split at "/" and "\") with a fault, and which.
// A drive at the start of an absolute path ("C:\", "d:/") and the server
// of a UNC path are no folder names; empty names between two separators
// are skipped.
struct PathFault
{
    Fault fault = Fault::None;
    QString name;

    explicit operator bool() const { return fault != Fault::None; }
};
PathFault pathFault(const QString &path);

// Why the name is refused, in Chinese, naming it: for a message that also
// names the order.
QString faultText(const PathFault &fault);

} // namespace SafeName
