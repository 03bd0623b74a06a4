// The photo jobs' memory budget comes from what the process may really
// take: the room under its cgroup's limit (and every limit above it), in
// either cgroup version, and the machine's available memory; the cgroup
// files are read from a tree made here. Where the machine lets a test make
// a cgroup, the engine's stress program runs under a 300 MB limit and
// finishes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "imaging/tfbufferpool.h"

namespace {

// Results are compared in whole MiB, and every fixture size below is built from this unit.
constexpr qint64 kMiB = 1024 * 1024;

using Files = QMap<QString, QByteArray>;

// Writes a byte count as decimal text ended by a newline, the form the cgroup files carry:
// mib(300) gives "314572800\n".
QByteArray mib(qint64 value)
{
    return QByteArray::number(value * kMiB) + '\n';
}

// MemAvailable here is 8388608 kB, that is 8192 MiB, while MemFree and MemTotal give other
// figures, so each row that ends at 8192 shows that the available line is the one read.
const QByteArray kMeminfo = "MemTotal:       24681984 kB\nMemFree:         1000000 kB\nMemAvailable:    8388608 kB\n";

} // namespace

class TestBufferPool : public QObject
{
    Q_OBJECT

private slots:
    // Each row writes a tree of cgroup and meminfo files and names the MiB expected from it.
    void usableMemory_data();
    void usableMemory();
    void stressFinishesUnderACgroupLimit();
};

void TestBufferPool::usableMemory_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<qint64>("usableMiB");

    // The v2 form of a /proc/self/cgroup line: hierarchy 0, no controllers, then the path under
    // the root, which the folder own mirrors under cgroup/.
    const QByteArray v2Own = "0::/app.slice/vq.scope\n";
    const QString own = QStringLiteral("cgroup/app.slice/vq.scope/");
    const QString parent = QStringLiteral("cgroup/app.slice/");
    // 300 limit minus 60 in use is 240, plus the 10 MiB of inactive_file counted as reclaimable
    // gives 250; the file and active_file lines are not added.
    QTest::newRow("v2: its own limit, less what is used, the inactive cache free")
        << Files{{"self", v2Own},
                 {own + "memory.max", mib(300)},
                 {own + "memory.current", mib(60)},
                 {own + "memory.stat", "anon 41943040\nfile 20971520\ninactive_file 10485760\nactive_file 10485760\n"},
                 {"meminfo", kMeminfo}}
        << qint64(250);
    // max in its own memory.max is no limit, so the parent folder bounds it: 600 - 100 = 500.
    QTest::newRow("v2: no limit of its own, one above")
        << Files{{"self", v2Own},
                 {own + "memory.max", "max\n"},
                 {own + "memory.current", mib(60)},
                 {parent + "memory.max", mib(600)},
                 {parent + "memory.current", mib(100)},
                 {"meminfo", kMeminfo}}
        << qint64(500);
    // Own room 300 - 60 = 240, parent room 400 - 300 = 100; the smaller one wins.
    QTest::newRow("v2: the tighter of two limits")
        << Files{{"self", v2Own},
                 {own + "memory.max", mib(300)},
                 {own + "memory.current", mib(60)},
                 {parent + "memory.max", mib(400)},
                 {parent + "memory.current", mib(300)},
                 {"meminfo", kMeminfo}}
        << qint64(100);
    // With no limit found, MemAvailable alone answers: 8192.
    QTest::newRow("v2: no limit anywhere")
        << Files{{"self", v2Own}, {own + "memory.max", "max\n"}, {own + "memory.current", mib(60)}, {"meminfo", kMeminfo}}
        << qint64(8192);
    // 310 used under a 300 limit leaves no room; the result is held at 0, not negative.
    QTest::newRow("v2: over its limit")
        << Files{{"self", v2Own}, {own + "memory.max", mib(300)}, {own + "memory.current", mib(310)}, {"meminfo", kMeminfo}}
        << qint64(0);
    // Folders b and c do not exist; the walk upward goes on and finds cgroup/a: 300 - 100 = 200.
    QTest::newRow("v2: a folder missing on the way")
        << Files{{"self", "0::/a/b/c\n"}, {"cgroup/a/memory.max", mib(300)}, {"cgroup/a/memory.current", mib(100)}, {"meminfo", kMeminfo}}
        << qint64(200);
    // The limit leaves 16324 MiB, but MemAvailable is 1048576 kB, 1024 MiB, so the machine bounds
    // it.
    QTest::newRow("available memory below the limit")
        << Files{{"self", v2Own},
                 {own + "memory.max", mib(16384)},
                 {own + "memory.current", mib(60)},
                 {"meminfo", "MemTotal: 24681984 kB\nMemAvailable: 1048576 kB\n"}}
        << qint64(1024);
    // v1 lists one line per hierarchy; the line naming memory gives the folder under
    // cgroup/memory/, and the 0::/ line does not send the reader to a v2 path.
    const QByteArray v1Self = "9:name=systemd:/\n4:memory:/process/x\n3:cpuset:/\n0::/\n";
    // 300 - 60 + 20 = 260: total_inactive_file is the line counted, not the inactive_file of 1
    // byte.
    QTest::newRow("v1: its memory cgroup's limit")
        << Files{{"self", v1Self},
                 {"cgroup/memory/process/x/memory.limit_in_bytes", mib(300)},
                 {"cgroup/memory/process/x/memory.usage_in_bytes", mib(60)},
                 {"cgroup/memory/process/x/memory.stat", "cache 20971520\ninactive_file 1\ntotal_inactive_file 20971520\n"},
                 {"meminfo", kMeminfo}}
        << qint64(260);
    // The memory controller listed with cpu in one field still maps to cgroup/memory/a: 600 - 100
    // = 500.
    QTest::newRow("v1: the controller shares a hierarchy")
        << Files{{"self", "5:cpu,memory:/a\n"},
                 {"cgroup/memory/a/memory.limit_in_bytes", mib(600)},
                 {"cgroup/memory/a/memory.usage_in_bytes", mib(100)},
                 {"meminfo", kMeminfo}}
        << qint64(500);
    // This very large limit_in_bytes does not bound the result, so MemAvailable gives 8192.
    QTest::newRow("v1: no limit")
        << Files{{"self", v1Self},
                 {"cgroup/memory/process/x/memory.limit_in_bytes", "9223372036854771712\n"},
                 {"cgroup/memory/process/x/memory.usage_in_bytes", mib(60)},
                 {"meminfo", kMeminfo}}
        << qint64(8192);
    // With no self file no cgroup is read, and MemAvailable alone answers.
    QTest::newRow("only the available memory") << Files{{"meminfo", kMeminfo}} << qint64(8192);
    // With no file at all the result is negative, which the test compares as -1.
    QTest::newRow("nothing to read") << Files{} << qint64(-1);
}

void TestBufferPool::usableMemory()
{
    QFETCH(Files, files);
    QFETCH(qint64, usableMiB);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each file is written under a fresh temporary folder with its parent folders made first, so
    // the tree holds only the files the row names.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString path = dir.filePath(it.key());
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(it.value()), qint64(it.value().size()));
    }
    // Points the reader at this tree instead of the system's own files.
    TfBufferPool::MemorySources sources;
    sources.selfCgroup = dir.filePath(QStringLiteral("self"));
    sources.cgroupRoot = dir.filePath(QStringLiteral("cgroup"));
    sources.meminfo = dir.filePath(QStringLiteral("meminfo"));
    const qint64 usable = TfBufferPool::usableMemory(sources);
    // Integer division floors to whole MiB; any negative result compares as -1.
    QCOMPARE(usable < 0 ? qint64(-1) : usable / kMiB, usableMiB);
}

// The engine's worst case in a cgroup of 300 MB: the budget it takes from
// the cgroup keeps it under the limit, and the kernel does not stop it.
void TestBufferPool::stressFinishesUnderACgroupLimit()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's own memory does not fit in 300 MB: this case runs in the build that ships");
#elif !defined(Q_OS_LINUX)
    QSKIP("only Linux has cgroups a test can make");
#else
    const QString root = QStringLiteral("/sys/fs/cgroup");
    if (geteuid() != 0)
        QSKIP("not root: no cgroup can be made");
    QFile available(root + QStringLiteral("/cgroup.controllers"));
    if (!available.open(QIODevice::ReadOnly))
        QSKIP("/sys/fs/cgroup is not a cgroup v2 tree (the memory controller is not in version 2 here)");
    // cgroup.controllers lists controllers separated by spaces; simplified drops the trailing
    // newline so the last word still matches.
    if (!available.readAll().simplified().split(' ').contains("memory"))
        QSKIP("cgroup v2 has no memory controller here");
    // The root must also hand memory to its children, or the new group would have no memory.max to
    // write.
    QFile subtree(root + QStringLiteral("/cgroup.subtree_control"));
    if (!subtree.open(QIODevice::ReadOnly) || !subtree.readAll().contains("memory"))
        QSKIP("the cgroup v2 root does not give its children the memory controller");
    const QString stress = QCoreApplication::applicationDirPath() + QStringLiteral("/tst_enginestress");
    if (!QFileInfo(stress).isExecutable())
        QSKIP("tst_enginestress is not built");

    // Named after this process id, so runs side by side do not share a group.
    const QString group = root + QStringLiteral("/vq-bufferpool-%1").arg(QCoreApplication::applicationPid());
    if (!QDir().mkdir(group))
        QSKIP("/sys/fs/cgroup is not writable: no child cgroup can be made");
    // Removes the group on every way out of the test, a failed check included; the kernel removes
    // a cgroup folder only once no process is left in it.
    const auto removeGroup = qScopeGuard([group]() { QDir().rmdir(group); });
    // Flushes inside the check, so a value the kernel refuses fails here rather than at close.
    const auto writeTo = [&](const QString &name, const QByteArray &value) {
        QFile file(group + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(value) == value.size() && file.flush();
    };
    // 300 MiB, that is 314572800 bytes.
    QVERIFY(writeTo(QStringLiteral("memory.max"), QByteArray::number(300 * kMiB)));
    // Swapping would pass the limit without the kernel stopping anything.
    if (QFile::exists(group + QStringLiteral("/memory.swap.max")))
        QVERIFY(writeTo(QStringLiteral("memory.swap.max"), "0"));

    // The shell moves itself into the cgroup, then becomes the program.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // VQ_STRESS_ROUNDS is set to 2 for the program, and the offscreen platform lets it run with no
    // display.
    environment.insert(QStringLiteral("VQ_STRESS_ROUNDS"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Its photos on a disk, not in a /tmp in memory, which the cgroup
    // would count.
    QTemporaryDir work(QCoreApplication::applicationDirPath() + QStringLiteral("/vq-bufferpool-XXXXXX"));
    QVERIFY(work.isValid());
    environment.insert(QStringLiteral("TMPDIR"), work.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // $0 is the group and $1 the program: the shell writes its own id into cgroup.procs, and exec
    // keeps that id, so the program starts inside the group and any child it makes stays there.
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$0/cgroup.procs\" && exec \"$1\""),
                                               group, stress});
    QVERIFY(process.waitForStarted(10000));
    // Waits up to ten minutes; the output is read whether or not the program ended, before any
    // kill.
    const bool ended = process.waitForFinished(600000);
    const QByteArray output = process.readAll();
    // A program still running is killed and reaped, so nothing outlives the test and the group can
    // be removed.
    if (!ended) {
        process.kill();
        process.waitForFinished(10000);
    }
    // The last 2000 bytes of output explain a timeout.
    QVERIFY2(ended, output.right(2000).constData());
    // memory.events counts what the limit caused; an unreadable file gives empty counts.
    QFile events(group + QStringLiteral("/memory.events"));
    const QByteArray counts = events.open(QIODevice::ReadOnly) ? events.readAll() : QByteArray();
    // Needs a normal exit with code 0; otherwise the event counts and the output's tail are shown.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             (counts + output.right(2000)).constData());
    // Passes when there is no oom_kill line or it reads 0.
    QVERIFY2(!counts.contains("oom_kill ") || counts.contains("oom_kill 0"), counts.constData());
#endif
}

QTEST_MAIN(TestBufferPool)
#include "tst_bufferpool.moc"
