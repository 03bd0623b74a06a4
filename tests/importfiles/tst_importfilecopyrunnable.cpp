// The copy job of the import window: every failure text in the order the
// job checks, a cancel at each point where the job looks at its flag, an
// existing target that survives every failed or cancelled copy, hostile
// trees under the order's folder, and sources that are no regular file.

#include <unistd.h>

#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "base/fileops.h"
#include "importfiles/jobs/importfilecopyrunnable.h"
#include "tests/support/hostiletree.h"
#include "tests/support/sourcechange.h"
#include "tests/support/tinyvolume.h"
#include "tests/support/treefixture.h"

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // Counts as success only when the open works and every byte is written, so a short write fails
    // the QVERIFY around it instead of leaving a partial fixture behind.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as the marker "<missing>" rather than as
    // empty bytes, so a comparison with empty or expected content cannot pass by accident.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Everything in the folder, hidden files included: a temporary file left
// behind shows here.
QStringList entries(const QString &folder)
{
    // The list is sorted by name so it can be compared with a literal list. NoDotAndDotDot leaves
    // out "." and "..", so an emptied folder compares equal to an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds the record the job receives. completeBaseName keeps every dot but the last: "a.b.jpg"
// gives baseName "a.b" and suffix "jpg".
ImportFile fileFor(const QString &source, const QString &targetDir)
{
    const QFileInfo info(source);
    ImportFile file;
    file.sourcePath = source;
    file.baseName = info.completeBaseName();
    file.suffix = info.suffix();
    file.targetDir = targetDir;
    // The order folder is the parent of the target folder: for ".../order/原片" it is ".../order".
    file.orderFolder = QFileInfo(targetDir).path();
    // Fixed values set only so that failures() can check that the job hands them back unchanged.
    file.fileIndex = 3;
    file.orderRow = 1;
    file.orderPhotoId = QStringLiteral("301");
    file.pickGeneration = 7;
    return file;
}

// What runJob made of the job's reports. finished and cancelled are never both true, and both stay
// false when the job reported zero times or more than once.
struct Outcome
{
    bool finished = false;
    bool cancelled = false;
    ImportFile file;
};

// Runs a job made of these on this thread and takes what it reports.
Outcome runJob(const ImportFile &file, ImportFileCopyRunnable::CancelFlag cancel,
               ImportFileCopyRunnable::ClaimFlag claim = nullptr)
{
    // Every report is collected, so a job that reports twice or not at all is seen as neither
    // finished nor cancelled.
    QList<QPair<ImportFile, bool>> reports;
    // The callback is the only output these tests read; the record it receives is the job's
    // result.
    ImportFileCopyRunnable job(file, std::move(cancel), std::move(claim), nullptr, nullptr,
                               [&reports](const ImportFile &done, bool cancelled) { reports.append({done, cancelled}); });
    // run() is called directly on this thread, so every report has already arrived when it
    // returns. No thread pool or event loop is involved.
    job.run();
    Outcome outcome;
    outcome.finished = reports.size() == 1 && !reports.first().second;
    outcome.cancelled = reports.size() == 1 && reports.first().second;
    // outcome.file stays default-built unless there was exactly one report.
    if (reports.size() == 1)
        outcome.file = reports.first().first;
    return outcome;
}

} // namespace

// Each slot sets up its own folder under m_dir, runs jobs synchronously through runJob, and checks
// both the reported record and what is left on disk. Rows that set the static checkpoint hook rely
// on cleanup() to clear it.
class TestImportFileCopyRunnable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void failures_data();
    void failures();
    void unreadableSource();
    void cancelAtEachPoint_data();
    void cancelAtEachPoint();
    void copiesAndReplaces();
    void droppedJobNeverRuns();
    void hostileTrees_data();
    void hostileTrees();
    void sourceNotRegular_data();
    void sourceNotRegular();
    void folderFailures_data();
    void folderFailures();
    void sourceWithoutSuffix();
    void changedNameNeverReplacesAnotherPhoto_data();
    void changedNameNeverReplacesAnotherPhoto();
    void sourceChangesWhileCopied_data();
    void sourceChangesWhileCopied();

private:
    // Shared by every test function. Each function and row works in its own subfolder, named after
    // the row or case, so the leftovers of one row cannot change another.
    QTemporaryDir m_dir;
};

void TestImportFileCopyRunnable::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestImportFileCopyRunnable::cleanup()
{
    // The checkpoint hook is static and shared by every job. Clearing it after each test keeps a
    // hook that captured the locals of a finished test from being called by the next one.
    ImportFileCopyRunnable::setCheckpointHook(nullptr);
}

// Each row sets up one fault; the target folder starts with "old.jpg"
// holding "old" wherever a target is expected. In the texts "%source" is
// the picked file, "%target" the copy's target and "%dir" its folder.
void TestImportFileCopyRunnable::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // Rows follow the order in which the job checks: source, then target, then the copy itself.
    QTest::newRow("source missing") << "missing" << "原文件不存在: %source";
    QTest::newRow("source is a folder") << "folder" << "路径不是文件: %source";
    QTest::newRow("source empty") << "empty" << "文件大小为0KB，无法导入: %source";
    QTest::newRow("target is a folder") << "target folder" << "目标已存在且不是普通文件，未覆盖: %target";
    QTest::newRow("target folder missing") << "no target dir" << "拷贝失败: %target (目录不存在: %dir)";
    // Not "missing": the system's own cause.
    QTest::newRow("target folder's name too long") << "long dir" << "拷贝失败: %target (路径或文件名过长: %dir)";
    QTest::newRow("source grew after its size was read") << "grows" << "拷贝失败: %source (拷贝时原文件的大小已改变)";
    QTest::newRow("source emptied after its size was read") << "emptied" << "拷贝失败: %source (拷贝时原文件已被清空)";
}

void TestImportFileCopyRunnable::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    // Each row gets its own root named after its data tag, so the folders created by one row never
    // meet another's.
    const QString root = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QString sourceDir = root + QStringLiteral("/card");
    const QString originals = root + QStringLiteral("/order/原片");
    QString targetDir = originals;
    QVERIFY(QDir().mkpath(sourceDir));
    QVERIFY(QDir().mkpath(targetDir));
    const QString source = sourceDir + QStringLiteral("/old.jpg");
    const QString old = originals + QStringLiteral("/old.jpg");
    // The existing target. The source is also named old.jpg, so its copy would land exactly on
    // this file.
    QVERIFY(writeFile(old, "old"));

    // "grows" and "emptied" start as an ordinary 64 KiB source; the hook below changes them only
    // after the job has read the size.
    if (fault == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(source));
    else if (fault == QLatin1String("empty"))
        QVERIFY(writeFile(source, QByteArray()));
    else if (fault != QLatin1String("missing"))
        QVERIFY(writeFile(source, QByteArray(64 * 1024, 'n')));
    // A folder of the same name now stands where the target file would go.
    if (fault == QLatin1String("target folder")) {
        QVERIFY(QFile::remove(old));
        QVERIFY(QDir().mkpath(old));
    }
    if (fault == QLatin1String("no target dir"))
        targetDir = root + QStringLiteral("/order/原始档");
    if (fault == QLatin1String("long dir"))
        targetDir = root + QStringLiteral("/order/") + QString(100, QChar(0x957F)); // 300 bytes
    // The hook fires at SourceChecked, after the job has taken the source's size, so the change
    // lands between that check and the copy.
    ImportFileCopyRunnable::setCheckpointHook([&](ImportFileCopyRunnable::Checkpoint point, const ImportFile &, const std::atomic_bool &) {
        if (point != ImportFileCopyRunnable::SourceChecked)
            return;
        QFile file(source);
        // Appending "more" makes the source 64 KiB + 4 bytes, larger than the size the job read.
        if (fault == QLatin1String("grows") && file.open(QIODevice::Append))
            file.write("more");
        if (fault == QLatin1String("emptied"))
            file.resize(0);
    });

    // No cancel flag is passed, and a failure must still be reported as finished, not as
    // cancelled.
    const Outcome outcome = runJob(fileFor(source, targetDir), nullptr);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.cancelled);
    QCOMPARE(outcome.file.status, int(Failed));
    // The expected text is the row's template with its placeholders filled in. The target is
    // always targetDir plus "/old.jpg" because the source is named old.jpg.
    QCOMPARE(outcome.file.message, QString(message)
                                       .replace(QLatin1String("%source"), source)
                                       .replace(QLatin1String("%target"), targetDir + QStringLiteral("/old.jpg"))
                                       .replace(QLatin1String("%dir"), targetDir));
    // The record comes back as it went, but for its outcome.
    QCOMPARE(outcome.file.fileIndex, 3);
    QCOMPARE(outcome.file.orderPhotoId, QStringLiteral("301"));
    QCOMPARE(outcome.file.pickGeneration, 7);
    // Whatever failed, the old target is untouched and nothing else is left.
    if (fault == QLatin1String("target folder"))
        QVERIFY(QFileInfo(old).isDir());
    else
        QCOMPARE(readFile(old), QByteArray("old"));
    // Under the order folder only 原片 remains: neither the missing folder nor the long-named one
    // was created, and no temporary file is left.
    QCOMPARE(entries(root + QStringLiteral("/order")), QStringList{QStringLiteral("原片")});
    QCOMPARE(entries(originals), QStringList{QStringLiteral("old.jpg")});
}

void TestImportFileCopyRunnable::unreadableSource()
{
    // Root reads every file: this thread gives that up meanwhile.
    const ModesObeyed modes;
    // The object is kept for the whole test. The test runs only while it is active, because a
    // process that ignores mode bits could read the file anyway.
    if (!modes.isActive())
        QSKIP("root ignores a file's mode bits and may not give that up here");
    const QString root = m_dir.filePath(QStringLiteral("unreadable"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/out")));
    const QString source = root + QStringLiteral("/a.jpg");
    QVERIFY(writeFile(source, "photo"));
    // Only the owner's write bit stays set, so the file cannot be read.
    QVERIFY(QFile::setPermissions(source, QFileDevice::WriteOwner));
    const Outcome outcome = runJob(fileFor(source, root + QStringLiteral("/out")), nullptr);
    // Refused before the copy, or at its open (root without its override
    // passes the look at the mode and is refused at the open).
    QCOMPARE(outcome.file.status, int(Failed));
    // Either refusal is accepted. Which one appears depends on whether the job's own check or the
    // open refuses the file.
    QVERIFY2(outcome.file.message == QStringLiteral("原文件无法读取: ") + source
                 || outcome.file.message == QStringLiteral("拷贝失败: %1 (源文件没有权限)").arg(source),
             qPrintable(outcome.file.message));
    // Whichever way it is refused, nothing may appear in the target folder.
    QVERIFY(entries(root + QStringLiteral("/out")).isEmpty());
}

void TestImportFileCopyRunnable::cancelAtEachPoint_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<bool>("copied");
    // One row for each Checkpoint. Only a cancel that comes after Renamed leaves the new copy in
    // place.
    QTest::newRow("before start") << int(ImportFileCopyRunnable::BeforeStart) << false;
    QTest::newRow("source checked") << int(ImportFileCopyRunnable::SourceChecked) << false;
    QTest::newRow("target checked") << int(ImportFileCopyRunnable::TargetChecked) << false;
    QTest::newRow("copy written, not renamed") << int(ImportFileCopyRunnable::CopyWritten) << false;
    QTest::newRow("renamed") << int(ImportFileCopyRunnable::Renamed) << true;
}

void TestImportFileCopyRunnable::cancelAtEachPoint()
{
    QFETCH(int, point);
    QFETCH(bool, copied);
    const QString root = m_dir.filePath(QStringLiteral("cancel-%1").arg(point));
    const QString targetDir = root + QStringLiteral("/原始档");
    QVERIFY(QDir().mkpath(targetDir));
    const QString source = root + QStringLiteral("/IMG_1.CR2");
    // A source of more than 6 MiB, with an odd 11-byte tail, copied over an existing "old" target.
    const QByteArray data(6 * 1024 * 1024 + 11, 'r');
    QVERIFY(writeFile(source, data));
    QVERIFY(writeFile(targetDir + QStringLiteral("/IMG_1.CR2"), "old"));

    // The job reads this flag. The hook sets it only at the row's point, so the job sees a cancel
    // from that point on and never before it.
    auto cancel = std::make_shared<std::atomic_bool>(false);
    ImportFileCopyRunnable::setCheckpointHook([&](ImportFileCopyRunnable::Checkpoint at, const ImportFile &, const std::atomic_bool &) {
        // The Checkpoint is compared with the int row value, so the hook fires only at the
        // matching point.
        if (at == point)
            cancel->store(true);
    });
    const Outcome outcome = runJob(fileFor(source, targetDir), cancel);
    if (copied) {
        // The copy already replaced the target: it stands, and says so.
        QVERIFY(outcome.finished);
        // Once the target has been replaced, a later cancel does not change the report: it stays a
        // success.
        QCOMPARE(outcome.file.status, int(Succeeded));
        QCOMPARE(outcome.file.message, QStringLiteral("拷贝成功"));
        QCOMPARE(readFile(targetDir + QStringLiteral("/IMG_1.CR2")), data);
    } else {
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.finished);
        QCOMPARE(outcome.file.message, QStringLiteral("任务已取消"));
        // A cancel at any earlier point leaves the old target bytes in place.
        QCOMPARE(readFile(targetDir + QStringLiteral("/IMG_1.CR2")), QByteArray("old"));
    }
    // In both branches the folder holds only the target: no temporary file survives a cancel.
    QCOMPARE(entries(targetDir), QStringList{QStringLiteral("IMG_1.CR2")});
}

void TestImportFileCopyRunnable::copiesAndReplaces()
{
    const QString root = m_dir.filePath(QStringLiteral("copies"));
    const QString targetDir = root + QStringLiteral("/原片");
    QVERIFY(QDir().mkpath(targetDir));
    // Several dots: the whole name is kept.
    const QString source = root + QStringLiteral("/a.b.jpg");
    const QByteArray data(9 * 1024 * 1024 + 5, 'j');
    QVERIFY(writeFile(source, data));
    QVERIFY(writeFile(targetDir + QStringLiteral("/a.b.jpg"), "old"));
    const ImportFile file = fileFor(source, targetDir);
    // The several dots of "a.b.jpg" stay in the base name.
    QCOMPARE(file.baseName, QStringLiteral("a.b"));

    // The second round copies over a target that already holds the same data. Both rounds must
    // succeed and leave exactly one file.
    for (int round = 0; round < 2; ++round) {
        const Outcome outcome = runJob(file, nullptr);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.file.status, int(Succeeded));
        QCOMPARE(outcome.file.message, QStringLiteral("拷贝成功"));
        QCOMPARE(readFile(targetDir + QStringLiteral("/a.b.jpg")), data);
        QCOMPARE(entries(targetDir), QStringList{QStringLiteral("a.b.jpg")});
    }

    // A file picked from the order's own folder is its own target.
    QCOMPARE(runJob(fileFor(targetDir + QStringLiteral("/a.b.jpg"), targetDir), nullptr).file.status, int(Succeeded));
    QCOMPARE(readFile(targetDir + QStringLiteral("/a.b.jpg")), data);
}

void TestImportFileCopyRunnable::droppedJobNeverRuns()
{
    const QString root = m_dir.filePath(QStringLiteral("dropped"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/out")));
    QVERIFY(writeFile(root + QStringLiteral("/a.jpg"), "photo"));

    // The claim starts as Queued. drop() succeeds on a queued claim, after which run() neither
    // reports nor writes anything.
    auto claim = std::make_shared<std::atomic_int>(ImportFileCopyRunnable::Queued);
    QVERIFY(ImportFileCopyRunnable::drop(claim));
    const Outcome none = runJob(fileFor(root + QStringLiteral("/a.jpg"), root + QStringLiteral("/out")), nullptr, claim);
    QVERIFY(!none.finished && !none.cancelled);
    QVERIFY(entries(root + QStringLiteral("/out")).isEmpty());

    // Once a job runs, a stop can no longer take it away.
    auto running = std::make_shared<std::atomic_int>(ImportFileCopyRunnable::Queued);
    // Starts as true, so the test fails if the hook never ran.
    bool droppedWhileRunning = true;
    // At BeforeStart the job already holds its claim, so this drop() is expected to return false
    // and the copy goes ahead.
    ImportFileCopyRunnable::setCheckpointHook([&](ImportFileCopyRunnable::Checkpoint at, const ImportFile &, const std::atomic_bool &) {
        if (at == ImportFileCopyRunnable::BeforeStart)
            droppedWhileRunning = ImportFileCopyRunnable::drop(running);
    });
    QVERIFY(runJob(fileFor(root + QStringLiteral("/a.jpg"), root + QStringLiteral("/out")), nullptr, running).finished);
    QVERIFY(!droppedWhileRunning);
    QCOMPARE(readFile(root + QStringLiteral("/out/a.jpg")), QByteArray("photo"));
}

void TestImportFileCopyRunnable::hostileTrees_data()
{
    // HostileTree supplies the rows, one int column "hostile" per case.
    HostileTree::addCases();
}

// The picked "victim.jpg" copied into the order's "原片", with the case
// planted there; run twice, as a second import into the same folder does.
// While the folder flips, the copy runs again and again for a while.
void TestImportFileCopyRunnable::hostileTrees()
{
    QFETCH(int, hostile);
    const QString root = m_dir.filePath(QStringLiteral("hostile-%1").arg(hostile));
    const HostileTree tree(root);
    std::unique_ptr<TinyVolume> volume;
    QString order = root + QStringLiteral("/order");
    // Only the full-volume case works on a small 256 KiB volume. It is skipped where such a volume
    // cannot be made.
    if (hostile == HostileTree::FullVolume) {
        volume = std::make_unique<TinyVolume>(256 * 1024);
        if (!volume->isValid())
            QSKIP(TinyVolume::unavailableReason());
        order = volume->filePath(QStringLiteral("order"));
    }
    const QString originals = order + QStringLiteral("/原片");
    const QString target = originals + QStringLiteral("/victim.jpg");
    QVERIFY(QDir().mkpath(originals));
    QString source = root + QStringLiteral("/card/victim.jpg");
    QByteArray photo("new photo");
    // Expected to be the same for both runs of the case.
    QString message; // what every try fails with
    QString kept; // a file of the order that the copy must not touch
    QByteArray keptData;
    QString why;
    // Each case plants its hazard and sets the failure text that both runs must report word for
    // word.
    switch (HostileTree::Case(hostile)) {
    case HostileTree::LinkAsTarget:
        QVERIFY(tree.linkToVictim(target));
        message = QStringLiteral("目标文件是链接，拒绝写入: ") + target;
        break;
    case HostileTree::DanglingLink:
        QVERIFY(tree.linkToVictim(target, true));
        message = QStringLiteral("目标文件是链接，拒绝写入: ") + target;
        break;
    case HostileTree::LinkedSubFolder:
        // The real 原片 is removed and a link to a folder outside takes its place.
        QVERIFY(QDir(order).rmdir(QStringLiteral("原片")));
        QVERIFY(tree.linkToOutside(originals));
        message = QStringLiteral("目标目录是链接，拒绝写入: ") + originals;
        break;
    case HostileTree::OrderFolderIsLink:
        // The whole order folder becomes a link to a folder outside.
        QVERIFY(QDir(order).removeRecursively());
        QVERIFY(tree.linkToOutside(order));
        message = QStringLiteral("目标目录是链接，拒绝写入: ") + order;
        break;
    case HostileTree::BackslashName:
        // One name on the card; its separators would name a file of the order.
        source = root + QStringLiteral("/card/deep\\deeper\\victim.jpg");
        kept = originals + QStringLiteral("/deep/deeper/victim.jpg");
        keptData = "kept";
        QVERIFY(TreeFixture::write(kept, keptData));
        message = QStringLiteral("文件名含有\"\\\"，无法导入: ") + source;
        break;
    case HostileTree::FifoAsTarget:
    case HostileTree::SocketAsTarget:
    case HostileTree::DeviceAsTarget:
        // Planting a special file may not be possible here; the test then skips with the reason it
        // was given.
        if (!HostileTree::plantSpecial(HostileTree::Case(hostile), target, &why))
            QSKIP(qPrintable(why));
        message = QStringLiteral("目标已存在且不是普通文件，未覆盖: ") + target;
        break;
    case HostileTree::FlippingFolder:
        break;
    case HostileTree::FullVolume:
        // More than the volume has left, an older copy at the target.
        photo = QByteArray(64 * 1024, 'p');
        kept = target;
        keptData = "an older copy";
        QVERIFY(TreeFixture::write(kept, keptData));
        QVERIFY(volume->fill(8 * 1024));
        // The expected cause comes from FileOps::diskFullText, so this test follows whatever text
        // that gives.
        message = QStringLiteral("拷贝失败: ") + target + QStringLiteral(" (") + FileOps::diskFullText()
            + QLatin1Char(')');
        break;
    }
    QVERIFY(TreeFixture::write(source, photo));
    // Every kind of entry, hidden ones included, so a temporary file or a stray link left behind
    // shows up.
    const QDir::Filters everything = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System;
    const ImportFile file = fileFor(source, originals);

    if (hostile == HostileTree::FlippingFolder) {
        // Each run copies into the order's real folder or fails, naming it;
        // none ever writes through the link.
        int copied = 0;
        {
            // The flipper swaps 原片 with the outside folder while the loop runs; it ends with this
            // block.
            FolderFlipper flipper(originals, tree.outside());
            QElapsedTimer clock;
            clock.start();
            // Bounded by 300 runs or 1.5 seconds, whichever comes first.
            for (int run = 0; run < 300 && clock.elapsed() < 1500; ++run) {
                const Outcome outcome = runJob(file, nullptr);
                QVERIFY(outcome.finished);
                if (outcome.file.status == Succeeded)
                    ++copied;
                else
                    QVERIFY2(outcome.file.message.contains(originals), qPrintable(outcome.file.message));
            }
            // Without at least one flip the loop would have tested no race at all.
            QVERIFY(flipper.flips() > 0);
        }
        QString what;
        // The tree outside the order, reached through the link, must be byte for byte as planted.
        QVERIFY2(tree.untouched(&what), qPrintable(what));
        // The real folder back in place, no temporary file anywhere.
        QStringList expected{QStringLiteral("原片")};
        if (copied)
            expected << QStringLiteral("原片/victim.jpg");
        // Checked after the block, once the flipper has put the real folder back: only 原片, plus
        // victim.jpg if any run copied.
        QCOMPARE(TreeFixture::below(order, everything), expected);
        if (copied)
            QCOMPARE(TreeFixture::read(target), photo);
        return;
    }

    // A snapshot of the order's tree; each round must leave it exactly as it was.
    const QStringList before = TreeFixture::below(order, everything);
    // A job that opened the pipe would block there until this lets it go.
    const FifoReleaser releaser(hostile == HostileTree::FifoAsTarget ? QStringList{target} : QStringList());
    // Two rounds, because a second import into the same folder meets the same hazard again.
    for (int round = 0; round < 2; ++round) {
        const Outcome outcome = runJob(file, nullptr);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.file.status, int(Failed));
        QCOMPARE(outcome.file.message, message);
        QString what;
        QVERIFY2(tree.untouched(&what), qPrintable(what));
        // Nothing made or left in the order's folder, no temporary file.
        QCOMPARE(TreeFixture::below(order, everything), before);
    }
    QVERIFY(!releaser.released());
    // The planted pipe, socket or device is still in place: neither replaced nor removed.
    if (HostileTree::isSpecialTarget(HostileTree::Case(hostile)))
        QVERIFY(HostileTree::isSpecialAt(target));
    // Only the backslash and full-volume cases set a kept file; its bytes must be unchanged.
    if (!kept.isEmpty())
        QCOMPARE(TreeFixture::read(kept), keptData);
}

void TestImportFileCopyRunnable::sourceNotRegular_data()
{
    // HostileTree supplies the rows, one int column "source" per kind of special file.
    HostileTree::addSourceCases();
}

// A pipe, socket or device picked as a photo fails, named, without blocking
// and without a byte written: seen by the job's look, or put in the file's
// place after that look, when the copy itself opens it.
void TestImportFileCopyRunnable::sourceNotRegular()
{
    QFETCH(int, source);
    const auto kind = HostileTree::Source(source);
    const QString root = m_dir.filePath(QStringLiteral("source-%1").arg(source));
    const QString originals = root + QStringLiteral("/order/原片");
    QVERIFY(QDir().mkpath(originals));
    const QString older = originals + QStringLiteral("/IMG_1.jpg");
    QVERIFY(writeFile(older, "older"));
    const QString picked = root + QStringLiteral("/card/IMG_1.jpg");
    QString why;
    // Planting may not be possible here; the test then skips with the given reason.
    if (!HostileTree::plantSource(kind, picked, &why))
        QSKIP(qPrintable(why));
    const FifoReleaser releaser(kind == HostileTree::FifoSource ? QStringList{picked} : QStringList());
    const ImportFile file = fileFor(picked, originals);

    // First run: the special file is there from the start, so the job's own check names it.
    Outcome outcome = runJob(file, nullptr);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.file.status, int(Failed));
    QCOMPARE(outcome.file.message, QStringLiteral("原文件不是普通文件（管道、设备或套接字）: ") + picked);

    // A regular file takes its place so that the job's check passes. The hook then puts the
    // special file back right after SourceChecked.
    QVERIFY(QFile::remove(picked));
    QVERIFY(writeFile(picked, "a photo"));
    bool swapped = false;
    ImportFileCopyRunnable::setCheckpointHook([&](ImportFileCopyRunnable::Checkpoint point, const ImportFile &, const std::atomic_bool &) {
        if (point == ImportFileCopyRunnable::SourceChecked)
            swapped = QFile::remove(picked) && HostileTree::plantSource(kind, picked);
    });
    outcome = runJob(file, nullptr);
    // Confirms the swap really took place, so the second message comes from the copy's open and
    // not from the check.
    QVERIFY(swapped);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.file.status, int(Failed));
    // A different text than the first run: this time the copy's open is what caught the special
    // file.
    QCOMPARE(outcome.file.message, QStringLiteral("拷贝失败: ") + picked + QStringLiteral(" (源文件不是普通文件)"));

    QVERIFY(!releaser.released());
    QVERIFY(HostileTree::isSpecialAt(picked));
    // Neither failure touched the older file at the target or added anything beside it.
    QCOMPARE(readFile(older), QByteArray("older"));
    QCOMPARE(entries(originals), QStringList{QStringLiteral("IMG_1.jpg")});
}

// The folders a pick makes: a failure names the folder and the system's
// cause, never a guess.
void TestImportFileCopyRunnable::folderFailures_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("cause");
    // Each row's sub is the first folder of the path to be made. The first row uses the 300-byte
    // name from the 100 copies of U+957F.
    QTest::newRow("name too long") << QString(100, QChar(0x957F)) << "路径或文件名过长: ";
    QTest::newRow("a file in the way") << "file" << "路径中的同名文件不是目录: ";
    QTest::newRow("a link in the way") << "link" << "目标目录是链接，拒绝写入: ";
}

void TestImportFileCopyRunnable::folderFailures()
{
    QFETCH(QString, sub);
    QFETCH(QString, cause);
    const QString root = m_dir.filePath(QStringLiteral("folders-") + QString::fromLatin1(QTest::currentDataTag()));
    const QString order = root + QStringLiteral("/order");
    QVERIFY(QDir().mkpath(order));
    // The order folder gets a regular "file" and a "link" pointing back to root, as the rows need.
    QVERIFY(writeFile(order + QStringLiteral("/file"), "a file"));
    QVERIFY(HostileTree::link(root, order + QStringLiteral("/link")));
    const QString dir = order + QLatin1Char('/') + sub + QStringLiteral("/原片");
    QString error;
    // ensureDirectory is called directly, with the order folder as its base. It must return false
    // and fill in the error.
    QVERIFY(!ImportFileCopyRunnable::ensureDirectory(dir, order, &error));
    // The error must give the cause and name the first failing folder, order/sub, not the whole
    // path down to 原片.
    QVERIFY2(error.contains(cause + order + QLatin1Char('/') + sub), qPrintable(error));
    // None of these causes may be reported with the text that says the folder is missing.
    QVERIFY2(!error.contains(QStringLiteral("不存在")), qPrintable(error));
    // No folder was made under order, and nothing appeared beside it through the link.
    QCOMPARE(entries(order), (QStringList{QStringLiteral("file"), QStringLiteral("link")}));
    QCOMPARE(entries(root), (QStringList{QStringLiteral("order")}));
}

// A picked file without a suffix keeps its name: no trailing dot.
void TestImportFileCopyRunnable::sourceWithoutSuffix()
{
    const QString root = m_dir.filePath(QStringLiteral("no-suffix"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/order/原始档")));
    QVERIFY(TreeFixture::write(root + QStringLiteral("/card/IMG_0001"), "raw"));
    ImportOrder order;
    order.importPath = root + QStringLiteral("/order");
    // Built through ImportRecords::fileFromPath, the way the import builds it, rather than through
    // fileFor. The copy is expected to land in 原始档, as checked below.
    const ImportFile file = ImportRecords::fileFromPath(root + QStringLiteral("/card/IMG_0001"), order, 0, Originals);
    QCOMPARE(file.fileName(), QStringLiteral("IMG_0001"));
    // Run twice: the second run replaces the first copy and must still leave a single "IMG_0001".
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(runJob(file, nullptr).file.status, int(Succeeded));
        QCOMPARE(entries(root + QStringLiteral("/order/原始档")), QStringList{QStringLiteral("IMG_0001")});
    }
    QCOMPARE(readFile(root + QStringLiteral("/order/原始档/IMG_0001")), QByteArray("raw"));
}

void TestImportFileCopyRunnable::changedNameNeverReplacesAnotherPhoto_data()
{
    QTest::addColumn<bool>("importedFirst"); // t.jpg copied by a job of the same import
    QTest::addColumn<QByteArray>("existing"); // t.jpg in the target before, empty for none
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QByteArray>("pickedBytes");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QByteArray>("after"); // t.jpg afterwards

    // Every picked name ends in dots or blanks, so it is saved as t.jpg. The copy goes ahead only
    // when there is no t.jpg yet, or when the t.jpg there holds the same bytes.
    QTest::newRow("picked together with t.jpg") << true << QByteArray() << "t.jpg." << QByteArray("dotted")
                                               << false << QByteArray("plain");
    QTest::newRow("another t.jpg already there") << false << QByteArray("other") << "t.jpg." << QByteArray("dotted")
                                                 << false << QByteArray("other");
    QTest::newRow("trailing blank, another t.jpg there") << false << QByteArray("other") << "t.jpg "
                                                         << QByteArray("blank") << false << QByteArray("other");
    QTest::newRow("dots and blanks, another t.jpg there") << false << QByteArray("other") << "t.jpg. ."
                                                          << QByteArray("mixed") << false << QByteArray("other");
    QTest::newRow("the same photo imported before") << false << QByteArray("dotted") << "t.jpg." << QByteArray("dotted")
                                                    << true << QByteArray("dotted");
    // Same size but different bytes: only a byte-by-byte match counts as the same photo.
    QTest::newRow("same size, other bytes") << false << QByteArray("dotteD") << "t.jpg." << QByteArray("dotted")
                                            << false << QByteArray("dotteD");
    QTest::newRow("nothing there") << false << QByteArray() << "t.jpg." << QByteArray("dotted") << true
                                   << QByteArray("dotted");
}

void TestImportFileCopyRunnable::changedNameNeverReplacesAnotherPhoto()
{
    QFETCH(bool, importedFirst);
    QFETCH(QByteArray, existing);
    QFETCH(QString, picked);
    QFETCH(QByteArray, pickedBytes);
    QFETCH(bool, copied);
    QFETCH(QByteArray, after);

    const QString root = m_dir.filePath(QStringLiteral("changed/") + QString::fromLatin1(QTest::currentDataTag()));
    const QString card = root + QStringLiteral("/card");
    const QString target = root + QStringLiteral("/order/精修片");
    QVERIFY(QDir().mkpath(card));
    QVERIFY(QDir().mkpath(target));
    if (!existing.isEmpty())
        QVERIFY(writeFile(target + QStringLiteral("/t.jpg"), existing));
    // An earlier job of the same import copies "plain" to t.jpg. The dotted pick must then not
    // replace it.
    if (importedFirst) {
        QVERIFY(writeFile(card + QStringLiteral("/t.jpg"), "plain"));
        QCOMPARE(runJob(fileFor(card + QStringLiteral("/t.jpg"), target), nullptr).file.status, int(Succeeded));
    }
    const QString source = card + QLatin1Char('/') + picked;
    QVERIFY(writeFile(source, pickedBytes));

    const Outcome outcome = runJob(fileFor(source, target), nullptr);
    QVERIFY(outcome.finished);
    // In every row the record names the saved name t.jpg, not the picked one.
    QCOMPARE(outcome.file.fileName(), QStringLiteral("t.jpg"));
    if (copied) {
        QCOMPARE(outcome.file.status, int(Succeeded));
        QVERIFY2(outcome.file.message.contains(QStringLiteral("保存为 t.jpg")), qPrintable(outcome.file.message));
    } else {
        QCOMPARE(outcome.file.status, int(Failed));
        QCOMPARE(outcome.file.message,
                 QStringLiteral("未导入: “%1”保存时会改名为 t.jpg（去掉末尾的点或空格），而目录中已有另一个同名文件: %2")
                     .arg(picked, target + QStringLiteral("/t.jpg")));
    }
    // Whatever happened, t.jpg holds the row's "after" bytes, stands alone in the folder, and the
    // picked source is left unchanged.
    QCOMPARE(readFile(target + QStringLiteral("/t.jpg")), after);
    QCOMPARE(entries(target), QStringList{QStringLiteral("t.jpg")});
    QCOMPARE(readFile(source), pickedBytes);
}

// A picked file changed while it is copied (a card still being written, a
// share's file saved over) fails, named, and the older copy stays: also a
// same-size rewrite, which the size check against the picked size misses.
void TestImportFileCopyRunnable::sourceChangesWhileCopied_data()
{
    QTest::addColumn<SourceChange::Kind>("kind");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("cause");
    // chunk is 4 MiB, the first position at which SourceChange acts; size, 6 MiB, is the end of
    // the source, reached only after the last read.
    constexpr qint64 chunk = 4 * 1024 * 1024;
    constexpr qint64 size = 6 * 1024 * 1024;
    QTest::newRow("cut short between chunks") << SourceChange::Kind::Truncate << chunk << "拷贝时原文件已改变";
    QTest::newRow("written over between chunks") << SourceChange::Kind::Rewrite << chunk << "拷贝时原文件已改变";
    QTest::newRow("written over after the last read") << SourceChange::Kind::Rewrite << size << "拷贝时原文件已改变";
    QTest::newRow("read fails") << SourceChange::Kind::FailRead << chunk << "源文件读取失败";
}

void TestImportFileCopyRunnable::sourceChangesWhileCopied()
{
    QFETCH(SourceChange::Kind, kind);
    QFETCH(qint64, at);
    QFETCH(QString, cause);
    const QString root = m_dir.filePath(QStringLiteral("changes-") + QString::fromLatin1(QTest::currentDataTag()));
    const QString targetDir = root + QStringLiteral("/原始档");
    QVERIFY(QDir().mkpath(targetDir));
    const QString source = root + QStringLiteral("/IMG_2.CR2");
    // 6 MiB, which matches the size constant of the rows.
    QVERIFY(writeFile(source, QByteArray(6 * 1024 * 1024, 'r')));
    QVERIFY(writeFile(targetDir + QStringLiteral("/IMG_2.CR2"), "old"));
    Outcome outcome;
    {
        // The change is scoped to this block. happened() checks that it was really triggered;
        // otherwise the row would pass without testing anything.
        SourceChange change(source, at, kind);
        outcome = runJob(fileFor(source, targetDir), nullptr);
        QVERIFY(change.happened());
    }
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.file.status, int(Failed));
    // The message names the source, not the target, with the row's cause in parentheses.
    QCOMPARE(outcome.file.message, QStringLiteral("拷贝失败: %1 (%2)").arg(source, cause));
    // The old target and a single entry survive every kind of change.
    QCOMPARE(readFile(targetDir + QStringLiteral("/IMG_2.CR2")), QByteArray("old"));
    QCOMPARE(entries(targetDir), QStringList{QStringLiteral("IMG_2.CR2")});
}

TINYVOLUME_TEST_MAIN(TestImportFileCopyRunnable)
#include "tst_importfilecopyrunnable.moc"
