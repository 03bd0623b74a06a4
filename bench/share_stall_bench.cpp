// The GUI thread of each tool while its main run works on a network share
// that answers slowly: the tests' FUSE share (tests/support/slowshare.h)
// mirrors a temporary folder with every call delayed by DELAY ms, each
// tool's real window runs its main work with its folders there, against
// the fake order service on a thread of its own, and a 5 ms timer measures
// the GUI thread's longest stall from the user's action to the run's end,
// and the longest part of a stall the thread was blocked (not working and
// not waiting for a processor): on a loaded machine a stall also holds the
// time the thread waited for a processor, a thread that waits on the share
// is blocked.
//
//   share_stall_bench TOOL [DELAY_MS] [COUNT]
//
//   batchdelete  COUNT orders (default 3) of two files: tick all, confirm
//                the account, delete and confirm every file
//   transfer     COUNT photos (default 2) picked for one order, imported
//                into its folder on the share and reported
//   import       COUNT originals (default 3) picked for one order (its
//                folders made on the share) and imported
//   designsplit  one design-split order from its share folder into a
//                folder on the share
//
// DELAY_MS defaults to 100. Two more modes measure a close instead of a
// run, on a share that hangs (every call waits until HANG_MS have passed):
//
//   share_stall_bench close-import [HANG_MS] [COUNT]
//   share_stall_bench close-originals [HANG_MS] [COUNT]
//
//   close-import     COUNT raw files of 50 MB (default 4) picked for one
//                    order and imported onto the share; once every copy is
//                    under way the share hangs and the window is closed
//                    (the close question answered 是)
//   close-originals  COUNT originals (default 12) imported onto the share
//                    and shown by the originals view; the share hangs, all
//                    are selected and deleted, and the window is closed
//
// HANG_MS defaults to 30000. The meter runs from the close to the window's
// destruction; then the share answers again, and the bench waits for what
// was under way to end and says what it left.
//
// Needs FUSE (/dev/fuse, the right to mount); prints why not otherwise.

#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/heaptuning.h"
#include "base/modalbox.h"
#include "base/pathutil.h"
#include "batchdelete/batchdelete.h"
#include "batchdelete/batchdelete_orderlistwidget.h"
#include "batchdelete/batchlogindialog.h"
#include "bench/benchfiles.h"
#include "bench/guistall.h"
#include "designsplit/fjhome.h"
#include "designsplit/fjleftpanel.h"
#include "designsplit/fjrightpanel.h"
#include "importfiles/importfiles.h"
#include "importfiles/originalview.h"
#include "public/thumbnailtableview.h"
#include "public/elementbutton.h"
#include "public/glasswidgets.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/servicethread.h"
#include "tests/support/slowshare.h"
#include "tests/support/splitorders.h"
#include "tests/support/transferorders.h"
#include "transferphotos/tfhome.h"
#include "transferphotos/tfhomeorders.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"

namespace {

QTextStream out(stdout);

// How long a run may take at most, even on the slowest share measured.
constexpr int kRunLimitMs = 30 * 60 * 1000;

struct Outcome
{
    bool done = false;
    QString summary;
};


// count camera-like photos of 1600 x 1200 in folder, turned by EXIF; empty
// when one could not be written.
QStringList writePhotos(const QString &folder, int count)
{
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        photos << folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!JpegFixture::writeUprightQuadrants(photos.last(), 1600, 1200, 6))
            return {};
    }
    return photos;
}

// Runs start and measures the GUI thread until done() holds; prints the
// figures and returns whether the run ended.
bool measure(const QString &tool, int delayMs, const QString &what, const std::function<void()> &start,
             const std::function<bool()> &done)
{
    GuiStall::Meter meter;
    meter.start();
    start();
    const bool ended = GuiStall::runUntil(done, kRunLimitMs);
    meter.settle();
    meter.stop();
    out << tool << ", every share call delayed " << delayMs << " ms, " << what << ": " << (ended ? "" : "NOT ENDED, ")
        << "run " << meter.elapsed() << " ms" << Qt::endl;
    out << "  longest GUI stall " << meter.longest << " ms (" << QString::number(meter.longestWork, 'f', 1)
        << " ms of it working, ending " << meter.longestAt << " ms in); stalls over 50 ms: " << meter.over50
        << ", over 100 ms: " << meter.over100 << Qt::endl;
    out << "  longest time the GUI thread was blocked (neither working nor waiting for a processor): "
        << meter.longestBlocked << " ms, ending " << meter.longestBlockedAt << " ms in" << Qt::endl;
    return ended;
}

ElementButton *buttonOf(QWidget *window, const QString &text)
{
    for (ElementButton *button : window->findChildren<ElementButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

int batchDelete(SlowShare &share, int delayMs, int count)
{
    QJsonArray orders;
    const QString common = share.filePath(QStringLiteral("分店"));
    for (int o = 0; o < count; ++o) {
        const QString number = QStringLiteral("BD%1").arg(o, 5, 10, QLatin1Char('0'));
        const QString folder = QStringLiteral("分店/") + number + QStringLiteral("-1");
        for (const char *name : {"/原片/IMG_1.jpg", "/IMG_2.jpg"}) {
            if (!BenchFiles::write(share.sourcePath(folder + QString::fromUtf8(name)), QByteArray(2048, 'x')))
                return 1;
        }
        orders.append(QJsonObject{{QStringLiteral("shopid"), QStringLiteral("11")},
                                  {QStringLiteral("id"), QString::number(90000 + o)},
                                  {QStringLiteral("order_photo_id"), QString::number(70000 + o)},
                                  {QStringLiteral("orderpayforkey"), number},
                                  {QStringLiteral("servicetimes"), QStringLiteral("1")},
                                  {QStringLiteral("mname"), QStringLiteral("张伟")},
                                  {QStringLiteral("netpath"), share.filePath(folder)},
                                  {QStringLiteral("fulfil_time"), QStringLiteral("today 18:00:00")},
                                  {QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), common}}}});
    }
    FakeServiceThread service([&orders](FakeOrderService &fake) {
        QJsonObject data = FakeModel::testData();
        data.insert(QStringLiteral("orders"), orders);
        fake.loadModel(data);
    });
    if (service.indexUrl().isEmpty())
        return 1;
    g_indexUrl = service.indexUrl();
    g_userId = QStringLiteral("501");
    g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), QString()}};
    // The account the check confirms, in a configuration folder of its own.
    QStandardPaths::setTestModeEnabled(true);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!BenchFiles::write(config + QStringLiteral("/login_config.txt"), "username=tester\n"))
        return 1;
    QString summary;
    ModalBox::setHook([&summary](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            summary = box->text();
        return int(QMessageBox::Ok);
    });

    auto *window = new BatchDelete;
    window->resize(1400, 900);
    window->show();
    BatchDelete_OrderListWidget *table = window->orderPanel();
    buttonOf(window, QStringLiteral("搜索"))->click();
    if (!GuiStall::waitFor([table, count]() { return table->table()->rowCount() == count; }, 30000)) {
        out << "orders not found" << Qt::endl;
        return 1;
    }
    share.delay(delayMs);
    const bool ended = measure(QStringLiteral("batch delete"), delayMs,
                               QString::number(count) + QStringLiteral(" orders of 2 files"),
                               [window, table]() {
                                   // Ticking lists the first ticked order's files.
                                   table->selectAllBox()->setChecked(true);
                                   buttonOf(window, QStringLiteral("开始批量删除"))->click();
                                   auto *dialog = window->findChild<BatchLoginDialog *>();
                                   if (!dialog)
                                       return;
                                   for (GlassLineEdit *edit : dialog->findChildren<GlassLineEdit *>()) {
                                       if (edit->placeholderText() == QStringLiteral("密码"))
                                           edit->setText(QStringLiteral("secret"));
                                   }
                                   dialog->handleOk();
                               },
                               [&summary]() { return !summary.isEmpty(); });
    out << "  end box: " << summary.left(80).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    share.normal();
    delete window;
    ModalBox::setHook(nullptr);
    QDir(config).removeRecursively();
    return ended && summary == QStringLiteral("全部删除完成！") ? 0 : 1;
}

int transfer(SlowShare &share, int delayMs, int count, const QString &sources)
{
    const QString root = share.filePath(QStringLiteral("导片"));
    FakeServiceThread service([&root](FakeOrderService &fake) { TransferOrders::loadTestOrders(fake, root); });
    if (service.indexUrl().isEmpty())
        return 1;
    g_indexUrl = service.indexUrl();
    g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), QString()}};
    g_enterpriseId = QStringLiteral("7001");
    g_uploadType = int(UploadType::Photos);
    const QStringList photos = writePhotos(sources, count);
    if (photos.isEmpty())
        return 1;
    QString summary;
    ModalBox::setHook([&summary](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box && dialog->windowTitle() == QStringLiteral("全部导完"))
            summary = box->text();
        return int(QMessageBox::Ok);
    });
    tfhomeorders_OrderListWidget::setFilePicker([&photos](QWidget *, const QString &, const QString &) { return photos; });

    auto *window = new tfhome;
    window->resize(1400, 900);
    window->show();
    tfhomeorders_OrderListWidget *table = window->ordersPanel()->orderListWidget();
    window->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
    if (!GuiStall::waitFor([table]() { return table->orderCount() >= 1; }, 30000)) {
        out << "no orders found" << Qt::endl;
        return 1;
    }
    table->tableWidget()->selectRow(0);
    table->tableWidget()->cellWidget(0, 6)->findChild<QPushButton *>(QStringLiteral("selectPhotosButton"))->click();
    share.delay(delayMs);
    const bool ended = measure(QStringLiteral("photo transfer"), delayMs,
                               QString::number(count) + QStringLiteral(" photos of 1600 x 1200"),
                               [table]() { table->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click(); },
                               [&summary]() { return !summary.isEmpty(); });
    out << "  end box: " << summary.left(80).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    share.normal();
    delete window;
    ModalBox::setHook(nullptr);
    tfhomeorders_OrderListWidget::setFilePicker(nullptr);
    return ended ? 0 : 1;
}

// The import window of the "import" run, with the branch's common folder
// "导入" on the share, the list allowing originals to be deleted, and the
// first order listed and shown, and the fake service it talks to.
struct ImportScene
{
    std::unique_ptr<FakeServiceThread> service;
    QPointer<ImportFiles> window;
    QString summary;
};

bool openImport(SlowShare &share, ImportScene *scene)
{
    const QString root = share.filePath(QStringLiteral("导入"));
    if (!QDir().mkpath(share.sourcePath(QStringLiteral("导入"))))
        return false;
    scene->service = std::make_unique<FakeServiceThread>([root](FakeOrderService &fake) {
        fake.loadModel(FakeModel::testData());
        QJsonArray orders = fake.modelStore().list(QStringLiteral("orders"));
        for (int i = 0; i < orders.size(); ++i) {
            QJsonObject order = orders.at(i).toObject();
            order.insert(QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), root}});
            orders.replace(i, order);
        }
        fake.modelStore().setList(QStringLiteral("orders"), orders);
        const QString list = QStringLiteral("&m=order&a=order_list");
        fake.setHandler(list, [&fake, list](const FakeOrderService::Request &request) {
            QJsonObject reply = FakeOrderService::builtinActions().value(list)(fake.modelStore(), request);
            reply.insert(QStringLiteral("delyp"), 1);
            return reply;
        });
    });
    if (scene->service->indexUrl().isEmpty())
        return false;
    g_indexUrl = scene->service->indexUrl();
    g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), QString()}};
    g_enterpriseId = QStringLiteral("6601");
    ModalBox::setHook([scene](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box && (box->standardButtons() & QMessageBox::Yes))
            return int(QMessageBox::Yes);
        if (box)
            scene->summary = box->text();
        return int(QMessageBox::Ok);
    });
    scene->window = new ImportFiles;
    scene->window->setAttribute(Qt::WA_DeleteOnClose);
    scene->window->setImportType(Originals);
    scene->window->resize(1400, 900);
    scene->window->show();
    scene->window->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
    ImportFiles *window = scene->window;
    if (!GuiStall::waitFor([window]() { return !window->orderList().isEmpty(); }, 30000))
        return false;
    window->orderTable()->selectRow(0);
    return true;
}

// Picks files for the first order and waits until the pick is taken.
bool pickFiles(ImportFiles *window, const QStringList &files)
{
    ModalBox::setFilesHook([files](QWidget *, const QString &, const QString &) { return files; });
    window->orderTable()
        ->cellWidget(0, window->headers().indexOf(QStringLiteral("操作")))
        ->findChild<QPushButton *>(QStringLiteral("selectFilesButton"))
        ->click();
    return GuiStall::waitFor([window, &files]() { return window->orderList().at(0).files.size() == files.size(); },
                             30000);
}

int import(SlowShare &share, int delayMs, int count, const QString &sources)
{
    ImportScene scene;
    const bool opened = openImport(share, &scene);
    const QStringList files = writePhotos(sources, count);
    if (!opened || files.isEmpty())
        return 1;
    ModalBox::setFilesHook([&files](QWidget *, const QString &, const QString &) { return files; });
    ImportFiles *window = scene.window;
    share.delay(delayMs);
    bool started = false;
    const bool ended = measure(
        QStringLiteral("file import"), delayMs, QString::number(count) + QStringLiteral(" originals of 1600 x 1200"),
        [window]() {
            window->orderTable()->cellWidget(0, window->headers().indexOf(QStringLiteral("操作")))
                ->findChild<QPushButton *>(QStringLiteral("selectFilesButton"))
                ->click();
        },
        [&]() {
            // Once the pick is taken, the import starts; done at its end box.
            if (!started && !window->orderList().isEmpty() && window->orderList().at(0).files.size() == count) {
                started = true;
                window->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
            }
            return !scene.summary.isEmpty();
        });
    out << "  end box: " << scene.summary.left(80).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    share.normal();
    window->close();
    GuiStall::waitFor([&scene]() { return !scene.window; }, 30000);
    ModalBox::setHook(nullptr);
    ModalBox::setFilesHook(nullptr);
    return ended && scene.summary.startsWith(QStringLiteral("导入完成")) ? 0 : 1;
}

int designSplit(SlowShare &share, int delayMs)
{
    if (!SplitOrders::writeShare(share.sourcePath(QStringLiteral("共享/A1001")))
        || !QDir().mkpath(share.sourcePath(QStringLiteral("输出"))))
        return 1;
    const QJsonObject order = SplitOrders::order(QStringLiteral("11"), QStringLiteral("501"), QStringLiteral("A1001"),
                                                 share.filePath(QStringLiteral("共享/A1001")));
    FakeServiceThread service([&order](FakeOrderService &fake) {
        QJsonObject data = FakeModel::testData();
        data.insert(QStringLiteral("orders"), QJsonArray{order});
        fake.loadModel(data);
    });
    if (service.indexUrl().isEmpty())
        return 1;
    g_indexUrl = service.indexUrl();
    g_barcodeUrl = g_indexUrl + g_groupParam + QStringLiteral("&m=order&a=getbarcodegen");
    g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), QString()}};
    QString summary;
    ModalBox::setHook([&summary](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            summary = box->text();
        return int(QMessageBox::Ok);
    });
    const QString target = share.filePath(QStringLiteral("输出"));
    ModalBox::setFolderHook([&target](QWidget *, const QString &) { return target; });

    auto *window = new FJHome;
    window->mode = DesignSplit;
    window->init({{QStringLiteral("windowtitle"), QStringLiteral("设计分件")}});
    window->resize(1400, 900);
    window->show();
    window->rightPanel->onSearchOrderClicked();
    if (!GuiStall::waitFor([window]() { return window->leftPanel->orders.size() == 1; }, 30000)) {
        out << "no order found" << Qt::endl;
        return 1;
    }
    window->rightPanel->onChooseDirectoryClicked();
    window->leftPanel->onSelectAllClicked();
    share.delay(delayMs);
    const bool ended = measure(QStringLiteral("design split"), delayMs, QStringLiteral("one order"),
                               [window]() { window->rightPanel->onStartProcessClicked(); },
                               [&summary]() { return !summary.isEmpty(); });
    out << "  end box: " << summary.left(80).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    share.normal();
    delete window;
    ModalBox::setHook(nullptr);
    ModalBox::setFolderHook(nullptr);
    return ended && summary.startsWith(QStringLiteral("1个订单分件完成!")) ? 0 : 1;
}

// Closes the window on the hung share and measures the GUI thread until it
// is gone; then the share answers again and what was under way ends.
int measureClose(SlowShare &share, const QString &what, int hangMs, QPointer<ImportFiles> window,
                 const QString &stored)
{
    GuiStall::Meter meter;
    meter.start();
    window->close();
    const bool gone = GuiStall::runUntil([&window]() { return !window; }, hangMs);
    meter.settle();
    meter.stop();
    out << what << ", the share hung for " << hangMs << " ms: " << (gone ? "" : "WINDOW NOT GONE, ") << "closed in "
        << meter.elapsed() << " ms" << Qt::endl;
    out << "  longest GUI stall " << meter.longest << " ms (" << QString::number(meter.longestWork, 'f', 1)
        << " ms of it working); stalls over 50 ms: " << meter.over50 << ", over 100 ms: " << meter.over100 << Qt::endl;
    out << "  longest time the GUI thread was blocked: " << meter.longestBlocked << " ms" << Qt::endl;
    share.release();
    // The jobs end once the share answers: their temporary files go.
    const bool settled = GuiStall::waitFor(
        [&stored]() {
            return QDir(stored).entryList(QDir::Files | QDir::Hidden).size() == QDir(stored).entryList(QDir::Files).size();
        },
        60000);
    out << "  after the share answered: " << QDir(stored).entryList(QDir::Files).size() << " files in the folder, "
        << (settled ? "no temporary file left" : "TEMPORARY FILES LEFT") << Qt::endl;
    ModalBox::setHook(nullptr);
    ModalBox::setFilesHook(nullptr);
    return gone && settled && meter.longest < 100 ? 0 : 1;
}

int closeImport(SlowShare &share, int hangMs, int count, const QString &sources)
{
    ImportScene scene;
    const bool opened = openImport(share, &scene);
    if (!opened)
        return 1;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << sources + QStringLiteral("/RAW_%1.CR2").arg(i, 4, 10, QLatin1Char('0'));
        if (!BenchFiles::write(files.last(), QByteArray(50 * 1024 * 1024 + i, char('a' + i % 26))))
            return 1;
    }
    ImportFiles *window = scene.window;
    if (!pickFiles(window, files))
        return 1;
    const QString stored =
        share.sourcePath(QDir(share.path()).relativeFilePath(PathUtil::toFs(window->orderList().at(0).importPath))) + QStringLiteral("/原始档");
    window->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
    // Every copy under way, its temporary file begun on the share.
    const int running = qMin(count, 4);
    if (!GuiStall::waitFor(
            [&]() {
                return window->jobsInFlight() >= running
                    && QDir(stored).entryList(QDir::Files | QDir::Hidden).size() >= running;
            },
            60000)) {
        out << "the copies did not begin: " << window->jobsInFlight() << " copies, in " << stored << ": "
            << QDir(stored).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')) << Qt::endl;
        return 1;
    }
    share.hang(hangMs);
    return measureClose(share, QStringLiteral("close of the import window, %1 copies of 50 MB under way").arg(running),
                        hangMs, scene.window, stored);
}

int closeOriginals(SlowShare &share, int hangMs, int count, const QString &sources)
{
    ImportScene scene;
    const bool opened = openImport(share, &scene);
    if (!opened)
        return 1;
    const QStringList files = writePhotos(sources, count);
    ImportFiles *window = scene.window;
    if (files.isEmpty() || !pickFiles(window, files))
        return 1;
    window->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
    OriginalView *originals = window->originals();
    if (!GuiStall::waitFor([&]() { return scene.summary.startsWith(QStringLiteral("导入完成"))
                                       && originals->grid()->photoCount() == count && originals->isIdle(); },
                           120000)) {
        out << "the originals were not imported" << Qt::endl;
        return 1;
    }
    const QString stored =
        share.sourcePath(QDir(share.path()).relativeFilePath(PathUtil::toFs(window->orderList().at(0).importPath))) + QStringLiteral("/原片");
    buttonOf(originals, QStringLiteral("全选"))->click();
    share.hang(hangMs);
    buttonOf(originals, QStringLiteral("删除"))->click();
    const int result = measureClose(share, QStringLiteral("close of the import window, the originals view deleting %1 photos").arg(count),
                                    hangMs, scene.window, stored);
    const int left = QDir(stored).entryList(QDir::Files).size();
    out << "  originals still there: " << left << " of " << count << Qt::endl;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does first thing.
    HeapTuning::apply();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const QStringList args = app.arguments();
    const QString tool = args.value(1);
    const int delayMs = args.value(2, QStringLiteral("100")).toInt();
    const int hangMs = args.value(2, QStringLiteral("30000")).toInt();
    const QStringList tools{QStringLiteral("batchdelete"), QStringLiteral("transfer"), QStringLiteral("import"),
                            QStringLiteral("designsplit"), QStringLiteral("close-import"),
                            QStringLiteral("close-originals")};
    if (!tools.contains(tool)) {
        out << "usage: share_stall_bench " << tools.mid(0, 4).join(QLatin1Char('|')) << " [DELAY_MS] [COUNT]"
            << Qt::endl;
        out << "       share_stall_bench " << tools.mid(4).join(QLatin1Char('|')) << " [HANG_MS] [COUNT]" << Qt::endl;
        return 2;
    }
    SlowShare share;
    if (!share.isValid()) {
        out << "no slow share: " << share.unavailableReason() << Qt::endl;
        return 1;
    }
    QTemporaryDir sources;
    // The program reads the system's certificates when it starts.
    BaseReq::tlsConfiguration();
    if (tool == QLatin1String("batchdelete"))
        return batchDelete(share, delayMs, args.value(3, QStringLiteral("3")).toInt());
    if (tool == QLatin1String("transfer"))
        return transfer(share, delayMs, args.value(3, QStringLiteral("2")).toInt(), sources.path());
    if (tool == QLatin1String("import"))
        return import(share, delayMs, args.value(3, QStringLiteral("3")).toInt(), sources.path());
    if (tool == QLatin1String("close-import"))
        return closeImport(share, hangMs, args.value(3, QStringLiteral("4")).toInt(), sources.path());
    if (tool == QLatin1String("close-originals"))
        return closeOriginals(share, hangMs, args.value(3, QStringLiteral("12")).toInt(), sources.path());
    return designSplit(share, delayMs);
}
