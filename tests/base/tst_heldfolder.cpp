#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "base/heldfolder.h"
#include "tests/support/hostiletree.h"
#include "tests/support/testdrive.h"
#include "tests/support/wine.h"

namespace {

// Every file of the folder, hidden ones too.
QStringList allFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList tempFiles(const QString &folder)
{
    QStringList temps;
    for (const QString &name : allFiles(folder)) {
        if (HeldFolder::isTempName(name))
            temps.append(name);
    }
    return temps;
}

QStringList listed(const QString &folder)
{
    QStringList names;
    bool complete = false;
    for (const HeldFolder::Entry &entry : HeldFolder::open(folder).entries(&complete))
        names.append(entry.name);
    names.sort();
    return complete ? names : QStringList{QStringLiteral("<incomplete>")};
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestHeldFolder : public QObject
{
    Q_OBJECT

private slots:
    void tempNameForm_data();
    void tempNameForm();
    void tempFileIsHiddenWhileWritten_data();
    void tempFileIsHiddenWhileWritten();
    void listingClearsStaleKeepsLive();
    void firstWriteClearsStale();
    void otherHiddenFilesAreLeftAlone();
    void killedWriterIsClearedByNextRun();
    void rootIsNeverMade_data();
    void rootIsNeverMade();
    void driveRootAsRoot_data();
    void driveRootAsRoot();
    void emptyDriveRootListsWhole();
    void removalOfAFileBeingDeleted();
};


void TestHeldFolder::tempNameForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temp");
    QTest::newRow("ours") << QStringLiteral(".vqtmp-a1b2c3d4-k.jpg") << true;
    QTest::newRow("ours, chinese name") << QStringLiteral(".vqtmp-00000000-原片.JPG") << true;
    QTest::newRow("camera name") << QStringLiteral("IMG_0001.JPG") << false;
    // The form the writes used before: any studio name could look like it.
    QTest::newRow("old suffix form") << QStringLiteral("k.jpg.OLaG4h") << false;
    QTest::newRow("other hidden file") << QStringLiteral(".DS_Store") << false;
    QTest::newRow("marker only") << QStringLiteral(".vqtmp-") << false;
    QTest::newRow("short random") << QStringLiteral(".vqtmp-abc-k.jpg") << false;
    QTest::newRow("upper case random") << QStringLiteral(".vqtmp-ABCDEFGH-k.jpg") << false;
    QTest::newRow("no dash after random") << QStringLiteral(".vqtmp-abcdefghk.jpg") << false;
    QTest::newRow("marker not at start") << QStringLiteral("x.vqtmp-abcdefgh-k.jpg") << false;
}

void TestHeldFolder::tempNameForm()
{
    QFETCH(QString, name);
    QFETCH(bool, temp);
    QCOMPARE(HeldFolder::isTempName(name), temp);
}

void TestHeldFolder::tempFileIsHiddenWhileWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short") << QStringLiteral("k.jpg");
    QTest::newRow("longest ascii") << QString(250, QLatin1Char('n')) + QStringLiteral(".jpg");
    // 244 bytes: with the prefix too long, so the name is cut.
    QTest::newRow("long chinese") << QString(80, QChar(0x7247)) + QStringLiteral(".jpg");
}

void TestHeldFolder::tempFileIsHiddenWhileWritten()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.jpg")), "photo"));
#ifdef Q_OS_WIN
    // A name's limit is 255 UTF-16 units. Wine keeps names as UTF-8 on
    // Linux and refuses one of more than 255 bytes, as the temporary name
    // of a long Chinese name is.
    const auto units = [](const QString &s) { return s.size(); };
    if (name.toUtf8().size() + 16 > 255) {
        // A hidden name of the temporary file's form and length (cut to 255
        // UTF-16 units), made as the temporary file is.
        const std::wstring longInUtf8 = QDir::toNativeSeparators(
            dir.filePath((QStringLiteral(".probe-00000000-") + name).left(255))).toStdWString();
        const HANDLE made = ::CreateFileW(longInUtf8.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (made == INVALID_HANDLE_VALUE)
            VQ_SKIP_UNDER_WINE("a name of more than 255 UTF-8 bytes is refused");
        ::CloseHandle(made);
        ::DeleteFileW(longInUtf8.c_str());
    }
#else
    const auto units = [](const QString &s) { return QFile::encodeName(s).size(); };
#endif
    const HeldFolder folder = HeldFolder::open(dir.path());
    QString error;
    std::unique_ptr<HeldFolder::TempFile> temp = folder.createTemp(name, false, &error);
    QVERIFY2(temp, qPrintable(error));
    QCOMPARE(temp->write("new photo"), qint64(9));
    QVERIFY(temp->flushBuffer());

    // Hidden from a plain listing, recognised by its form, within the
    // name-length limit, and never listed by the folder itself.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.jpg")});
    const QStringList temps = tempFiles(dir.path());
    QCOMPARE(temps.size(), 1);
    QVERIFY(temps.first().startsWith(QLatin1Char('.')));
    QVERIFY(units(temps.first()) <= 255);
    QCOMPARE(listed(dir.path()), QStringList{QStringLiteral("a.jpg")});

    QCOMPARE(temp->commit(&error), HeldFolder::TempFile::Commit::Done);
    QVERIFY(tempFiles(dir.path()).isEmpty());
    QFile written(dir.filePath(name));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("new photo"));
}

void TestHeldFolder::listingClearsStaleKeepsLive()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.jpg")), "photo"));
    LeftoverTemps temps(dir.path());
    QVERIFY(temps.isValid());
    QVERIFY(QFileInfo::exists(temps.stale()));
    QVERIFY(QFileInfo::exists(temps.live()));

    // A second run lists the folder: neither shows, the stale one goes.
    QCOMPARE(listed(dir.path()), QStringList{QStringLiteral("a.jpg")});
    QVERIFY(!QFileInfo::exists(temps.stale()));
    QVERIFY(QFileInfo::exists(temps.live()));
    // Again, and by the sweep itself: the live one is never taken.
    QVERIFY(HeldFolder::open(dir.path()).clearStaleTemps());
    QVERIFY(QFileInfo::exists(temps.live()));

    // The live write still finishes as it should.
    QVERIFY(temps.commitLive());
    QCOMPARE(listed(dir.path()), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("k.jpg")}));
    QCOMPARE(allFiles(dir.path()), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("k.jpg")}));
}

void TestHeldFolder::firstWriteClearsStale()
{
    // A run that only writes (it never lists the folder) clears it too.
    QTemporaryDir dir;
    const QString stale = dir.filePath(QStringLiteral(".vqtmp-deadbeef-b.jpg"));
    QVERIFY(writeFile(stale, QByteArray(1000, 's')));
    const HeldFolder folder = HeldFolder::open(dir.path());
    std::unique_ptr<HeldFolder::TempFile> temp = folder.createTemp(QStringLiteral("c.jpg"), false);
    QVERIFY(temp);
    QVERIFY(!QFileInfo::exists(stale));
    QCOMPARE(temp->commit(), HeldFolder::TempFile::Commit::Done);
    QCOMPARE(allFiles(dir.path()), QStringList{QStringLiteral("c.jpg")});
}

void TestHeldFolder::otherHiddenFilesAreLeftAlone()
{
    // Only the program's own form is ever removed, whatever else hides.
    QTemporaryDir dir;
    const QStringList others{QStringLiteral(".DS_Store"), QStringLiteral("k.jpg.OLaG4h"),
                             QStringLiteral(".vqtmp-ABCDEFGH-k.jpg"), QStringLiteral(".vqtmp-k.jpg")};
    for (const QString &name : others)
        QVERIFY(writeFile(dir.filePath(name), "keep"));
    QVERIFY(HeldFolder::open(dir.path()).clearStaleTemps());
    listed(dir.path());
    QStringList expected = others;
    expected.sort();
    QCOMPARE(allFiles(dir.path()), expected);
}

void TestHeldFolder::killedWriterIsClearedByNextRun()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.jpg")), "photo"));
    QProcess writer;
    writer.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vq_temp_writer"));
    writer.setArguments({dir.path(), QStringLiteral("k.jpg")});
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start();
    QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
    QByteArray said;
    while (!said.contains("writing\n") && writer.state() == QProcess::Running && writer.waitForReadyRead(30000))
        said += writer.readAllStandardOutput();
    QVERIFY2(said.contains("writing\n"), said.constData());

    // Still written: another run neither lists nor removes it.
    QCOMPARE(tempFiles(dir.path()).size(), 1);
    QCOMPARE(listed(dir.path()), QStringList{QStringLiteral("a.jpg")});
    QVERIFY(HeldFolder::open(dir.path()).clearStaleTemps());
    QCOMPARE(tempFiles(dir.path()).size(), 1);

    // Killed mid-write, as a power cut or the task manager would.
    writer.kill();
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    QCOMPARE(tempFiles(dir.path()).size(), 1);

    // The next run in that folder clears what it left.
    QCOMPARE(listed(dir.path()), QStringList{QStringLiteral("a.jpg")});
    QVERIFY(tempFiles(dir.path()).isEmpty());
    QCOMPARE(allFiles(dir.path()), QStringList{QStringLiteral("a.jpg")});
}

// Folders below the root are made when asked, the root never: a root that
// is not there is a share that is not mounted, and what was made in its
// place (its empty mount point) would lie on the local disk.
void TestHeldFolder::rootIsNeverMade_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opened");
    QTest::newRow("root there, folders below made") << "mnt" << "mnt/2024/A1" << true;
    QTest::newRow("root missing") << "share" << "share" << false;
    QTest::newRow("below a missing root") << "share" << "share/2024/A1" << false;
    QTest::newRow("root in an empty mount point") << "mnt/photos" << "mnt/photos/A1/all" << false;
}

void TestHeldFolder::rootIsNeverMade()
{
    QFETCH(QString, root);
    QFETCH(QString, path);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("mnt")));
    QString error;
    const HeldFolder held = HeldFolder::openBeneath(dir.filePath(root), dir.filePath(path), true, &error);
    QCOMPARE(held.isValid(), opened);
    if (opened) {
        QVERIFY(QFileInfo(dir.filePath(path)).isDir());
        quint64 volume = 0;
        QVERIFY(held.volumeOf(&volume));
        return;
    }
    QCOMPARE(error, QStringLiteral("目录不存在: ") + QDir::toNativeSeparators(dir.filePath(root)));
    QVERIFY(!QFileInfo::exists(dir.filePath(root)));
    QVERIFY(QDir(dir.filePath(QStringLiteral("mnt"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A drive's root as the root folder, as a studio picks "D:\\" or a share
// mapped as "Z:\\": the root's final path ends in its separator, and each
// folder below it is still found to be the one named, not a link.
void TestHeldFolder::driveRootAsRoot_data()
{
    QTest::addColumn<QString>("below");
    QTest::newRow("the root itself") << "";
    QTest::newRow("a folder right below") << "A1";
    QTest::newRow("folders made on the way") << "2024/05/A1";
}

void TestHeldFolder::driveRootAsRoot()
{
    QFETCH(QString, below);
    const QString root = testDrive();
    if (root.isEmpty())
        QSKIP(noTestDrive());
    const QString path = root + below;
    // Made before the folder is held, so it goes after: a held folder
    // cannot be removed.
    const auto clean = qScopeGuard([&] {
        if (!below.isEmpty())
            QDir(root + below.section(QLatin1Char('/'), 0, 0)).removeRecursively();
        QFile::remove(root + QStringLiteral("k.jpg"));
    });
    QString error;
    QString link;
    const HeldFolder held = HeldFolder::openBeneath(root, path, true, &error, &link);
    QVERIFY2(held.isValid(), qPrintable(error));
    QCOMPARE(link, QString());
    QVERIFY(QFileInfo(path).isDir());

    // A write and a listing through the folder held, twice: the second
    // replaces the first.
    for (const QByteArray &photo : {QByteArray("photo"), QByteArray("photo again")}) {
        std::unique_ptr<HeldFolder::TempFile> temp = held.createTemp(QStringLiteral("k.jpg"), false, &error);
        QVERIFY2(temp, qPrintable(error));
        QCOMPARE(temp->write(photo), qint64(photo.size()));
        QCOMPARE(temp->commit(&error), HeldFolder::TempFile::Commit::Done);
        bool complete = false;
        const QVector<HeldFolder::Entry> entries = held.entries(&complete);
        QVERIFY(complete);
        QVERIFY(std::any_of(entries.begin(), entries.end(), [&photo](const HeldFolder::Entry &e) {
            return e.name == QLatin1String("k.jpg") && e.kind == HeldFolder::Kind::File && e.size == photo.size();
        }));
    }
    QVERIFY(held.removeFile(QStringLiteral("k.jpg"), &error));
}

// A drive's root holds no "." or "..": an empty one matches nothing, which
// is still a whole listing.
void TestHeldFolder::emptyDriveRootListsWhole()
{
    const QString root = testDrive();
    if (root.isEmpty())
        QSKIP(noTestDrive());
    if (!QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QSKIP("the test drive is not empty");
    const HeldFolder held = HeldFolder::open(root);
    QVERIFY(held.isValid());
    bool complete = false;
    QVERIFY(held.entries(&complete).isEmpty());
    QVERIFY(complete);
    QVERIFY(held.canList());
    QVERIFY(held.clearStaleTemps());
}

// Two deleters of one file: the second may find it marked for deletion
// already, a handle of it still open (the first one's, or a reader's that
// shares deletion). The file is going: that removal fails as one that
// found nothing, not as a refused permission.
void TestHeldFolder::removalOfAFileBeingDeleted()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX removes a name at once, whoever has the file open");
#else
    QTemporaryDir dir;
    const QString name = QStringLiteral("IMG_0001.jpg");
    QVERIFY(writeFile(dir.filePath(name), "photo"));
    const std::wstring path = QDir::toNativeSeparators(dir.filePath(name)).toStdWString();
    const HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(reader != INVALID_HANDLE_VALUE);
    const auto close = qScopeGuard([reader] { ::CloseHandle(reader); });
    QVERIFY(::DeleteFileW(path.c_str()));
    // Windows refuses a second DeleteFileW with ERROR_ACCESS_DENIED now,
    // unless the volume removes the name at once (POSIX semantics).
    const bool deletedAgain = ::DeleteFileW(path.c_str());
    const DWORD again = ::GetLastError();
    if (deletedAgain)
        VQ_SKIP_UNDER_WINE("a second DeleteFileW of a file being deleted succeeds");
    if (!deletedAgain && again == ERROR_FILE_NOT_FOUND)
        QSKIP("this volume removes a name at once, as POSIX does");
    QVERIFY(!deletedAgain);
    QCOMPARE(again, DWORD(ERROR_ACCESS_DENIED));
    const HeldFolder folder = HeldFolder::open(dir.path());
    QString error;
    bool missing = false;
    QVERIFY(!folder.removeFile(name, &error, &missing));
    QVERIFY(missing);
    QCOMPARE(error, QStringLiteral("文件不存在"));
#endif
}

QTEST_GUILESS_MAIN(TestHeldFolder)
#include "tst_heldfolder.moc"
