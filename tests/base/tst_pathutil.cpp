/*
 * Checks the path helpers in PathUtil with Qt Test. Pure string checks read their cases from data
 * tables: separators, dot components, plain names, share paths, root folders and containment by
 * name. Identity, containment, entry-type and timestamp checks build real files, folders, links
 * and pipes in a QTemporaryDir, which is removed when each test returns. Qt Test runs each _data
 * slot first to add columns and named rows, then runs the matching test slot once per row, which
 * reads it with QFETCH. Cases that need POSIX links or pipes are skipped outside Unix.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/pathutil.h"

// Each X_data slot feeds rows to the slot named X; the others run once.
class TestPathUtil : public QObject
{
    Q_OBJECT

private slots:
    void toFsTurnsBackslashes();
    void hasDotComponent_data();
    void hasDotComponent();
    void isPlainName_data();
    void isPlainName();
    void sameFileByIdentity();
    void isInside();
    void isInsideByName_data();
    void isInsideByName();
    void lookOnce_data();
    void lookOnce();
    void uncIsNotALocalPath_data();
    void uncIsNotALocalPath();
    void linkWithMissingTarget_data();
    void linkWithMissingTarget();
    void modifiedMSecs();
    void isRootFolder_data();
    void isRootFolder();
};

void TestPathUtil::toFsTurnsBackslashes()
{
#ifdef Q_OS_WIN
    // A backslash is Windows' own separator: the path stays as it is.
    QCOMPARE(PathUtil::toFs(QStringLiteral("/photos/2024\\05\\09\\A-1")), QStringLiteral("/photos/2024\\05\\09\\A-1"));
#else
    // Outside Windows each backslash becomes a slash, so a path typed with Windows separators
    // names the same place; every other character is kept as it is.
    QCOMPARE(PathUtil::toFs(QStringLiteral("/photos/2024\\05\\09\\A-1")), QStringLiteral("/photos/2024/05/09/A-1"));
#endif
    // A leading backslash alone counts as absolute on every platform, so isAbsolute accepts either
    // separator; an empty string is not absolute.
    QVERIFY(PathUtil::isAbsolute(QStringLiteral("\\photos\\x")));
    QVERIFY(!PathUtil::isAbsolute(QStringLiteral("photos\\x")));
    QVERIFY(!PathUtil::isAbsolute(QString()));
}

// A share path names no local folder here: taken as absolute it would make
// folders at the file-system root.
void TestPathUtil::uncIsNotALocalPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("backslashes") << "\\\\NAS01\\photos\\2024";
    QTest::newRow("slashes") << "//NAS01/photos";
    QTest::newRow("mixed") << "\\\\NAS01/photos";
}

void TestPathUtil::uncIsNotALocalPath()
{
    QFETCH(QString, path);
#ifndef Q_OS_UNIX
    // QSKIP ends the row at once, so on Windows none of the checks below run for any row.
    QSKIP("a share path is a path on Windows");
#endif
    // Two leading separators of either kind, in any mix, make a share path, and such a path must
    // fail isAbsolute; a single leading slash is no share.
    QVERIFY(PathUtil::isUnc(path));
    QVERIFY(!PathUtil::isAbsolute(path));
    QVERIFY(!PathUtil::isUnc(QStringLiteral("/photos/x")));
}

void TestPathUtil::hasDotComponent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    QTest::newRow("plain") << "/a/b.c/d" << false;
    // Only a whole component equal to . or .. counts; names that merely begin or end with dots,
    // like ..b and c.., do not.
    QTest::newRow("dots inside names") << "/a/..b/c.." << false;
    QTest::newRow("dot-dot slash") << "/a/../b" << true;
    // Both separators split components here, so the backslash form is caught on Unix too.
    QTest::newRow("dot-dot backslash") << "D:\\a\\..\\b" << true;
    QTest::newRow("single dot") << "a/./b" << true;
    QTest::newRow("trailing dot-dot") << "a\\.." << true;
}

void TestPathUtil::hasDotComponent()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(PathUtil::hasDotComponent(path), expected);
}

void TestPathUtil::isPlainName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("digits") << "2024" << true;
    // Any non-empty name without a separator that is not . or .. passes, non-ASCII letters
    // included.
    QTest::newRow("chinese") << "张三" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot-dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
}

void TestPathUtil::isPlainName()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(PathUtil::isPlainName(name), expected);
}

void TestPathUtil::sameFileByIdentity()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("all/a.jpg"));
    // The folder must exist before the file in it can be opened for writing.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("all"))));
    QFile f(a);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // Different spellings of one file.
    QVERIFY(PathUtil::sameFile(a, dir.path() + QStringLiteral("/all/../all/a.jpg")));
    QVERIFY(PathUtil::sameFile(a, dir.path() + QStringLiteral("\\all\\a.jpg")));
    // A copy with equal bytes is another file; a missing file is no file.
    QVERIFY(QFile::copy(a, dir.filePath(QStringLiteral("copy.jpg"))));
    QVERIFY(!PathUtil::sameFile(a, dir.filePath(QStringLiteral("copy.jpg"))));
    QVERIFY(!PathUtil::sameFile(a, dir.filePath(QStringLiteral("missing.jpg"))));
    // A second name of the same file.
    const QString hard = dir.filePath(QStringLiteral("hard.jpg"));
#ifdef Q_OS_WIN
    QVERIFY(::CreateHardLinkW(QDir::toNativeSeparators(hard).toStdWString().c_str(),
                              QDir::toNativeSeparators(a).toStdWString().c_str(), nullptr));
#else
    // ::link returns 0 on success; the hard link is one file under two names, so sameFile must
    // hold although the names differ.
    QCOMPARE(::link(QFile::encodeName(a).constData(), QFile::encodeName(hard).constData()), 0);
#endif
    QVERIFY(PathUtil::sameFile(a, hard));
#ifndef Q_OS_UNIX
    // The hard-link check above has already run when this skip marks the test as skipped.
    QSKIP("QFile::link makes a .lnk shortcut here, no link");
#else
    // On Unix QFile::link makes a symbolic link, and sameFile follows it to its target.
    QVERIFY(QFile::link(a, dir.filePath(QStringLiteral("link.jpg"))));
    QVERIFY(PathUtil::sameFile(a, dir.filePath(QStringLiteral("link.jpg"))));
#endif
}

void TestPathUtil::isInside()
{
    QTemporaryDir dir;
    const QString order = dir.filePath(QStringLiteral("orders/A1"));
    QVERIFY(QDir().mkpath(order + QStringLiteral("/all")));
    QVERIFY(PathUtil::isInside(order + QStringLiteral("/all/x.jpg"), order));
    // A folder counts as inside itself.
    QVERIFY(PathUtil::isInside(order, order));
    QVERIFY(PathUtil::isInside(order + QStringLiteral("\\all\\x.jpg"), order));
    // The .. is resolved before comparing, so A1/../A2 lands beside A1, outside it.
    QVERIFY(!PathUtil::isInside(order + QStringLiteral("/../A2/x.jpg"), order));
    // Containment goes by whole components: A10 begins with the text A1 yet is a sibling folder.
    QVERIFY(!PathUtil::isInside(dir.filePath(QStringLiteral("orders/A10/x.jpg")), order));
    QVERIFY(!PathUtil::isInside(QStringLiteral("/etc/passwd"), order));
    QVERIFY(!PathUtil::isInside(QString(), order));
#ifndef Q_OS_UNIX
    QSKIP("QFile::link makes a .lnk shortcut here, no link");
#else
    // A link inside the folder that points outside is outside.
    QVERIFY(QFile::link(dir.path(), order + QStringLiteral("/escape")));
    // isInside follows links, so a path through escape reaches the temporary root, a parent of
    // order, and is outside.
    QVERIFY(!PathUtil::isInside(order + QStringLiteral("/escape/other.jpg"), order));
#endif
}

// By the names alone, nothing looked up: what the batch-delete comparisons
// of many order folders use before any folder is resolved.
void TestPathUtil::isInsideByName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    QTest::newRow("the folder itself") << "/orders/A1" << "/orders/A1" << true;
    QTest::newRow("a file below") << "/orders/A1/all/x.jpg" << "/orders/A1" << true;
    // Backslashes in the path and a trailing separator on the folder make no difference, so both
    // spellings match.
    QTest::newRow("as the service writes it") << "\\orders\\A1\\all" << "/orders/A1/" << true;
    QTest::newRow("a trailing separator") << "/orders/A1/" << "/orders/A1" << true;
    QTest::newRow("a name that begins like the folder's") << "/orders/A10/x.jpg" << "/orders/A1" << false;
    // A .. that climbs above the folder makes the path not inside, even without lookup.
    QTest::newRow("climbing out") << "/orders/A1/../A2" << "/orders/A1" << false;
    QTest::newRow("the folder's parent") << "/orders" << "/orders/A1" << false;
    QTest::newRow("empty") << "" << "/orders/A1" << false;
#ifdef Q_OS_WIN
    // Case follows the platform: on Windows drive letters and names match in any case, elsewhere a
    // case difference means another folder.
    QTest::newRow("another case") << "C:/Orders/a1/x.jpg" << "c:/orders/A1" << true;
#else
    QTest::newRow("another case") << "/Orders/a1/x.jpg" << "/orders/A1" << false;
#endif
}

void TestPathUtil::isInsideByName()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(PathUtil::isInsideByName(path, folder), inside);
}

void TestPathUtil::lookOnce_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("entry");
    // The expected kind is stored as an int; -1 marks a path that must not exist.
    QTest::newRow("file") << "file" << int(PathUtil::Entry::File);
    QTest::newRow("folder") << "folder" << int(PathUtil::Entry::Folder);
    // The link itself is reported, not its target, so a dangling link gives Link rather than a
    // missing entry.
    QTest::newRow("link, its target gone") << "link" << int(PathUtil::Entry::Link);
    QTest::newRow("pipe") << "pipe" << int(PathUtil::Entry::Other);
    QTest::newRow("nothing") << "nothing" << -1;
}

void TestPathUtil::lookOnce()
{
    QFETCH(QString, what);
    QFETCH(int, entry);
#ifndef Q_OS_UNIX
    // Skipping per row lets the file, folder and nothing rows still run on Windows.
    if (what == QLatin1String("link"))
        QSKIP("QFile::link makes a .lnk shortcut here, no link");
    if (what == QLatin1String("pipe"))
        QSKIP("a named pipe in a folder is a POSIX thing");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(what);
    if (what == QLatin1String("file")) {
        QFile file(path);
        // Opening for writing creates the empty file; it closes when file leaves the block.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (what == QLatin1String("link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    } else if (what == QLatin1String("pipe")) {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    }
    PathUtil::Entry found = PathUtil::Entry::Other;
    // look returns 0 and sets found when the entry exists, a non-zero code otherwise.
    const int code = PathUtil::look(path, &found);
    if (entry < 0) {
        // For a missing path the code must be one isMissingCode accepts, and lookFailure must
        // report the same code.
        QVERIFY(PathUtil::isMissingCode(code));
        QCOMPARE(PathUtil::lookFailure(path), code);
        return;
    }
    QCOMPARE(code, 0);
    QCOMPARE(int(found), entry);
}

// A link whose target does not exist yet leads where a write through it
// would create the file; it is inside only when that place is.
void TestPathUtil::linkWithMissingTarget_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("inside");
    // @ is replaced by the temporary root before the link is made; probe is the path given to
    // isInside, relative to order.
    QTest::newRow("file link out") << "all/p.jpg" << "@/outside/new.jpg" << "all/p.jpg" << false;
    QTest::newRow("folder link out") << "1920" << "@/outside/made" << "1920/p.jpg" << false;
    // A relative target is read from the link's folder orders/A1, so it leads to elsewhere
    // directly under the temporary root.
    QTest::newRow("relative link out") << "90" << "../../elsewhere" << "90/p.jpg" << false;
    // 190 points to hop inside the folder, and hop points to outside/far; only following the whole
    // chain shows the path leaves.
    QTest::newRow("chain of links out") << "190" << "@/orders/A1/hop" << "190/p.jpg" << false;
    // A dangling link whose target lies within all stays inside.
    QTest::newRow("link within the folder") << "all/q.jpg" << "@/orders/A1/all/r.jpg" << "all/q.jpg" << true;
}

void TestPathUtil::linkWithMissingTarget()
{
#ifndef Q_OS_UNIX
    QSKIP("QFile::link makes a .lnk shortcut here, no link");
#else
    QFETCH(QString, linkName);
    QFETCH(QString, target);
    QFETCH(QString, probe);
    QFETCH(bool, inside);
    QTemporaryDir dir;
    const QString order = dir.filePath(QStringLiteral("orders/A1"));
    QVERIFY(QDir().mkpath(order + QStringLiteral("/all")));
    target.replace(QLatin1Char('@'), dir.path());
    // The second hop of a chain, itself dangling and pointing out.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("outside/far")), order + QStringLiteral("/hop")));
    // ::symlink stores the target text unchanged, so the relative row keeps its ../../ while @
    // rows hold absolute paths.
    QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                       QFile::encodeName(order + QLatin1Char('/') + linkName).constData()),
             0);
    QVERIFY(QFileInfo(order + QLatin1Char('/') + linkName).isSymbolicLink());
    QCOMPARE(PathUtil::isInside(order + QLatin1Char('/') + probe, order), inside);
    // all must still be a real folder, not a link, after isInside has run.
    QVERIFY(!QFileInfo(order + QStringLiteral("/all")).isSymbolicLink());
#endif
}

void TestPathUtil::modifiedMSecs()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The time has a non-zero millisecond part, so a result cut to whole seconds would not match.
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    QCOMPARE(PathUtil::modifiedMSecs(path), stamp.toMSecsSinceEpoch());
    // -1 is the result for a file that does not exist.
    QCOMPARE(PathUtil::modifiedMSecs(dir.filePath(QStringLiteral("none.jpg"))), qint64(-1));
}

void TestPathUtil::isRootFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("root");
    QTest::newRow("unix root") << "/" << true;
    // A drive root counts with a backslash, a slash or no separator.
    QTest::newRow("drive") << "C:\\" << true;
    QTest::newRow("drive without separator") << "D:" << true;
    QTest::newRow("drive slash") << "E:/" << true;
    QTest::newRow("folder on drive") << "C:\\photos" << false;
    // A share with its first folder, or a bare server, is a root; one level deeper is not.
    QTest::newRow("share") << "\\\\nas\\photos" << true;
    QTest::newRow("share slashes") << "//nas/photos/" << true;
    QTest::newRow("server") << "\\\\nas" << true;
    QTest::newRow("folder on share") << "\\\\nas\\photos\\2024" << false;
    // A folder directly under /Volumes is a root; its subfolders and other two-level paths such as
    // /home/studio are not.
    QTest::newRow("volume") << "/Volumes/photos" << true;
    QTest::newRow("folder on volume") << "/Volumes/photos/2024" << false;
    QTest::newRow("home folder") << "/home/studio" << false;
    // An empty folder counts as a root.
    QTest::newRow("empty") << "" << true;
}

void TestPathUtil::isRootFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, root);
    QCOMPARE(PathUtil::isRootFolder(folder), root);
}

// Only a QCoreApplication is built, as no widgets are used.
QTEST_GUILESS_MAIN(TestPathUtil)
#include "tst_pathutil.moc"
