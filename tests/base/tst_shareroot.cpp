#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "base/heldfolder.h"
#include "base/pathutil.h"
#include "base/shareroot.h"
#include "tests/support/sharemount.h"
#include "tests/support/tinyvolume.h"

class TestShareRoot : public QObject
{
    Q_OBJECT

private slots:
    void goneOrReplaced_data();
    void goneOrReplaced();
};

// A root stays there while it is the folder on the volume it was taken on;
// gone, or on another volume (a share unmounted leaves its mount point, a
// local folder; another share mounted there), it is lost, and stays lost.
void TestShareRoot::goneOrReplaced_data()
{
    QTest::addColumn<QString>("root");   // below the test folder; the share is mounted at "mnt"
    QTest::addColumn<QString>("change"); // what happens to it after it is taken
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<bool>("there");
    QTest::newRow("left as it was") << "mnt/photos" << "none" << false << true;
    QTest::newRow("missing when taken") << "mnt/photos" << "missing" << false << false;
    QTest::newRow("removed, then made again") << "mnt/photos" << "removed" << false << false;
    QTest::newRow("share gone, root below its mount point") << "mnt/photos" << "gone" << true << false;
    QTest::newRow("share gone, root its mount point") << "mnt" << "gone" << true << false;
    QTest::newRow("another share mounted") << "mnt/photos" << "replaced" << true << false;
    QTest::newRow("share there") << "mnt/photos" << "none" << true << true;
}

void TestShareRoot::goneOrReplaced()
{
    QFETCH(QString, root);
    QFETCH(QString, change);
    QFETCH(bool, mounted);
    QFETCH(bool, there);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("mnt")));
    std::unique_ptr<ShareMount> share;
    if (mounted) {
        share = std::make_unique<ShareMount>(dir.filePath(QStringLiteral("mnt")));
        if (!share->isValid())
            QSKIP(ShareMount::unavailableReason());
    }
    const QString path = dir.filePath(root);
    if (change != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(path));

    const ShareRoot taken(path);
    QCOMPARE(taken.isLost(), change == QLatin1String("missing"));
    if (change == QLatin1String("removed")) {
        QVERIFY(QDir().rmdir(path));
        QVERIFY(!taken.isThere());
        // Back on the same volume, the run that lost it does not go on.
        QVERIFY(QDir().mkpath(path));
    } else if (change == QLatin1String("gone")) {
        QVERIFY(share->goAway());
    } else if (change == QLatin1String("replaced")) {
        QVERIFY(share->replace({QStringLiteral("photos")}));
        QVERIFY(QFileInfo(path).isDir());
    }
    QCOMPARE(taken.isThere(), there);
    QCOMPARE(taken.isLost(), !there);
    QCOMPARE(taken.isThere(), there);
    QCOMPARE(taken.goneText(), QStringLiteral("共享目录不可用（网络断开或共享已失效）: ") + PathUtil::toDisplay(path));
    QCOMPARE(taken.goneText(), HeldFolder::shareGoneText() + QStringLiteral(": ") + PathUtil::toDisplay(path));
}

TINYVOLUME_TEST_MAIN(TestShareRoot)
#include "tst_shareroot.moc"
