#pragma once

#include <QString>
#include <QtGlobal>

// The root of a drive letter the tests may fill ("E:/"), mapped to a folder
// of their own: the Windows tests' runner maps E: in its Wine prefix and
// names it in VQ_TEST_DRIVE; on Windows, "subst E: <folder>" and the same
// variable do. Empty when none is (and always off Windows): a test of a
// drive's root then skips, saying so.
inline QString testDrive()
{
#ifdef Q_OS_WIN
    const QString drive = qEnvironmentVariable("VQ_TEST_DRIVE");
    return drive.isEmpty() ? QString() : drive + QLatin1Char('/');
#else
    return QString();
#endif
}

inline const char *noTestDrive()
{
#ifdef Q_OS_WIN
    return "no drive letter is mapped for the tests (VQ_TEST_DRIVE, as \"E:\")";
#else
    return "drive letters are a Windows thing";
#endif
}
