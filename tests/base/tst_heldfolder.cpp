#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "base/heldfolder.h"
#include "tests/support/hostiletree.h"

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
    QVERIFY(QFile::encodeName(temps.first()).size() <= 255);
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

QTEST_GUILESS_MAIN(TestHeldFolder)
#include "tst_heldfolder.moc"
