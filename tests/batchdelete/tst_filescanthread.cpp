#include <memory>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "batchdelete/jobs/filescanthread.h"
#include "tests/batchdelete/plantedentries.h"
#include "tests/support/hostiletree.h"
#include "tests/support/slowshare.h"

#include <cerrno>

namespace {

bool writeFile(const QString &path, int bytes = 3)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, 'x')) == bytes;
}

// Scans folder on a scanner of its own and waits for its one result.
FileScanResult scan(const QString &folder, int maxDepth = 2, const QString &tag = QStringLiteral("t"))
{
    FileScanThread scanner;
    QSignalSpy finished(&scanner, &FileScanThread::scanFinished);
    scanner.startScan(tag, folder, maxDepth);
    if (!finished.wait(10000))
        return FileScanResult();
    return finished.first().first().value<FileScanResult>();
}

QStringList relativePaths(const FileScanResult &result, const QString &root)
{
    QStringList out;
    for (const BatchDeleteFileInfo &file : result.files)
        out << QDir(root).relativeFilePath(file.filePath);
    return out;
}

} // namespace

// The folder scanner on real folder trees.
class TestFileScanThread : public QObject
{
    Q_OBJECT

private slots:
    void listing_data();
    void listing();
    void records();
    void leftoverTempsAreNeverListed();
    void leftEntries_data();
    void leftEntries();
    void unreachedFiles_data();
    void unreachedFiles();
    void oneFormOfPaths_data();
    void oneFormOfPaths();
    void errors_data();
    void errors();
    void failingShareIsNotAMissingFolder_data();
    void failingShareIsNotAMissingFolder();
    void unreadableFolder();
    void progressCadence();
    void cancelDropsResult();
    void controllerGoesAtOnce();
};

void TestFileScanThread::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("name order, subfolder in place") << QStringList{"c.jpg", "b.jpg", "A/x.jpg"} << 2
                                                    << QStringList{"A/x.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("case ignored in the order") << QStringList{"b.jpg", "a.jpg", "C.jpg", "D/e.jpg"} << 2
                                               << QStringList{"a.jpg", "b.jpg", "C.jpg", "D/e.jpg"};
    QTest::newRow("depth 2 stops below the subfolders")
        << QStringList{"top.jpg", "sub/one.jpg", "sub/deeper/two.jpg", "sub/deeper/deepest/three.jpg"} << 2
        << QStringList{"sub/one.jpg", "top.jpg"};
    QTest::newRow("depth 0 lists the whole tree")
        << QStringList{"top.jpg", "sub/one.jpg", "sub/deeper/two.jpg", "sub/deeper/deepest/three.jpg"} << 0
        << QStringList{"sub/deeper/deepest/three.jpg", "sub/deeper/two.jpg", "sub/one.jpg", "top.jpg"};
    QTest::newRow("depth 1 lists the folder only") << QStringList{"top.jpg", "sub/one.jpg"} << 1
                                                   << QStringList{"top.jpg"};
    QTest::newRow("hidden files and folders are left out")
        << QStringList{".hidden.jpg", ".cache/x.jpg", "shown.jpg", "sub/.also.jpg"} << 2 << QStringList{"shown.jpg"};
    QTest::newRow("empty folders give nothing") << QStringList{} << 2 << QStringList{};
}

void TestFileScanThread::listing()
{
    QFETCH(QStringList, files);
    QFETCH(int, maxDepth);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("订单 A1"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/empty/sub")));
    for (const QString &file : files)
        QVERIFY(writeFile(root + QLatin1Char('/') + file));

    const FileScanResult result = scan(root, maxDepth);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(relativePaths(result, root), expected);
    QCOMPARE(result.spareInt, expected.size());
}

void TestFileScanThread::records()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(dir.isValid() && outside.isValid());
    const QString root = dir.filePath(QStringLiteral("A1-1 张伟"));
    QVERIFY(writeFile(root + QStringLiteral("/top.jpg"), 1500));
    QVERIFY(writeFile(root + QStringLiteral("/原片/x y&z.jpg"), 7));
    QVERIFY(writeFile(outside.filePath(QStringLiteral("elsewhere/keep.jpg"))));
    QVERIFY(writeFile(outside.filePath(QStringLiteral("target.jpg"))));
    // A linked folder is not entered; a linked file is listed as the link.
    // Where no link can be planted, the rest is still read.
    const bool links = HostileTree::noLinks().isEmpty();
    if (links) {
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/linked")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("target.jpg")), root + QStringLiteral("/link.jpg")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("gone.jpg")), root + QStringLiteral("/dangling.jpg")));
    }

    const FileScanResult result = scan(root, 2, QStringLiteral("70001"));
    QCOMPARE(result.tag, QStringLiteral("70001"));
    QCOMPARE(result.path, root);
    const QStringList own{"top.jpg", "原片/x y&z.jpg"};
    QCOMPARE(relativePaths(result, root), links ? QStringList{"link.jpg"} + own : own);
    const int first = links ? 1 : 0;
    if (links)
        QCOMPARE(result.files.at(0).filePath, root + QStringLiteral("/link.jpg"));
    const BatchDeleteFileInfo &top = result.files.at(first);
    QCOMPARE(top.fileName, QStringLiteral("top.jpg"));
    QCOMPARE(top.dirName, QStringLiteral("A1-1 张伟"));
    QCOMPARE(top.size, qint64(1500));
    QCOMPARE(top.status, 0);
    QVERIFY(top.errorMessage.isEmpty());
    const BatchDeleteFileInfo &inner = result.files.at(first + 1);
    QCOMPARE(inner.fileName, QStringLiteral("x y&z.jpg"));
    QCOMPARE(inner.dirName, QStringLiteral("原片"));
    QCOMPARE(inner.filePath, root + QStringLiteral("/原片/x y&z.jpg"));
    for (int i = 0; i < result.files.size(); ++i)
        QCOMPARE(result.files.at(i).index, i);

    // A file in a root folder has no folder name.
    QCOMPARE(FileScanWorker::parentDirName(QStringLiteral("/a.jpg")), QString());
    QCOMPARE(FileScanWorker::parentDirName(QStringLiteral("/x/a.jpg")), QStringLiteral("x"));
    if (!links)
        QSKIP(qPrintable(HostileTree::noLinks()));
}

// The program's temporary files, one left by a run killed mid-write and one
// still written, in the folder and in a subfolder: the scan lists neither
// (the run would delete them and tell the service of a photo by that name),
// and it clears the stale ones.
void TestFileScanThread::leftoverTempsAreNeverListed()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("A1-1"));
    QVERIFY(writeFile(root + QStringLiteral("/a.jpg")));
    QVERIFY(writeFile(root + QStringLiteral("/原片/b.jpg")));
    LeftoverTemps top(root);
    LeftoverTemps inner(root + QStringLiteral("/原片"));
    QVERIFY(top.isValid() && inner.isValid());

    const FileScanResult result = scan(root);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(relativePaths(result, root), (QStringList{"a.jpg", "原片/b.jpg"}));
    for (const LeftoverTemps *temps : {&top, &inner}) {
        QVERIFY(!QFileInfo::exists(temps->stale()));
        QVERIFY(QFileInfo::exists(temps->live()));
    }
    // A second scan while the writes go on: still nothing of theirs.
    QCOMPARE(relativePaths(scan(root), root), (QStringList{"a.jpg", "原片/b.jpg"}));
    QVERIFY(QFileInfo::exists(top.live()));
}

// Entries the run will not delete, planted beside a.jpg: never listed for
// deletion, each counted once with its cause; nothing is opened on the way
// (a pipe opened for reading would hang the scan). Plants are "kind:path";
// a path's "~" stands for a byte that is no UTF-8, shown as U+FFFD.
void TestFileScanThread::leftEntries_data()
{
    QTest::addColumn<QStringList>("planted");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("pipe") << QStringList{"pipe:p"} << QStringList{"a.jpg"} << QStringList{"p 0"};
    QTest::newRow("socket in a subfolder") << QStringList{"socket:原片/s"} << QStringList{"a.jpg"}
                                           << QStringList{"原片/s 0"};
    QTest::newRow("device") << QStringList{"device:null"} << QStringList{"a.jpg"} << QStringList{"null 0"};
    QTest::newRow("undecodable file name") << QStringList{"file:b~.jpg"} << QStringList{"a.jpg"}
                                           << QStringList{"b\uFFFD.jpg 1"};
    // The name the bad one decodes to is a real file of its own: listed
    // once, the bad one never in its place.
    QTest::newRow("undecodable name beside the name it decodes to")
        << QStringList{"file:b~.jpg", "file:b\uFFFD.jpg"} << QStringList{"a.jpg", "b\uFFFD.jpg"}
        << QStringList{"b\uFFFD.jpg 1"};
    QTest::newRow("undecodable folder name, not entered") << QStringList{"file:d~/in.jpg"} << QStringList{"a.jpg"}
                                                          << QStringList{"d\uFFFD 1"};
    QTest::newRow("dangling link") << QStringList{"dangling:gone.jpg"} << QStringList{"a.jpg"}
                                   << QStringList{"gone.jpg 2"};
    QTest::newRow("linked folder") << QStringList{"linkdir:linked"} << QStringList{"a.jpg"}
                                   << QStringList{"linked 2"};
    QTest::newRow("link to a pipe") << QStringList{"linkpipe:lp"} << QStringList{"a.jpg"} << QStringList{"lp 2"};
    QTest::newRow("hidden pipe, left out as hidden files are") << QStringList{"pipe:.p"} << QStringList{"a.jpg"}
                                                               << QStringList{};
    // Not listed, but counted: the folder stays with what it holds.
    QTest::newRow("pipe below the depth scanned") << QStringList{"pipe:sub/deeper/p"} << QStringList{"a.jpg"}
                                                  << QStringList{"sub/deeper 4"};
    QTest::newRow("name order, across folders")
        << QStringList{"pipe:z", "file:C.jpg", "socket:B/s", "file:B/x.jpg", "pipe:b"}
        << QStringList{"a.jpg", "B/x.jpg", "C.jpg"} << QStringList{"B/s 0", "b 0", "z 0"};
    QTest::newRow("unreadable subfolder") << QStringList{"unreadable:locked"} << QStringList{"a.jpg"}
                                          << QStringList{"locked 3"};
}

void TestFileScanThread::leftEntries()
{
    QFETCH(QStringList, planted);
    QFETCH(QStringList, files);
    QFETCH(QStringList, left);

    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(dir.isValid() && outside.isValid());
    const QString root = dir.filePath(QStringLiteral("A1-1"));
    QVERIFY(writeFile(root + QStringLiteral("/a.jpg")));
    PlantedEntries entries(root, outside.path());
    for (const QString &plant : planted) {
        QString skip;
        if (!entries.plant(plant, &skip)) {
            if (!skip.isEmpty())
                QSKIP(qPrintable(skip));
            QFAIL(qPrintable(plant));
        }
    }
    const FifoReleaser releaser(entries.pipes());

    const FileScanResult result = scan(root);
    QVERIFY(!releaser.released());
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(relativePaths(result, root), files);
    QCOMPARE(result.spareInt, files.size());
    QStringList leftSeen;
    for (const BatchDeleteLeftEntry &entry : result.leftEntries)
        leftSeen << QStringLiteral("%1 %2").arg(QDir(root).relativeFilePath(entry.path)).arg(entry.cause);
    QCOMPARE(leftSeen, left);
}

// What the scan cannot hand over for deletion, in a real tree: folders
// below the depth it lists, paths longer than the system's limit (the
// chains are made and read with calls relative to the folder above, as
// only those reach them), a folder that cannot be read. None of it is
// listed, all of it is counted, with the files that stay where they can be
// told ("path cause files"; "L" stands for a long name).
void TestFileScanThread::unreachedFiles_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("files below the depth") << "below depth" << QStringList{"sub/one.jpg", "top.jpg"}
                                           << QStringList{"sub/deeper 4 3"};
    QTest::newRow("a chain past the path limit below the depth")
        << "deep chain" << QStringList{"sub/one.jpg", "top.jpg"} << QStringList{"sub/L 4 2"};
    QTest::newRow("a subfolder past the path limit") << "long subfolder" << QStringList{"top.jpg"}
                                                     << QStringList{"L 5 2"};
    QTest::newRow("a file past the path limit") << "long file" << QStringList{"top.jpg"} << QStringList{"L.jpg 5 1"};
    QTest::newRow("an unreadable folder below the depth")
        << "unreadable below depth" << QStringList{"sub/one.jpg", "top.jpg"} << QStringList{"sub/locked 3 -1"};
}

void TestFileScanThread::unreachedFiles()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, files);
    QFETCH(QStringList, left);
#ifndef Q_OS_UNIX
    if (tree != QLatin1String("below depth"))
        QSKIP("chains past the path limit are made with openat(), and mode bits kept, on POSIX only");
#endif

    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(dir.isValid() && outside.isValid());
    DeepTree deep(dir.path());
    const int limit = DeepTree::pathLimit();
    QString root = dir.filePath(QStringLiteral("A1-1"));
    QStringList longNames;
    // The order's folder itself within the limit, a name in it past it.
    if (tree.startsWith(QLatin1String("long"))) {
        const QStringList names = DeepTree::namesFor(dir.path(), limit - 100);
        QVERIFY(deep.make(names));
        root = dir.path() + QLatin1Char('/') + names.join(QLatin1Char('/'));
        QVERIFY(QFileInfo(root).isDir());
    }
    QVERIFY(writeFile(root + QStringLiteral("/top.jpg")));
    const QStringList rootNames = QDir(dir.path()).relativeFilePath(root).split(QLatin1Char('/'));
    std::unique_ptr<PlantedEntries> planted;
    if (tree == QLatin1String("below depth")) {
        QVERIFY(writeFile(root + QStringLiteral("/sub/one.jpg")));
        for (const char *file : {"sub/deeper/a.jpg", "sub/deeper/b.jpg", "sub/deeper/.hidden.jpg",
                                 "sub/deeper/deepest/c.jpg", "sub/deeper/empty/.keep"})
            QVERIFY(writeFile(root + QLatin1Char('/') + QString::fromUtf8(file)));
    } else if (tree == QLatin1String("deep chain")) {
        QVERIFY(writeFile(root + QStringLiteral("/sub/one.jpg")));
        longNames = DeepTree::namesFor(root + QStringLiteral("/sub"), limit + 300);
        QVERIFY(deep.make(rootNames + QStringList{QStringLiteral("sub")} + longNames,
                          {QStringLiteral("x.jpg"), QStringLiteral("y.jpg")}));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/sub/") + longNames.join(QLatin1Char('/')) + "/x.jpg"));
    } else if (tree == QLatin1String("long subfolder")) {
        longNames = QStringList{DeepTree::longName('s')};
        QVERIFY(deep.make(rootNames + longNames, {QStringLiteral("x.jpg"), QStringLiteral("y.jpg")}));
    } else if (tree == QLatin1String("long file")) {
        longNames = QStringList{DeepTree::longName('f')};
        QVERIFY(deep.make(rootNames, {longNames.first() + QStringLiteral(".jpg")}));
    } else if (tree == QLatin1String("unreadable below depth")) {
        QVERIFY(writeFile(root + QStringLiteral("/sub/one.jpg")));
        planted = std::make_unique<PlantedEntries>(root, outside.path());
        QString skip;
        if (!planted->plant(QStringLiteral("unreadable:sub/locked"), &skip))
            QSKIP(qPrintable(skip));
    }

    const FileScanResult result = scan(root);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(relativePaths(result, root), files);
    QStringList leftSeen;
    for (const BatchDeleteLeftEntry &entry : result.leftEntries) {
        QString path = QDir(root).relativeFilePath(entry.path);
        for (const QString &name : qAsConst(longNames))
            path.replace(name, QStringLiteral("L"));
        leftSeen << QStringLiteral("%1 %2 %3").arg(path).arg(entry.cause).arg(entry.files);
    }
    QCOMPARE(leftSeen, left);
    if (tree == QLatin1String("deep chain"))
        QVERIFY(deep.exists(rootNames + QStringList{QStringLiteral("sub")} + longNames, QStringLiteral("x.jpg")));
}

// The paths handed out (and sent to the service) have one form, whatever
// separators the service wrote the order's folder with: "/" between
// folders, none doubled, none at the end of the folder.
void TestFileScanThread::oneFormOfPaths_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("slashes") << "/";
    QTest::newRow("slashes, one at the end") << "/>";
    QTest::newRow("backslashes") << "\\";
    QTest::newRow("backslashes, one at the end") << "\\>";
    QTest::newRow("doubled separators") << "//";
}

void TestFileScanThread::oneFormOfPaths()
{
    QFETCH(QString, form);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("NAS01/photos/A1"));
    QVERIFY(writeFile(root + QStringLiteral("/IMG_1.jpg")));
    QVERIFY(writeFile(root + QStringLiteral("/原片/IMG_2.jpg")));
    QString asSent = root;
    const QString separator = form.left(form.endsWith(QLatin1Char('>')) ? form.size() - 1 : form.size());
    asSent.replace(QLatin1Char('/'), separator);
    if (form.endsWith(QLatin1Char('>')))
        asSent += separator;

    const FileScanResult result = scan(asSent);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(result.path, asSent);
    QStringList paths;
    QStringList folders;
    for (const BatchDeleteFileInfo &file : result.files) {
        paths << file.filePath;
        folders << file.dirName;
    }
    QCOMPARE(paths, (QStringList{root + QStringLiteral("/IMG_1.jpg"), root + QStringLiteral("/原片/IMG_2.jpg")}));
    QCOMPARE(folders, (QStringList{QStringLiteral("A1"), QStringLiteral("原片")}));
}

void TestFileScanThread::errors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty path") << "" << 1 << "扫描路径为空";
    const QString missing = QDir::tempPath() + QStringLiteral("/vq-missing-folder-") + QString::number(QCoreApplication::applicationPid());
    QTest::newRow("missing local folder") << missing << 2 << QStringLiteral("目录不存在: ") + missing;
    QTest::newRow("unreachable share, backslashes")
        << "\\\\vq-no-host\\share\\A1" << 3 << "共享目录连接失败: \\\\vq-no-host\\share\\A1\n请检查网络连接或共享目录权限";
    QTest::newRow("unreachable share, slashes")
        << "//vq-no-host/share/A1" << 3 << "共享目录连接失败: //vq-no-host/share/A1\n请检查网络连接或共享目录权限";
}

void TestFileScanThread::errors()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QString, message);

    const FileScanResult result = scan(path);
    QCOMPARE(result.errorCode, code);
    QCOMPARE(result.errorMessage, message);
    QVERIFY(result.files.isEmpty());
    QCOMPARE(result.spareInt, 0);
    QCOMPARE(result.path, path);
}

void TestFileScanThread::failingShareIsNotAMissingFolder_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("cause");
    const QString gone = QStringLiteral("共享目录不可用（网络断开或共享已失效）");
    QTest::newRow("EIO") << EIO << 0 << QStringLiteral("读写出错（磁盘或共享故障）");
    // The share is a FUSE file system: its codes are POSIX ones.
#ifdef Q_OS_UNIX
    QTest::newRow("ENOTCONN") << ENOTCONN << 0 << gone;
    QTest::newRow("EHOSTDOWN once") << EHOSTDOWN << 1 << gone;
#else
    Q_UNUSED(gone)
#endif
}

// The order's folder is there, on a share that fails: the scan says the
// share failed, never that the folder does not exist.
void TestFileScanThread::failingShareIsNotAMissingFolder()
{
    QFETCH(int, code);
    QFETCH(int, calls);
    QFETCH(QString, cause);
    SlowShare share;
    if (!share.isValid())
        QSKIP(qPrintable(share.unavailableReason()));
    QVERIFY(writeFile(share.sourcePath(QStringLiteral("A1/a.jpg"))));
    const QString folder = share.filePath(QStringLiteral("A1"));
    QVERIFY(share.fail(code, calls));
    const FileScanResult result = scan(folder);
    QCOMPARE(result.errorCode, int(FileScanError::ShareUnreachable));
    QCOMPARE(result.errorMessage, QStringLiteral("无法访问目录（%1）: %2").arg(cause, folder));
    QVERIFY(result.files.isEmpty());
}

void TestFileScanThread::unreadableFolder()
{
#ifndef Q_OS_UNIX
    QSKIP("a folder's mode bits are a POSIX thing");
#else
    if (geteuid() == 0)
        QSKIP("an administrator reads every folder");
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("locked"));
    QVERIFY(writeFile(root + QStringLiteral("/a.jpg")));
    QVERIFY(QFile::setPermissions(root, QFileDevice::WriteOwner));
    const FileScanResult result = scan(root);
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(result.errorCode, 4);
    QCOMPARE(result.errorMessage, QStringLiteral("没有权限访问目录: ") + root);
#endif
}

void TestFileScanThread::progressCadence()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("many"));
    for (int i = 0; i < 250; ++i)
        QVERIFY(writeFile(root + QStringLiteral("/f%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
    QVERIFY(writeFile(root + QStringLiteral("/zz/one.jpg")));
    QVERIFY(writeFile(root + QStringLiteral("/zz/deeper/not-listed.jpg")));

    FileScanThread scanner;
    QSignalSpy progress(&scanner, &FileScanThread::scanProgress);
    QSignalSpy finished(&scanner, &FileScanThread::scanFinished);
    scanner.startScan(QStringLiteral("t"), root, 2);
    QVERIFY(finished.wait(10000));
    QList<QPair<int, QString>> seen;
    for (const QList<QVariant> &signal : qAsConst(progress))
        seen.append({signal.at(0).toInt(), QDir(root).relativeFilePath(signal.at(1).toString())});
    // One on entering each folder, one per hundred files; the folder below
    // the depth limit gives none.
    const QList<QPair<int, QString>> expected{{0, QStringLiteral(".")},
                                               {100, QStringLiteral(".")},
                                               {200, QStringLiteral(".")},
                                               {250, QStringLiteral("zz")}};
    QCOMPARE(seen, expected);
    QCOMPARE(finished.first().first().value<FileScanResult>().files.size(), 251);
}

void TestFileScanThread::cancelDropsResult()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("big"));
    for (int i = 0; i < 40; ++i)
        QVERIFY(writeFile(root + QStringLiteral("/sub%1/f.jpg").arg(i)));

    FileScanThread scanner;
    QSignalSpy finished(&scanner, &FileScanThread::scanFinished);
    scanner.startScan(QStringLiteral("t"), root, 2);
    QVERIFY(scanner.isRunning());
    QVERIFY(scanner.cancel(100));
    QVERIFY(scanner.isCancelled());
    // The scan ends on its thread; its result goes nowhere.
    QTRY_VERIFY_WITH_TIMEOUT(!scanner.isRunning(), 10000);
    QCOMPARE(finished.count(), 0);
}

void TestFileScanThread::controllerGoesAtOnce()
{
    // Destroyed right after a start: the scan stops, the thread is joined.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("f"));
    QVERIFY(writeFile(root + QStringLiteral("/a.jpg")));
    QPointer<FileScanThread> scanner = new FileScanThread;
    scanner->startScan(QStringLiteral("t"), root, 2);
    delete scanner.data();
    QVERIFY(scanner.isNull());
}

QTEST_MAIN(TestFileScanThread)
#include "tst_filescanthread.moc"
