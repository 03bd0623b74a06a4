/*
 * Checks that each POSIX errno value and each Windows system error code turns into one fixed
 * Chinese phrase, through HeldFolder's text functions and through the cause a FileError carries.
 * Each pair of slots is data-driven: the _data function lays out rows of a code and its expected
 * phrase, and the test fetches one row at a time and compares every path against it. checkWords
 * adds a rule common to all rows: the text is never empty and holds no digit, so no raw code
 * number can leak into a message. Which extra checks run depends on the platform, because
 * errorText reads a bare int as an errno value off Windows and as a Windows code on it.
 */
#include <QtTest>

#include <cerrno>

#include "base/fileerror.h"
#include "base/heldfolder.h"

// QtTest pairs each slot with the slot of the same name plus _data, calls that one first to build
// the table, then runs the test once per row.
class TestErrorText : public QObject
{
    Q_OBJECT

private slots:
    void posixErrorText_data();
    void posixErrorText();
    void windowsErrorText_data();
    void windowsErrorText();
};

namespace {

// Many codes share one phrase, so the rows that must read alike compare against a single string; a
// change to a product text is then made once here, not in every row.
const QString kDiskFull = QStringLiteral("磁盘空间不足");
const QString kNoPermission = QStringLiteral("没有权限");
const QString kBadName = QStringLiteral("文件名含有该磁盘不允许的字符");
const QString kTooLong = QStringLiteral("路径或文件名过长");
const QString kReadWrite = QStringLiteral("读写出错（磁盘或共享故障）");
const QString kShareGone = QStringLiteral("共享目录不可用（网络断开或共享已失效）");
const QString kInUse = QStringLiteral("文件正被占用");
const QString kExists = QStringLiteral("已存在同名的文件或目录");
const QString kMissing = QStringLiteral("文件或目录不存在");
const QString kUnknown = QStringLiteral("未知的系统错误");

// What every text of the tables must be: Chinese words, no code number.
void checkWords(const QString &text)
{
    // A QVERIFY in a helper only returns from the helper; QtTest still records the failure against
    // the row being run.
    QVERIFY(!text.isEmpty());
    // Every character is looked at, so a message such as 磁盘空间不足 (28) fails on its 2 wherever the
    // number sits. isDigit also counts full-width digits.
    for (const QChar c : text)
        QVERIFY2(!c.isDigit(), qPrintable(text));
}

} // namespace

void TestErrorText::posixErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");

    // The rows hold that errno values fold into shared causes: EILSEQ reads like EINVAL, and
    // EDQUOT and EFBIG both read as a full disk.
    QTest::newRow("EINVAL") << EINVAL << kBadName;
    QTest::newRow("EILSEQ") << EILSEQ << kBadName;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << kTooLong;
    QTest::newRow("EACCES") << EACCES << kNoPermission;
    QTest::newRow("EPERM") << EPERM << kNoPermission;
    QTest::newRow("EROFS") << EROFS << QStringLiteral("磁盘是只读的");
    QTest::newRow("ENOSPC") << ENOSPC << kDiskFull;
    QTest::newRow("EDQUOT") << EDQUOT << kDiskFull;
    QTest::newRow("EFBIG") << EFBIG << kDiskFull;
    QTest::newRow("EIO") << EIO << kReadWrite;
    QTest::newRow("EXDEV") << EXDEV << QStringLiteral("源和目标不在同一个磁盘上");
    QTest::newRow("ELOOP") << ELOOP << QStringLiteral("路径中有链接");
    QTest::newRow("EBUSY") << EBUSY << kInUse;
    QTest::newRow("ETXTBSY") << ETXTBSY << kInUse;
    QTest::newRow("EAGAIN") << EAGAIN << kInUse;
    QTest::newRow("ENOTDIR") << ENOTDIR << QStringLiteral("路径中有一段不是目录");
    QTest::newRow("EISDIR") << EISDIR << QStringLiteral("是一个目录");
    QTest::newRow("EEXIST") << EEXIST << kExists;
    QTest::newRow("ENOTEMPTY") << ENOTEMPTY << kExists;
    QTest::newRow("ENOENT") << ENOENT << kMissing;
    QTest::newRow("EMFILE") << EMFILE << QStringLiteral("打开的文件过多");
    QTest::newRow("ENFILE") << ENFILE << QStringLiteral("打开的文件过多");
    QTest::newRow("ENXIO") << ENXIO << QStringLiteral("不是普通文件");
    QTest::newRow("ENODEV") << ENODEV << QStringLiteral("不是普通文件");
    QTest::newRow("ENOTCONN") << ENOTCONN << kShareGone;
    QTest::newRow("ESTALE") << ESTALE << kShareGone;
    QTest::newRow("EHOSTDOWN") << EHOSTDOWN << kShareGone;
    QTest::newRow("EHOSTUNREACH") << EHOSTUNREACH << kShareGone;
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT << kShareGone;
    QTest::newRow("ECONNRESET") << ECONNRESET << kShareGone;
    QTest::newRow("ECONNABORTED") << ECONNABORTED << kShareGone;
    QTest::newRow("ECONNREFUSED") << ECONNREFUSED << kShareGone;
    QTest::newRow("ENETDOWN") << ENETDOWN << kShareGone;
    QTest::newRow("ENETUNREACH") << ENETUNREACH << kShareGone;
    QTest::newRow("ENETRESET") << ENETRESET << kShareGone;
    QTest::newRow("ENOMEM") << ENOMEM << QStringLiteral("内存不足");
    QTest::newRow("ENOTSUP") << ENOTSUP << QStringLiteral("该磁盘不支持此操作");
    QTest::newRow("ENOSYS") << ENOSYS << QStringLiteral("该磁盘不支持此操作");
    QTest::newRow("EINTR") << EINTR << QStringLiteral("操作被中断");
    QTest::newRow("ECANCELED") << ECANCELED << QStringLiteral("操作被中断");
    // The fallbacks: a code no row names (9999), 0, which is no error, and -1 all give kUnknown
    // rather than an empty string or a number.
    QTest::newRow("unknown") << 9999 << kUnknown;
    QTest::newRow("zero") << 0 << kUnknown;
    QTest::newRow("negative") << -1 << kUnknown;
}

void TestErrorText::posixErrorText()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    // This table function exists on every platform, so the POSIX mapping is checked on Windows
    // builds too.
    const QString text = HeldFolder::posixErrorText(code);
    QCOMPARE(text, expected);
    checkWords(text);
    // The value a failure carries reads the same.
    QCOMPARE(FileError::causeText(FileError::posixCause(code)), expected);
#ifndef Q_OS_WIN
    // Off Windows, errorText reads its int as errno and must agree with the table. A FileError
    // made by ofCode keeps the code and path it was given, and its text comes from that code.
    QCOMPARE(HeldFolder::errorText(code), expected);
    const FileError failure = FileError::ofCode(code, QStringLiteral("/x/a.jpg"));
    QCOMPARE(failure.text(), expected);
    QCOMPARE(failure.code, code);
    QCOMPARE(failure.path, QStringLiteral("/x/a.jpg"));
#endif
}

void TestErrorText::windowsErrorText_data()
{
    // The column is quint32 and every literal carries the u suffix, because QtTest refuses a row
    // value whose type differs from its column's.
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("expected");

    // The numbers of the system error codes, as the SDK's winerror.h names
    // them (the product checks its own numbers against it when built for
    // Windows).
    QTest::newRow("ERROR_INVALID_NAME") << 123u << kBadName;
    // Several Windows codes fold into one cause as well: e.g. 161 reads like 123, and the network
    // codes all read as a share that is gone.
    QTest::newRow("ERROR_BAD_PATHNAME") << 161u << kBadName;
    QTest::newRow("ERROR_FILENAME_EXCED_RANGE") << 206u << kTooLong;
    QTest::newRow("ERROR_ACCESS_DENIED") << 5u << kNoPermission;
    QTest::newRow("ERROR_NETWORK_ACCESS_DENIED") << 65u << kNoPermission;
    QTest::newRow("ERROR_PRIVILEGE_NOT_HELD") << 1314u << kNoPermission;
    QTest::newRow("ERROR_WRITE_PROTECT") << 19u << QStringLiteral("磁盘是只读的");
    QTest::newRow("ERROR_DISK_FULL") << 112u << kDiskFull;
    QTest::newRow("ERROR_HANDLE_DISK_FULL") << 39u << kDiskFull;
    QTest::newRow("ERROR_DISK_QUOTA_EXCEEDED") << 1295u << kDiskFull;
    QTest::newRow("ERROR_SHARING_VIOLATION") << 32u << kInUse;
    QTest::newRow("ERROR_LOCK_VIOLATION") << 33u << kInUse;
    QTest::newRow("ERROR_USER_MAPPED_FILE") << 1224u << kInUse;
    QTest::newRow("ERROR_BUSY") << 170u << kInUse;
    QTest::newRow("ERROR_PATH_BUSY") << 148u << kInUse;
    QTest::newRow("ERROR_DRIVE_LOCKED") << 108u << kInUse;
    QTest::newRow("ERROR_NOT_SAME_DEVICE") << 17u << QStringLiteral("源和目标不在同一个磁盘上");
    QTest::newRow("ERROR_DIRECTORY") << 267u << QStringLiteral("路径中有一段不是目录");
    QTest::newRow("ERROR_CANT_RESOLVE_FILENAME") << 1921u << QStringLiteral("路径中有链接");
    QTest::newRow("ERROR_ALREADY_EXISTS") << 183u << kExists;
    QTest::newRow("ERROR_FILE_EXISTS") << 80u << kExists;
    QTest::newRow("ERROR_DIR_NOT_EMPTY") << 145u << kExists;
    QTest::newRow("ERROR_PATH_NOT_FOUND") << 3u << kMissing;
    QTest::newRow("ERROR_FILE_NOT_FOUND") << 2u << kMissing;
    QTest::newRow("ERROR_INVALID_DRIVE") << 15u << kMissing;
    QTest::newRow("ERROR_TOO_MANY_OPEN_FILES") << 4u << QStringLiteral("打开的文件过多");
    QTest::newRow("ERROR_CRC") << 23u << kReadWrite;
    QTest::newRow("ERROR_IO_DEVICE") << 1117u << kReadWrite;
    QTest::newRow("ERROR_READ_FAULT") << 30u << kReadWrite;
    QTest::newRow("ERROR_WRITE_FAULT") << 29u << kReadWrite;
    QTest::newRow("ERROR_GEN_FAILURE") << 31u << kReadWrite;
    QTest::newRow("ERROR_SEEK") << 25u << kReadWrite;
    QTest::newRow("ERROR_SECTOR_NOT_FOUND") << 27u << kReadWrite;
    QTest::newRow("ERROR_NOT_READY") << 21u << kReadWrite;
    QTest::newRow("ERROR_NETNAME_DELETED") << 64u << kShareGone;
    QTest::newRow("ERROR_BAD_NETPATH") << 53u << kShareGone;
    QTest::newRow("ERROR_NETWORK_UNREACHABLE") << 1231u << kShareGone;
    QTest::newRow("ERROR_HOST_UNREACHABLE") << 1232u << kShareGone;
    QTest::newRow("ERROR_UNEXP_NET_ERR") << 59u << kShareGone;
    QTest::newRow("ERROR_SEM_TIMEOUT") << 121u << kShareGone;
    QTest::newRow("ERROR_DEV_NOT_EXIST") << 55u << kShareGone;
    QTest::newRow("ERROR_BAD_NET_NAME") << 67u << kShareGone;
    QTest::newRow("ERROR_NETWORK_BUSY") << 54u << kShareGone;
    QTest::newRow("ERROR_REM_NOT_LIST") << 51u << kShareGone;
    QTest::newRow("ERROR_BAD_NET_RESP") << 58u << kShareGone;
    QTest::newRow("ERROR_VC_DISCONNECTED") << 240u << kShareGone;
    QTest::newRow("ERROR_NO_NETWORK") << 1222u << kShareGone;
    QTest::newRow("ERROR_CONNECTION_ABORTED") << 1236u << kShareGone;
    QTest::newRow("ERROR_NOT_ENOUGH_MEMORY") << 8u << QStringLiteral("内存不足");
    QTest::newRow("ERROR_OUTOFMEMORY") << 14u << QStringLiteral("内存不足");
    QTest::newRow("ERROR_NOT_SUPPORTED") << 50u << QStringLiteral("该磁盘不支持此操作");
    QTest::newRow("ERROR_OPERATION_ABORTED") << 995u << QStringLiteral("操作被中断");
    // ERROR_DELETE_PENDING has a phrase of its own with no POSIX row beside it.
    QTest::newRow("ERROR_DELETE_PENDING") << 303u << QStringLiteral("文件正在被删除");
    // Unnamed codes fall back: 424242 and 0 both give kUnknown.
    QTest::newRow("unknown") << 424242u << kUnknown;
    QTest::newRow("zero") << 0u << kUnknown;
}

void TestErrorText::windowsErrorText()
{
    QFETCH(quint32, code);
    QFETCH(QString, expected);
    // Like the POSIX table, this runs on every platform, so the Windows mapping is checked on
    // Linux builds too.
    const QString text = HeldFolder::windowsErrorText(code);
    QCOMPARE(text, expected);
    checkWords(text);
    QCOMPARE(FileError::causeText(FileError::windowsCause(code)), expected);
#ifdef Q_OS_WIN
    // On Windows errorText takes a Windows code as int; every code in the table fits, so the cast
    // keeps its value.
    QCOMPARE(HeldFolder::errorText(int(code)), expected);
#endif
}

// The test needs no GUI, so it runs under a plain core application.
QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
