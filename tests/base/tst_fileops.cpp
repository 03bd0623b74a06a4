#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "base/fileops.h"
#include "tests/support/sourcechange.h"
#include "tests/support/tinyvolume.h"
#include "tests/support/treefixture.h"

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// How a file comes to be at its name: copied from a file of the given mode,
// or written over a file of that mode left there (by the program, or by
// someone else).
enum class Made {
    CopiedFrom,
    WrittenOver,
    WrittenOwnerOnlyOver,
};

#ifndef Q_OS_WIN
// The umask is the process's: set for one case and given back, with no
// other thread of this test making files meanwhile.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
#endif

} // namespace

Q_DECLARE_METATYPE(FileOps::CopyOutcome)
Q_DECLARE_METATYPE(Made)

class TestFileOps : public QObject
{
    Q_OBJECT

private slots:
    void writeReplacesWhole();
    void writeOwnerOnly();
    void madeWithNewFileMode_data();
    void madeWithNewFileMode();
    void ownerOnlyPath_data();
    void ownerOnlyPath();
    void failedWriteKeepsOldFile();
    void writtenAsMadeReplacesOnlyWhenMade();
    void copyReplacesAndKeepsNoTemp();
    void copyOntoItselfKeepsSource();
    void copyIntoMissingFolderFails();
    void cancelledCopyLeavesOldTarget();
    void fullVolumeSaysSo_data();
    void fullVolumeSaysSo();
    void refusedCheckLeavesOldTarget();
    void volumeFillsOnTheLastBytes();
    void failedRenameIsNoCopy();
    void sourceChangedWhileCopied_data();
    void sourceChangedWhileCopied();
    void writeOverAFileHeldOpen();
};

void TestFileOps::writeReplacesWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    QVERIFY(writeFile(path, QByteArray(1000, 'a')));
    QVERIFY(FileOps::writeAtomically(path, "short"));
    QCOMPARE(readAll(path), QByteArray("short"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestFileOps::writeOwnerOnly()
{
#ifndef Q_OS_UNIX
    QSKIP("mode bits are a POSIX thing: on Windows the per-user folders' access lists apply");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret"));
    QVERIFY(FileOps::writeAtomically(path, "x", true));
    const QFileDevice::Permissions p = QFile::permissions(path);
    QVERIFY(p & QFileDevice::ReadOwner);
    QVERIFY(!(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)));
}

// Photos and videos are data, whoever made the file they came from or the
// one they replace: a set-ID program or a world-writable file of another
// user must not become one of the user running the program.
void TestFileOps::madeWithNewFileMode_data()
{
    QTest::addColumn<Made>("made");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");

    const QList<QPair<Made, const char *>> ways{{Made::CopiedFrom, "copied from"},
                                                {Made::WrittenOver, "written over"},
                                                {Made::WrittenOwnerOnlyOver, "owner-only over"}};
    for (const auto &way : ways) {
        for (const int mask : {022, 002}) {
            for (const int mode : {0644, 0777, 04755, 06755, 02755, 01777}) {
                const int expected = way.first == Made::WrittenOwnerOnlyOver ? 0600 : (0666 & ~mask);
                QTest::addRow("%s %04o, umask %03o", way.second, mode, mask) << way.first << mode << mask << expected;
            }
        }
    }
}

void TestFileOps::madeWithNewFileMode()
{
#ifdef Q_OS_WIN
    QSKIP("a file's mode bits and the umask are POSIX's; Windows gives a new file its folder's access list");
#else
    QFETCH(Made, made);
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(int, expected);

    QTemporaryDir dir;
    const QString planted = dir.filePath(QStringLiteral("planted.mp4"));
    const QString target = dir.filePath(QStringLiteral("order/IMG_1.mp4"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("order"))));
    const QString moded = made == Made::CopiedFrom ? planted : target;
    QVERIFY(writeFile(planted, "video bytes"));
    if (made != Made::CopiedFrom)
        QVERIFY(writeFile(target, "left at the name"));
    QCOMPARE(::chmod(QFile::encodeName(moded).constData(), mode_t(mode)), 0);
    QCOMPARE(modeOf(moded), mode);

    // Twice: a file the program made itself is replaced alike.
    for (int round = 0; round < 2; ++round) {
        bool ok = false;
        {
            const UmaskScope scope(static_cast<mode_t>(mask));
            switch (made) {
            case Made::CopiedFrom:
                ok = FileOps::copyAtomically(planted, target);
                break;
            case Made::WrittenOver:
                ok = FileOps::writeAtomically(target, "new bytes");
                break;
            case Made::WrittenOwnerOnlyOver:
                ok = FileOps::writeAtomically(target, "new bytes", true);
                break;
            }
        }
        QVERIFY(ok);
        QCOMPARE(readAll(target), made == Made::CopiedFrom ? QByteArray("video bytes") : QByteArray("new bytes"));
        QCOMPARE(QString::number(modeOf(target), 8), QString::number(expected, 8));
    }
#endif
}

// The folders that hold login data: each one the program makes is its
// owner's only, whatever the umask; one already there is left as it is.
void TestFileOps::ownerOnlyPath_data()
{
    QTest::addColumn<QString>("existing"); // made beforehand with mode 0755
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("expected"); // "folder mode" for a, a/b, a/b/c

    for (const int mask : {022, 002, 0}) {
        QTest::addRow("all new, umask %03o", mask) << QString() << mask << QStringList{"a 700", "a/b 700", "a/b/c 700"};
        QTest::addRow("parent there, umask %03o", mask)
            << QStringLiteral("a") << mask << QStringList{"a 755", "a/b 700", "a/b/c 700"};
        QTest::addRow("all there, umask %03o", mask)
            << QStringLiteral("a/b/c") << mask << QStringList{"a 755", "a/b 755", "a/b/c 755"};
    }
}

void TestFileOps::ownerOnlyPath()
{
#ifdef Q_OS_WIN
    QSKIP("folder modes and the umask are POSIX's; Windows gives a new folder its parent's access list");
#else
    QFETCH(QString, existing);
    QFETCH(int, mask);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    if (!existing.isEmpty()) {
        const UmaskScope scope(0);
        QVERIFY(QDir().mkpath(dir.filePath(existing)));
        QString at = dir.path();
        for (const QString &part : existing.split(QLatin1Char('/'))) {
            at += QLatin1Char('/') + part;
            QCOMPARE(::chmod(QFile::encodeName(at).constData(), 0755), 0);
        }
    }
    // Twice: a second save finds them all there.
    for (int round = 0; round < 2; ++round) {
        bool made = false;
        {
            const UmaskScope scope(static_cast<mode_t>(mask));
            made = FileOps::makeOwnerOnlyPath(dir.filePath(QStringLiteral("a/b/c/")));
        }
        QVERIFY(made);
        QStringList modes;
        for (const char *folder : {"a", "a/b", "a/b/c"})
            modes << QStringLiteral("%1 %2").arg(QLatin1String(folder)).arg(modeOf(dir.filePath(QLatin1String(folder))), 0, 8);
        QCOMPARE(modes, expected);
    }
    // A file where a folder should be is no folder made.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain")), "x"));
    QVERIFY(!FileOps::makeOwnerOnlyPath(dir.filePath(QStringLiteral("plain/sub"))));
#endif
}

void TestFileOps::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    // A folder at the target name cannot be replaced by a file.
    const QString path = dir.filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(path));
    QString error;
    QVERIFY(!FileOps::writeAtomically(path, "data", false, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
    // A file where the parent folder should be.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QVERIFY(writeFile(blocker, "keep"));
    QVERIFY(!FileOps::writeAtomically(blocker + QStringLiteral("/child"), "data"));
    QCOMPARE(readAll(blocker), QByteArray("keep"));
}

// Data written as it is made replaces the target only once it is all
// there: a fill that fails, with its own message or the file's, leaves the
// old file and no temporary one.
void TestFileOps::writtenAsMadeReplacesOnlyWhenMade()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.jpg"));
    QVERIFY(writeFile(path, "old"));
    QString error;
    QVERIFY(!FileOps::writeAtomicallyWith(
        path,
        [](QIODevice *device, QString *fillError) {
            device->write("half of it");
            *fillError = QStringLiteral("编码失败");
            return false;
        },
        &error));
    QCOMPARE(error, QStringLiteral("编码失败"));
    QCOMPARE(readAll(path), QByteArray("old"));
    QVERIFY(!FileOps::writeAtomicallyWith(path, [](QIODevice *device, QString *) {
        device->write("half of it");
        return false;
    }));
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.jpg"});

    const QByteArray made(3 * 1024 * 1024 + 5, 'm');
    QVERIFY(FileOps::writeAtomicallyWith(path, [&](QIODevice *device, QString *) {
        for (int at = 0; at < made.size(); at += 1024 * 1024)
            device->write(made.mid(at, 1024 * 1024));
        return true;
    }));
    QCOMPARE(readAll(path), made);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.jpg"});
}

void TestFileOps::copyReplacesAndKeepsNoTemp()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.jpg"));
    const QString dst = dir.filePath(QStringLiteral("out/dst.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    const QByteArray big(9 * 1024 * 1024 + 17, 'z');
    QVERIFY(writeFile(src, big));
    QVERIFY(writeFile(dst, "old"));
    QVERIFY(FileOps::copyAtomically(src, dst));
    QCOMPARE(readAll(dst), big);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{"dst.jpg"});
}

void TestFileOps::copyOntoItselfKeepsSource()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("all/a.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("all"))));
    QVERIFY(writeFile(src, "photo"));
    QVERIFY(FileOps::copyAtomically(dir.path() + QStringLiteral("/all/../all/a.jpg"), src));
    QCOMPARE(readAll(src), QByteArray("photo"));
}

void TestFileOps::copyIntoMissingFolderFails()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(src, "photo"));
    QString error;
    FileError failure;
    QVERIFY(!FileOps::copyAtomically(src, dir.filePath(QStringLiteral("none/a.jpg")), &error, nullptr, &failure));
    QVERIFY(!error.isEmpty());
    QCOMPARE(failure.cause, FileError::Cause::Missing);
    QVERIFY(!FileOps::copyAtomically(dir.filePath(QStringLiteral("missing.jpg")), dir.filePath(QStringLiteral("b.jpg"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b.jpg"))));
}

void TestFileOps::cancelledCopyLeavesOldTarget()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.jpg"));
    const QString dst = dir.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(src, QByteArray(5 * 1024 * 1024, 'n')));
    QVERIFY(writeFile(dst, "old"));
    std::atomic_bool cancel{true};
    QString error;
    FileError failure;
    QVERIFY(!FileOps::copyAtomically(src, dst, &error, &cancel, &failure));
    QCOMPARE(failure.cause, FileError::Cause::Cancelled);
    QCOMPARE(error, failure.text());
    QCOMPARE(readAll(dst), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Each kind of write onto a volume without room for it: the error says the
// disk is full, the old file stays whole and no temporary file is left.
void TestFileOps::fullVolumeSaysSo_data()
{
    QTest::addColumn<QString>("kind");
    // Bytes left free on the volume; 0 leaves it as made. A write smaller
    // than a file's buffer onto a few free kilobytes "succeeds" write by
    // write: only a checked flush finds the disk full.
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("bytes");
    QTest::newRow("copy") << "copy" << 0 << 1024 * 1024;
    QTest::newRow("data") << "data" << 0 << 1024 * 1024;
    QTest::newRow("image") << "image" << 0 << 1024 * 1024;
    QTest::newRow("small data, a few KB left") << "data" << 6 * 1024 << 12 * 1024;
    QTest::newRow("small image, a few KB left") << "image" << 6 * 1024 << 64 * 1024;
    QTest::newRow("small copy, a few KB left") << "copy" << 6 * 1024 << 12 * 1024;
}

void TestFileOps::fullVolumeSaysSo()
{
    QFETCH(QString, kind);
    QFETCH(int, left);
    QFETCH(int, bytes);
    TinyVolume volume(256 * 1024);
    if (!volume.isValid())
        QSKIP(TinyVolume::unavailableReason());
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("big.bin"));
    const QByteArray noise = TreeFixture::noise(bytes);
    QVERIFY(writeFile(src, noise));
    const QString target = volume.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writeFile(target, "old"));
    if (left > 0)
        QVERIFY(volume.fill(left));

    QString error;
    FileError failure;
    bool ok = true;
    if (kind == QLatin1String("copy")) {
        ok = FileOps::copyAtomically(src, target, &error, nullptr, &failure);
    } else if (kind == QLatin1String("data")) {
        ok = FileOps::writeAtomically(target, noise, false, &error, &failure);
    } else {
#ifndef QT_GUI_LIB
        QSKIP("pictures are written only where QtGui is built");
#else
        const int side = left > 0 ? 128 : 600;
        QImage image(side, side, QImage::Format_RGB32);
        memcpy(image.bits(), noise.constData(), size_t(qMin<qsizetype>(image.sizeInBytes(), noise.size())));
        // JPEG: Qt's PNG writer leaks a row when libpng gives up.
        ok = FileOps::writeImageAtomically(target, image, "jpg", 95, &error, &failure);
#endif
    }
    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("磁盘空间不足"));
    QCOMPARE(failure.cause, FileError::Cause::DiskFull);
    QCOMPARE(readAll(target), QByteArray("old"));
    QStringList expected{QStringLiteral("photo.jpg")};
    if (left > 0)
        expected.prepend(QStringLiteral("filler"));
    QCOMPARE(QDir(volume.path()).entryList(QDir::Files | QDir::Hidden), expected);
}

void TestFileOps::refusedCheckLeavesOldTarget()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.jpg"));
    const QString dst = dir.filePath(QStringLiteral("b.jpg"));
    const QByteArray data(5 * 1024 * 1024 + 3, 'c');
    QVERIFY(writeFile(src, data));
    QVERIFY(writeFile(dst, "old"));
    qint64 seen = -1;
    const auto refuse = [&seen](qint64 written) {
        seen = written;
        return false;
    };
    QCOMPARE(FileOps::copyChecked(src, dst, refuse), FileOps::CopyOutcome::CheckRefused);
    QCOMPARE(seen, qint64(data.size()));
    QCOMPARE(readAll(dst), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(FileOps::copyChecked(src, dst, [](qint64) { return true; }), FileOps::CopyOutcome::Copied);
    QCOMPARE(readAll(dst), data);
}

// A copy small enough to sit in the file's write buffer, onto a volume with
// less room than that: every write "succeeds", and only the flush finds the
// disk full. The copy fails as such before its check sees a size, and the
// old target stays.
void TestFileOps::volumeFillsOnTheLastBytes()
{
    TinyVolume volume(256 * 1024);
    if (!volume.isValid())
        QSKIP(TinyVolume::unavailableReason());
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("small.bin"));
    QVERIFY(writeFile(src, QByteArray(12 * 1024, 's')));
    const QString target = volume.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(writeFile(target, "old"));
    // Fill the volume up to its last few kilobytes.
    QFile filler(volume.filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - 8 * 1024)));

    bool checked = false;
    QString error;
    const FileOps::CopyOutcome outcome = FileOps::copyChecked(
        src, target,
        [&checked](qint64) {
            checked = true;
            return true;
        },
        &error);
    QCOMPARE(outcome, FileOps::CopyOutcome::WriteFailed);
    QVERIFY(!checked);
    QCOMPARE(error, FileOps::diskFullText());
    QCOMPARE(readAll(target), QByteArray("old"));
    QCOMPARE(QDir(volume.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("photo.jpg")}));
}

// The complete copy cannot take the target's place (a folder with files was
// put there meanwhile): the copy fails with the file's error and leaves no
// temporary file, never "copied".
void TestFileOps::failedRenameIsNoCopy()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.jpg"));
    const QString dst = dir.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(src, "new"));
    QString error;
    const auto blockTarget = [&dst](qint64) {
        return QDir().mkpath(dst) && writeFile(dst + QStringLiteral("/keep"), "keep");
    };
    QCOMPARE(FileOps::copyChecked(src, dst, blockTarget, &error), FileOps::CopyOutcome::ReplaceFailed);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(dst + QStringLiteral("/keep")), QByteArray("keep"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.jpg")});
}

// A source cut short, written over or failing to read while it is copied is
// never committed: the copy fails with its own outcome, the temporary file
// goes and the older target stays. Five megabytes: more than one chunk of
// the copy, so a change can come between two of its reads.
void TestFileOps::sourceChangedWhileCopied_data()
{
    QTest::addColumn<SourceChange::Kind>("kind");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<FileOps::CopyOutcome>("outcome");
    QTest::addColumn<QString>("error");
    constexpr qint64 size = 5 * 1024 * 1024;
    constexpr qint64 chunk = 4 * 1024 * 1024;
    const QString changed = QStringLiteral("拷贝时原文件已改变");
    using K = SourceChange::Kind;
    QTest::newRow("cut short between chunks") << K::Truncate << chunk << FileOps::CopyOutcome::SourceChanged << changed;
    QTest::newRow("cut short before the first read") << K::Truncate << qint64(0) << FileOps::CopyOutcome::SourceChanged
                                                     << changed;
    QTest::newRow("written over between chunks") << K::Rewrite << chunk << FileOps::CopyOutcome::SourceChanged
                                                 << changed;
    QTest::newRow("written over after the last read") << K::Rewrite << size << FileOps::CopyOutcome::SourceChanged
                                                      << changed;
    QTest::newRow("grown after the last read") << K::Grow << size << FileOps::CopyOutcome::SourceChanged << changed;
    QTest::newRow("read fails between chunks") << K::FailRead << chunk << FileOps::CopyOutcome::SourceFailed
                                               << QStringLiteral("源文件读取失败");
}

void TestFileOps::sourceChangedWhileCopied()
{
    QFETCH(SourceChange::Kind, kind);
    QFETCH(qint64, at);
    QFETCH(FileOps::CopyOutcome, outcome);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("IMG_1.CR2"));
    const QString dst = dir.filePath(QStringLiteral("copy.CR2"));
    QByteArray data(5 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 4096);
    QVERIFY(writeFile(src, data));
    QVERIFY(writeFile(dst, "older copy"));
    QString why;
    {
        SourceChange change(src, at, kind);
        QCOMPARE(FileOps::copyChecked(src, dst, nullptr, &why), outcome);
        QVERIFY(change.happened());
    }
    QCOMPARE(why, error);
    QCOMPARE(readAll(dst), QByteArray("older copy"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({QStringLiteral("IMG_1.CR2"), QStringLiteral("copy.CR2")}));
    // Once the source holds still, the same copy goes through.
    QCOMPARE(FileOps::copyChecked(src, dst, nullptr, &why), FileOps::CopyOutcome::Copied);
    QCOMPARE(readAll(dst), readAll(src));
}

// A viewer holds the photo open without sharing deletion: Windows lets
// nothing take its name meanwhile. The write fails as one over a file in
// use, not as a permission the user lacks; the photo and the folder stay
// as they were, and the same write goes through once the viewer lets go.
void TestFileOps::writeOverAFileHeldOpen()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX replaces a name whoever has the file open");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    QVERIFY(writeFile(path, "old"));
    const HANDLE viewer = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(viewer != INVALID_HANDLE_VALUE);
    QString error;
    FileError failure;
    const bool written = FileOps::writeAtomically(path, "new", false, &error, &failure);
    ::CloseHandle(viewer);
    QVERIFY(!written);
    QCOMPARE(failure.cause, FileError::Cause::InUse);
    QVERIFY2(error.contains(QStringLiteral("文件正被占用")), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"IMG_0001.jpg"});
    QVERIFY(FileOps::writeAtomically(path, "new", false, &error, &failure));
    QCOMPARE(readAll(path), QByteArray("new"));
#endif
}

TINYVOLUME_TEST_MAIN(TestFileOps)
#include "tst_fileops.moc"
