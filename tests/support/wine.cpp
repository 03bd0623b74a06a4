/*
 * Tells Wine from Windows by looking up wine_get_version in the loaded ntdll. Off Windows the
 * lookup is compiled out and the version is empty.
 */
#include "tests/support/wine.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace Wine {

QString version()
{
#ifdef Q_OS_WIN
    using GetVersion = const char *(CDECL *)();
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto get = ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void *>(::GetProcAddress(ntdll, "wine_get_version")))
                           : nullptr;
    if (get)
        return QString::fromLatin1(get());
#endif
    return QString();
}

bool running()
{
    return !version().isEmpty();
}

} // namespace Wine
