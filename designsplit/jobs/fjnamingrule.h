#pragma once

#include <QJsonArray>
#include <QString>

// A shop's product-folder naming rule as the service stores it
// ("goodsfoldernamerule"): the JSON text of an array of fields. A rule far
// past what one folder name can hold is refused whole rather than loaded:
// the editor makes a chip of every field on the window's thread.
namespace FJNamingRule {

// A folder name holds at most 255 characters on Windows, and each field
// adds its value and its separator: no folder can be named by more fields.
constexpr int kMaxFields = 64;
// The longest text read at all: 64 fields with long names fit in a quarter
// of it; a longer one is refused without being parsed.
constexpr int kMaxChars = 16 * 1024;

enum class Verdict {
    // An array, the empty rule included.
    Loaded,
    // No JSON array (an empty text too): the shop has no rule of its own.
    NotArray,
    TooManyFields,
    TooLong,
};

struct Reading
{
    Verdict verdict = Verdict::NotArray;
    // The rule when loaded, else empty.
    QJsonArray rule;
    // The fields of a parsed array; 0 when the text was not parsed.
    int fields = 0;
    // The text's length in characters.
    int chars = 0;
};

Reading read(const QString &text);

} // namespace FJNamingRule
