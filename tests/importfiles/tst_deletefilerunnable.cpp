// Removing a stored photo's files: the texts of every refusal, the order in
// which the main file and its reduced copies are handled, paths from the
// service that must not be deleted, and hostile trees under the order's
// folder, one of them flipping to a link while the job runs.

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include "base/heldfolder.h"
#include "base/pathutil.h"
#include "base/shareroot.h"
#include "importfiles/jobs/deletefilerunnable.h"
#include "tests/support/hostiletree.h"
#include "tests/support/lockholder.h"
#include "tests/support/meetgate.h"
#include "tests/support/testdrive.h"
#include "tests/support/tinyvolume.h"
#include "tests/support/treefixture.h"

namespace {

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

DeleteFileResult runJob(const ThumbnailPhoto &photo, const QString &orderFolder,
                        std::shared_ptr<ShareRoot> root = nullptr)
{
    QList<DeleteFileResult> finished;
    DeleteFileRunnable job(photo, orderFolder, std::move(root),
                           [&finished](const DeleteFileResult &result) { finished.append(result); });
    job.run();
    if (finished.size() != 1)
        return DeleteFileResult();
    return finished.first();
}

} // namespace

class TestDeleteFileRunnable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedMainFile_data();
    void refusedMainFile();
    void removesMainAndCopies();
    void copyFailuresAreListed();
    void lockedFilesStay_data();
    void lockedFilesStay();
    void hostileTrees_data();
    void hostileTrees();
    void refusedByTheFileSystem();
    void pathPastTheLimitIsNotMissing();
    void goneOnlyWhereAFolderSaysSo_data();
    void goneOnlyWhereAFolderSaysSo();
    void anotherDeleterFirst_data();
    void anotherDeleterFirst();
    void twoDeletersOnTheSameFiles();

private:
    QTemporaryDir m_dir;
};

void TestDeleteFileRunnable::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// "%dir" is the test's folder; the companion "%dir/90/a.jpg" exists in
// every row and must survive a refused main file.
void TestDeleteFileRunnable::refusedMainFile_data()
{
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty path") << "" << "a.jpg 文件路径为空";
    QTest::newRow("missing") << "%dir/gone.jpg" << "a.jpg 文件不存在";
    QTest::newRow("relative") << "photos/a.jpg" << "a.jpg 不是完整的文件路径，未删除";
    QTest::newRow("climbing") << "%dir/90/../a.jpg" << "a.jpg 的路径含有\".\"或\"..\"，未删除";
    QTest::newRow("folder") << "%dir/90" << "a.jpg 不是普通文件，未删除";
    QTest::newRow("link") << "%dir/link.jpg" << "a.jpg 不是普通文件，未删除";
    QTest::newRow("file system root") << "/a.jpg" << "a.jpg 位于磁盘或共享的根目录，未删除";
    QTest::newRow("share root") << "\\\\\\\\nas\\\\photos\\\\a.jpg" << "a.jpg 位于磁盘或共享的根目录，未删除";
    QTest::newRow("volume root") << "/Volumes/photos/a.jpg" << "a.jpg 位于磁盘或共享的根目录，未删除";
}

void TestDeleteFileRunnable::refusedMainFile()
{
    QFETCH(QString, localPath);
    QFETCH(QString, message);
    const bool links = HostileTree::noLinks().isEmpty();
    if (!links && localPath.contains(QLatin1String("link")))
        QSKIP(qPrintable(HostileTree::noLinks()));
    const QString dir = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/90")));
    QVERIFY(touch(dir + QStringLiteral("/a.jpg")));
    QVERIFY(touch(dir + QStringLiteral("/90/a.jpg")));
    if (links)
        QVERIFY(QFile::link(dir + QStringLiteral("/a.jpg"), dir + QStringLiteral("/link.jpg")));

    ThumbnailPhoto photo;
    photo.id = QStringLiteral("7");
    photo.name = QStringLiteral("a.jpg");
    photo.localPath = QString(localPath).replace(QLatin1String("%dir"), dir);
    photo.companionFiles = QStringList{dir + QStringLiteral("/90/a.jpg")};
    const DeleteFileResult result = runJob(photo, dir);
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    QCOMPARE(result.photo.id, QStringLiteral("7"));
    for (const char *kept : {"/a.jpg", "/90/a.jpg", "/link.jpg"})
        QVERIFY2(QFileInfo::exists(dir + QLatin1String(kept)) || (!links && QLatin1String(kept) == "/link.jpg"), kept);
}

void TestDeleteFileRunnable::removesMainAndCopies()
{
    const QString dir = m_dir.filePath(QStringLiteral("clean"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/90")));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/1920")));
    for (const char *name : {"/a.jpg", "/90/a.jpg", "/1920/a.jpg"})
        QVERIFY(touch(dir + QLatin1String(name)));
    ThumbnailPhoto photo;
    photo.name = QStringLiteral("a.jpg");
    // Stored as Windows writes it.
    photo.localPath = QString(dir + QStringLiteral("/a.jpg")).replace(QLatin1Char('/'), QLatin1Char('\\'));
    photo.companionFiles = QStringList{QString(), dir + QStringLiteral("/90/a.jpg"), dir + QStringLiteral("/1920/a.jpg")};
    const DeleteFileResult result = runJob(photo, dir);
    QVERIFY(result.success);
    QCOMPARE(result.message, QString());
    QVERIFY(QDir(dir).entryList(QDir::Files).isEmpty());
    QVERIFY(QDir(dir + QStringLiteral("/90")).isEmpty());
    QVERIFY(QDir(dir + QStringLiteral("/1920")).isEmpty());
}

void TestDeleteFileRunnable::copyFailuresAreListed()
{
    const QString dir = m_dir.filePath(QStringLiteral("copies"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/90")));
    QVERIFY(touch(dir + QStringLiteral("/a.jpg")));
    ThumbnailPhoto photo;
    photo.name = QStringLiteral("a.jpg");
    photo.localPath = dir + QStringLiteral("/a.jpg");
    photo.companionFiles = QStringList{dir + QStringLiteral("/90/a.jpg"), QStringLiteral("b.jpg"),
                                       QStringLiteral("a/b/c.jpg"), m_dir.filePath(QStringLiteral("elsewhere/a.jpg"))};
    const DeleteFileResult result = runJob(photo, dir);
    // The main file went, so the photo counts as deleted; each copy that
    // could not go has its line, named by its folder and file name.
    QVERIFY(result.success);
    QCOMPARE(result.message, QStringLiteral("\\90\\a.jpg 文件不存在\n"
                                            "b.jpg 的路径错误\n"
                                            "b.jpg 不是完整的文件路径，未删除\n"
                                            "\\b\\c.jpg 不是完整的文件路径，未删除\n"
                                            "\\elsewhere\\a.jpg 文件不存在"));
    // A copy not there in the order's folder is no file the user must
    // delete by hand; one outside it, where nothing says it is gone, is.
    QCOMPARE(result.leftOnDisk, QStringLiteral("b.jpg 的路径错误\n"
                                               "b.jpg 不是完整的文件路径，未删除\n"
                                               "\\b\\c.jpg 不是完整的文件路径，未删除\n"
                                               "\\elsewhere\\a.jpg 文件不存在"));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/a.jpg")));
}

void TestDeleteFileRunnable::lockedFilesStay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("mainFile");
    for (const QString &kind : LockHolder::kinds()) {
        QTest::newRow(qPrintable(kind + QStringLiteral(", main file"))) << kind << true;
        QTest::newRow(qPrintable(kind + QStringLiteral(", reduced copy"))) << kind << false;
    }
}

void TestDeleteFileRunnable::lockedFilesStay()
{
    QFETCH(QString, kind);
    QFETCH(bool, mainFile);
    QTemporaryDir tree;
    const QString dir = tree.path();
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/90")));
    const QString main = dir + QStringLiteral("/a.jpg");
    const QString copy = dir + QStringLiteral("/90/a.jpg");
    QVERIFY(touch(main));
    QVERIFY(touch(copy));
    ThumbnailPhoto photo;
    photo.name = QStringLiteral("a.jpg");
    photo.localPath = main;
    photo.companionFiles = QStringList{copy};

    // Another program holds one of the files (or merely has it open).
    LockHolder holder;
    QString error;
    QVERIFY2(holder.hold(kind, mainFile ? main : copy, &error), qPrintable(error));
    const DeleteFileResult result = runJob(photo, dir);
    if (!LockHolder::locks(kind)) {
        QVERIFY(result.success);
        QCOMPARE(result.message, QString());
        QVERIFY(!QFileInfo::exists(main));
        QVERIFY(!QFileInfo::exists(copy));
    } else if (mainFile) {
        // A main file that stays ends the job, its copies with it.
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("a.jpg 文件被其他程序占用，未删除"));
        QVERIFY(QFileInfo::exists(main));
        QVERIFY(QFileInfo::exists(copy));
    } else {
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("\\90\\a.jpg 文件被其他程序占用，未删除"));
        QVERIFY(!QFileInfo::exists(main));
        QVERIFY(QFileInfo::exists(copy));
    }
}

void TestDeleteFileRunnable::hostileTrees_data()
{
    HostileTree::addCases();
}

// The stored photo "原片\<name>" of the order folder, with the case planted
// where the service says it lies; asked for as the photo itself, then as
// the reduced copy of a plain photo of the order. While the folder flips,
// the order's own files of the names the outside folder has are deleted
// again and again for a while. On a full volume a delete works as ever.
void TestDeleteFileRunnable::hostileTrees()
{
    QFETCH(int, hostile);
    const QString unplantable = HostileTree::unplantable(HostileTree::Case(hostile));
    if (!unplantable.isEmpty())
        QSKIP(qPrintable(unplantable));
    const QString root = m_dir.filePath(QStringLiteral("hostile-%1").arg(hostile));
    const HostileTree tree(root);
    std::unique_ptr<TinyVolume> volume;
    QString order = root + QStringLiteral("/order");
    if (hostile == HostileTree::FullVolume) {
        volume = std::make_unique<TinyVolume>(256 * 1024);
        if (!volume->isValid())
            QSKIP(TinyVolume::unavailableReason());
        order = volume->filePath(QStringLiteral("order"));
    }
    QVERIFY(QDir().mkpath(order + QStringLiteral("/原片")));
    QString name = QStringLiteral("victim.jpg");
    QString kept; // a file of the order that the path does not name
    QString why;
    switch (HostileTree::Case(hostile)) {
    case HostileTree::LinkAsTarget:
        QVERIFY(tree.linkToVictim(order + QStringLiteral("/原片/victim.jpg")));
        break;
    case HostileTree::DanglingLink:
        QVERIFY(tree.linkToVictim(order + QStringLiteral("/原片/victim.jpg"), true));
        break;
    case HostileTree::LinkedSubFolder:
        QVERIFY(QDir(order).rmdir(QStringLiteral("原片")));
        QVERIFY(tree.linkToOutside(order + QStringLiteral("/原片")));
        break;
    case HostileTree::OrderFolderIsLink:
        QVERIFY(QDir(order).removeRecursively());
        QVERIFY(tree.linkToOutside(order));
        // What the outside folder holds under that name.
        name = QStringLiteral("IMG_0001.jpg");
        break;
    case HostileTree::BackslashName:
        // The service's separators name deep/deeper/victim.jpg, which is not
        // there; the one file whose name holds them is no photo of it.
        kept = order + QStringLiteral("/原片/deep\\deeper\\victim.jpg");
        QVERIFY(TreeFixture::write(kept, "one name"));
        name = QStringLiteral("deep\\deeper\\victim.jpg");
        break;
    case HostileTree::FifoAsTarget:
    case HostileTree::SocketAsTarget:
    case HostileTree::DeviceAsTarget:
        if (!HostileTree::plantSpecial(HostileTree::Case(hostile), order + QStringLiteral("/原片/victim.jpg"), &why))
            QSKIP(qPrintable(why));
        break;
    case HostileTree::FlippingFolder:
    case HostileTree::FullVolume:
        break;
    }
    const QString stored = order + QStringLiteral("\\原片\\") + name;
    const QString plain = order + QStringLiteral("/plain.jpg");
    ThumbnailPhoto photo;
    photo.name = QStringLiteral("a.jpg");
    QString what;

    if (hostile == HostileTree::FlippingFolder) {
        // The names the outside folder has, as the order's own files: read
        // through the link, each would name an outside file.
        const QStringList own{QStringLiteral("victim.jpg"), QStringLiteral("合同.pdf"),
                              QStringLiteral("原片/IMG_0001.jpg"), QStringLiteral("all/IMG_0001.jpg")};
        photo.localPath = order + QStringLiteral("\\原片\\victim.jpg");
        for (int i = 1; i < own.size(); ++i)
            photo.companionFiles << order + QStringLiteral("/原片/") + own.at(i);
        int flips = 0;
        int deleted = 0;
        QElapsedTimer clock;
        clock.start();
        for (int run = 0; run < 200 && clock.elapsed() < 1500; ++run) {
            for (const QString &file : own)
                QVERIFY(TreeFixture::write(order + QStringLiteral("/原片/") + file, "own"));
            DeleteFileResult result;
            {
                FolderFlipper flipper(order + QStringLiteral("/原片"), tree.outside());
                result = runJob(photo, order);
                flips += flipper.flips();
            }
            deleted += result.success ? 1 : 0;
            QVERIFY2(tree.untouched(&what), qPrintable(what + QStringLiteral(" after: ") + result.message));
            // Every file is gone or has its line; a photo refused as a
            // whole keeps its companions and says so in its one line.
            const bool refusedWhole = !result.success && !result.message.contains(QLatin1Char('\n'))
                                      && result.message.startsWith(photo.name + QLatin1Char(' '));
            for (int i = 1; i < own.size() && !refusedWhole; ++i) {
                if (QFileInfo::exists(order + QStringLiteral("/原片/") + own.at(i)))
                    QVERIFY2(result.message.contains(QFileInfo(own.at(i)).fileName()), qPrintable(result.message));
            }
        }
        QVERIFY(flips > 0);
        QVERIFY(deleted > 0);
        QVERIFY(!QFileInfo::exists(order + QStringLiteral("/原片.parked")));
        return;
    }

    if (hostile == HostileTree::FullVolume) {
        QVERIFY(TreeFixture::write(order + QStringLiteral("/原片/victim.jpg"), "an older copy"));
        QVERIFY(TreeFixture::write(plain, "plain"));
        QVERIFY(volume->fill(0));
        photo.localPath = plain;
        photo.companionFiles = QStringList{stored};
        const DeleteFileResult result = runJob(photo, order);
        QVERIFY(result.success);
        QCOMPARE(result.message, QString());
        QCOMPARE(TreeFixture::below(order, QDir::Files | QDir::Hidden | QDir::System), QStringList());
        QVERIFY2(tree.untouched(&what), qPrintable(what));
        return;
    }

    // A job that opened the pipe would block there until this lets it go.
    const FifoReleaser releaser(hostile == HostileTree::FifoAsTarget
                                    ? QStringList{order + QStringLiteral("/原片/victim.jpg")}
                                    : QStringList());
    photo.localPath = stored;
    const DeleteFileResult alone = runJob(photo, order);
    QVERIFY(!alone.success);
    QVERIFY2(alone.message.startsWith(QStringLiteral("a.jpg ")) && alone.message.size() > 6, qPrintable(alone.message));
    QVERIFY2(tree.untouched(&what), qPrintable(what));

    // As a reduced copy: its own line, whatever became of the photo.
    const bool orderUsable = hostile != HostileTree::OrderFolderIsLink;
    if (orderUsable)
        QVERIFY(TreeFixture::write(plain, "plain"));
    photo.localPath = orderUsable ? plain : root + QStringLiteral("/outside/合同.pdf");
    photo.companionFiles = QStringList{stored};
    const DeleteFileResult withCopy = runJob(photo, order);
    QCOMPARE(withCopy.success, orderUsable);
    const QStringList lines = withCopy.message.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), orderUsable ? 1 : 2);
    const QString storedName = QFileInfo(PathUtil::toFs(stored)).fileName();
    QVERIFY2(lines.last().startsWith(QLatin1Char('\\')) && lines.last().contains(storedName), qPrintable(withCopy.message));
    QVERIFY2(tree.untouched(&what), qPrintable(what));
    if (orderUsable)
        QVERIFY(!QFileInfo::exists(plain));
    if (!kept.isEmpty())
        QCOMPARE(TreeFixture::read(kept), QByteArray("one name"));
    QVERIFY(!releaser.released());
    if (HostileTree::isSpecialTarget(HostileTree::Case(hostile))) {
        QCOMPARE(alone.message, QStringLiteral("a.jpg 不是普通文件，未删除"));
        QVERIFY(HostileTree::isSpecialAt(order + QStringLiteral("/原片/victim.jpg")));
    }
}

// A delete the file system refuses says so in the user's words.
// On Windows the file itself is read-only: DeleteFileW refuses it with
// ERROR_ACCESS_DENIED, as it refuses a file being deleted, and that refusal
// is a permission the user lacks, not a file going.
void TestDeleteFileRunnable::refusedByTheFileSystem()
{
    // Root deletes in any folder: this thread gives that up meanwhile.
    const ModesObeyed modes;
    if (!modes.isActive())
        QSKIP("root ignores a folder's mode bits and may not give that up here");
    const QString order = m_dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(order + QStringLiteral("/原片")));
    QVERIFY(touch(order + QStringLiteral("/原片/a.jpg")));
    QVERIFY(touch(order + QStringLiteral("/90.jpg")));
#ifdef Q_OS_WIN
    const QString locked = order + QStringLiteral("/原片/a.jpg");
    const QFileDevice::Permissions open = QFile::permissions(locked);
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
#else
    const QString locked = order + QStringLiteral("/原片");
    const QFileDevice::Permissions open = QFile::permissions(locked);
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
#endif
    ThumbnailPhoto photo;
    photo.name = QStringLiteral("a.jpg");
    photo.localPath = order + QStringLiteral("/原片/a.jpg");
    photo.companionFiles = QStringList{order + QStringLiteral("/原片/a.jpg")};
    const DeleteFileResult result = runJob(photo, order);
    QVERIFY(QFile::setPermissions(locked, open));
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("a.jpg删除失败:没有删除权限\n\\原片\\a.jpg 删除失败 没有删除权限"));
    QVERIFY(QFileInfo::exists(order + QStringLiteral("/原片/a.jpg")));
}


void TestDeleteFileRunnable::pathPastTheLimitIsNotMissing()
{
#ifndef Q_OS_UNIX
    QSKIP("a file past the path limit is made with calls relative to the folder above, POSIX ones");
#endif
    // A file deeper than a path may be looked up by: every look at its
    // path fails, yet it is there and stays.
    const QString dir = m_dir.filePath(QStringLiteral("deep"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = TreeFixture::writeDeep(dir, 5000, QStringLiteral("a.jpg"), "x");
    QVERIFY(!path.isEmpty());
    QVERIFY(PathUtil::passesPathLimit(path));

    ThumbnailPhoto photo;
    photo.id = QStringLiteral("7");
    photo.name = QStringLiteral("a.jpg");
    photo.localPath = path;
    const DeleteFileResult result = runJob(photo, dir);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("a.jpg 的路径过长（超出系统限制），无法删除"));
    QVERIFY(TreeFixture::deepFileExists(dir, path));
}

void TestDeleteFileRunnable::goneOnlyWhereAFolderSaysSo_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QString>("message");
    const QString unreachable = QStringLiteral("a.jpg 无法访问（") + HeldFolder::shareGoneText() + QStringLiteral("），未删除");
    QTest::newRow("deleted") << "there" << true << "";
    QTest::newRow("not in its folder") << "no file" << true << "a.jpg 文件不存在";
    QTest::newRow("its sub-folder not there") << "no sub-folder" << true << "a.jpg 文件不存在";
    QTest::newRow("the order folder not there") << "no order folder" << true << "a.jpg 文件不存在";
    QTest::newRow("the root not there") << "no root" << false << unreachable;
    QTest::newRow("another volume at the root") << "root replaced" << false << unreachable;
    // The order's own folder opens and says that a link stands there: the
    // drive it leads to is not plugged in, and may still hold the photo.
    QTest::newRow("its sub-folder a link to a drive gone") << "sub-folder on a drive gone" << false << unreachable;
    // The studio's folder is a drive's root ("E:\\"), whose name ends in
    // its separator.
    QTest::newRow("a drive's root: deleted") << "drive: there" << true << "";
    QTest::newRow("a drive's root: its sub-folder not there") << "drive: no sub-folder" << true << "a.jpg 文件不存在";
    QTest::newRow("a drive's root: the order folder not there") << "drive: no order folder" << true
                                                                << "a.jpg 文件不存在";
}

// Whether a photo is gone (the service may be told) or could not be
// reached: a file not found is gone only when a folder above it, on the
// share the delete took, could be read and says so.
void TestDeleteFileRunnable::goneOnlyWhereAFolderSaysSo()
{
    QFETCH(QString, scene);
    QFETCH(bool, gone);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("导片"));
    if (scene.startsWith(QLatin1String("drive: "))) {
        scene.remove(0, 7);
        root = testDrive();
        if (root.isEmpty())
            QSKIP(noTestDrive());
    }
    const QString order = root + (root.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QStringLiteral("A100-1");
    const auto clean = qScopeGuard([&order] { QDir(order).removeRecursively(); });
    QVERIFY(QDir().mkpath(order + QStringLiteral("/原片")));
    const QString path = order + QStringLiteral("/原片/a.jpg");
    QVERIFY(touch(path));
    std::unique_ptr<TinyVolume> volume;
    if (scene == QLatin1String("root replaced")) {
        volume = std::make_unique<TinyVolume>(64 * 1024);
        if (!volume->isValid())
            QSKIP(TinyVolume::unavailableReason());
    }
    auto taken = std::make_shared<ShareRoot>(root);
    QVERIFY(!taken->isLost());
    if (scene == QLatin1String("no file"))
        QVERIFY(QFile::remove(path));
    else if (scene == QLatin1String("no sub-folder"))
        QVERIFY(QDir(order + QStringLiteral("/原片")).removeRecursively());
    else if (scene == QLatin1String("no order folder"))
        QVERIFY(QDir(order).removeRecursively());
    else if (scene == QLatin1String("no root"))
        QVERIFY(QDir(root).removeRecursively());
    else if (scene == QLatin1String("root replaced"))
        QVERIFY(QDir(root).removeRecursively() && QFile::link(volume->path(), root));
    else if (scene == QLatin1String("sub-folder on a drive gone") && !HostileTree::noLinks().isEmpty())
        QSKIP(qPrintable(HostileTree::noLinks()));
    else if (scene == QLatin1String("sub-folder on a drive gone"))
        QVERIFY(QDir(order + QStringLiteral("/原片")).removeRecursively()
                && QFile::link(dir.filePath(QStringLiteral("移动硬盘/原片")), order + QStringLiteral("/原片")));

    ThumbnailPhoto photo;
    photo.id = QStringLiteral("1");
    photo.name = QStringLiteral("a.jpg");
    photo.localPath = path;
    const DeleteFileResult result = runJob(photo, order, taken);
    QCOMPARE(result.gone, gone);
    QCOMPARE(result.message, message);
    QCOMPARE(result.success, scene == QLatin1String("there"));
    QVERIFY(!QFileInfo::exists(path));
}

void TestDeleteFileRunnable::anotherDeleterFirst_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<bool>("beforeTheLook");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("the file, at its removal") << QStringList{"a.jpg"} << false << true << "a.jpg 文件不存在";
    QTest::newRow("the file and its copies, at their removal")
        << QStringList{"a.jpg", "90/a.jpg", "1920/a.jpg"} << false << false
        << "a.jpg 文件不存在\n\\90\\a.jpg 文件不存在\n\\1920\\a.jpg 文件不存在";
    QTest::newRow("a copy, at its removal") << QStringList{"90/a.jpg"} << false << true << "\\90\\a.jpg 文件不存在";
    QTest::newRow("the file and its copies, before the look")
        << QStringList{"a.jpg", "90/a.jpg", "1920/a.jpg"} << true << false << "a.jpg 文件不存在";
    QTest::newRow("a copy, before the look") << QStringList{"1920/a.jpg"} << true << true << "\\1920\\a.jpg 文件不存在";
}

// Another deleter (a second workstation, batch delete, a closed view's
// jobs) takes some of a photo's files first, between the job's look and its
// removal or before the look. The photo is gone: the service may be told,
// and nothing is left for the user to delete by hand.
void TestDeleteFileRunnable::anotherDeleterFirst()
{
    QFETCH(QStringList, taken);
    QFETCH(bool, beforeTheLook);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QTemporaryDir tree;
    const QString order = tree.path();
    const QStringList files{QStringLiteral("a.jpg"), QStringLiteral("90/a.jpg"), QStringLiteral("1920/a.jpg")};
    for (const QString &name : files)
        QVERIFY(TreeFixture::write(order + QLatin1Char('/') + name, "x"));
    ThumbnailPhoto photo;
    photo.id = QStringLiteral("1");
    photo.name = QStringLiteral("a.jpg");
    photo.localPath = order + QStringLiteral("/a.jpg");
    photo.companionFiles = QStringList{order + QStringLiteral("/90/a.jpg"), order + QStringLiteral("/1920/a.jpg")};
    if (beforeTheLook) {
        for (const QString &name : taken)
            QVERIFY(QFile::remove(order + QLatin1Char('/') + name));
    }
    QStringList raced;
    HeldFolder::setRemoveHook([&](const QString &path) {
        const QString name = QDir(order).relativeFilePath(path);
        if (beforeTheLook || !taken.contains(name))
            return;
        raced << name;
        QFile::remove(path);
    });
    const auto unhook = qScopeGuard([] { HeldFolder::setRemoveHook(nullptr); });
    const DeleteFileResult result = runJob(photo, order);
    QCOMPARE(raced, beforeTheLook ? QStringList() : taken);
    QVERIFY(result.gone);
    QCOMPARE(result.success, success);
    QCOMPARE(result.message, message);
    QCOMPARE(result.leftOnDisk, QString());
    for (const QString &name : files)
        QVERIFY2(!QFileInfo::exists(order + QLatin1Char('/') + name), qPrintable(name));
}

// Two jobs for each of twenty photos, as two deleters of the same order
// make them, held so that both have looked at each file before either
// removes it: every removal but one of each file finds the file gone.
// Every photo is gone, and no job has anything left for the user.
void TestDeleteFileRunnable::twoDeletersOnTheSameFiles()
{
    QTemporaryDir tree;
    const QString order = tree.path();
    QList<ThumbnailPhoto> photos;
    for (int i = 0; i < 20; ++i) {
        ThumbnailPhoto photo;
        photo.id = QString::number(i + 1);
        photo.name = QStringLiteral("IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        photo.localPath = order + QStringLiteral("/原片/") + photo.name;
        photo.companionFiles = QStringList{order + QStringLiteral("/90/") + photo.name};
        QVERIFY(TreeFixture::write(photo.localPath, "x"));
        QVERIFY(TreeFixture::write(photo.companionFiles.first(), "x"));
        photos << photo;
    }
    MeetGate meet(2, std::chrono::seconds(5));
    HeldFolder::setRemoveHook(meet.hook());
    const auto unhook = qScopeGuard([] { HeldFolder::setRemoveHook(nullptr); });
    std::mutex lock;
    QList<DeleteFileResult> results;
    const DeleteFileRunnable::Report report = [&lock, &results](const DeleteFileResult &result) {
        std::lock_guard<std::mutex> guard(lock);
        results << result;
    };
    // A thread of its own for each job: the deleters of one photo meet,
    // and every start and end is one the thread checker sees.
    std::vector<std::thread> deleters;
    for (const ThumbnailPhoto &photo : qAsConst(photos)) {
        for (int deleter = 0; deleter < 2; ++deleter) {
            deleters.emplace_back([photo, order, report]() {
                DeleteFileRunnable job(photo, order, nullptr, report);
                job.run();
            });
        }
    }
    for (std::thread &deleter : deleters)
        deleter.join();

    QCOMPARE(results.size(), 40);
    for (const DeleteFileResult &result : qAsConst(results)) {
        QVERIFY2(result.gone, qPrintable(result.photo.name + QLatin1Char(' ') + result.message));
        QVERIFY2(result.leftOnDisk.isEmpty(), qPrintable(result.photo.name + QLatin1Char(' ') + result.leftOnDisk));
    }
    // Both deleters reached every removal: the races were run.
    const QHash<QString, int> came = meet.all();
    QCOMPARE(came.size(), 40);
    for (auto it = came.begin(); it != came.end(); ++it)
        QVERIFY2(it.value() == 2, qPrintable(it.key()));
    QCOMPARE(TreeFixture::below(order), QStringList());
}

TINYVOLUME_TEST_MAIN(TestDeleteFileRunnable)
#include "tst_deletefilerunnable.moc"
