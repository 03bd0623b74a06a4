#pragma once

#include <QString>

// Whether the tests run under Wine rather than on Windows, asked at run
// time. CI runs the Windows tests under Wine, which models some of what
// Windows does differently or not at all; a row that Wine cannot model
// skips there, and only there, with that reason (skipUnderWine()), never
// passing without having run.
namespace Wine {

// Wine's ntdll exports wine_get_version(); Windows' does not. False off
// Windows.
bool running();
// The version Wine gives, empty when not under Wine.
QString version();

} // namespace Wine

// Skips the test function under Wine, naming Wine and what it lacks.
#define VQ_SKIP_UNDER_WINE(what)                                                                                     \
    do {                                                                                                              \
        if (Wine::running())                                                                                          \
            QSKIP(qPrintable(QStringLiteral("Wine %1: ").arg(Wine::version()) + QStringLiteral(what)));            \
    } while (false)
