// Photo-transfer window responsiveness: imports one order of N photos
// through the real window, engine and panels against the in-process fake
// order service (on a thread of its own, as a remote service would be), and
// measures how long the GUI thread's event loop stalls while it runs.
//
//   tfhome_stall_bench [N] [WIDTH HEIGHT]   default 500 photos of 1600 x 1200
//   tfhome_stall_bench orders [N]           default 5000 orders
//   tfhome_stall_bench grid [N]             default 1000 photos
//   tfhome_stall_bench picked [N [WIDTH HEIGHT]]  default 2000 photos of 640 x 480
//
// Prints the import time, the longest stall and how many stalls exceeded
// 50 ms and 100 ms. A 5 ms timer measures the stalls: a gap between two of
// its ticks beyond 5 ms is time the loop could not react.
//
// The "orders" mode times how long a search that finds N orders takes to
// fill the order table (and the fill alone, called directly), then scrolls
// the table from top to bottom and back while measuring the stalls.
//
// The "grid" mode measures the imported-photo grid below the table with an
// order of N photos on the service: the reload at the end of a run that
// brings all N at once, N reports answered late one by one (out of name
// order, in bursts), a scroll to the end and back, and a switch between two
// orders of N photos while their cards are still being made.
//
// The "picked" mode measures the picked-photo list on the right (已选列表)
// with N photos picked for one order: the pick itself until every photo is
// in the list, a scroll of the list to its end and back, the import of all
// N, and the order shown again after the run (another order, then this one).

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include "base/heaptuning.h"
#include "base/basereq.h"
#include "base/globals.h"
#include "base/modalbox.h"
#include "bench/guistall.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/jpegfixture.h"
#include "transferphotos/tfhome.h"
#include "transferphotos/tfhomeorders.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"
#include "transferphotos/tfhomeorders_photodisplaywidget.h"
#include "transferphotos/tfhomephotos.h"
#include "transferphotos/jobs/tfhomereports.h"

namespace {

QTextStream out(stdout);

using GuiStall::waitFor;
using StallMeter = GuiStall::Meter;

void stopService(QThread &serviceThread, FakeOrderService *fake)
{
    QMetaObject::invokeMethod(fake, [fake]() { delete fake; }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
}

// Starts the fake service on serviceThread with the test data reshaped by
// shape; returns it (owned by the caller, deleted on that thread) or null.
FakeOrderService *startService(QThread &serviceThread, const std::function<void(QJsonObject &)> &shape)
{
    serviceThread.start();
    auto *fake = new FakeOrderService;
    fake->moveToThread(&serviceThread);
    QString indexUrl;
    QMetaObject::invokeMethod(
        fake,
        [fake, &indexUrl, &shape]() {
            QJsonObject data = FakeModel::testData();
            shape(data);
            fake->loadModel(data);
            if (fake->start())
                indexUrl = fake->indexUrl();
        },
        Qt::BlockingQueuedConnection);
    if (indexUrl.isEmpty()) {
        out << "fake service did not start" << Qt::endl;
        stopService(serviceThread, fake);
        return nullptr;
    }
    g_indexUrl = indexUrl;
    g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), QString()}};
    g_enterpriseId = QStringLiteral("7001");
    return fake;
}

// Scrolls area to its end and back in 16 ms steps, starting after delayMs;
// then runs then() and waits a second.
void scrollThrough(QAbstractScrollArea *area, const std::function<void()> &then = {}, int delayMs = 0)
{
    QEventLoop loop;
    QTimer scroller;
    int step = 0;
    const int steps = 100;
    QObject::connect(&scroller, &QTimer::timeout, [&]() {
        QScrollBar *bar = area->verticalScrollBar();
        ++step;
        if (step <= steps)
            bar->setValue(bar->maximum() * step / steps);
        else if (step <= 2 * steps)
            bar->setValue(bar->maximum() * (2 * steps - step) / steps);
        else if (step == 2 * steps + 1 && then)
            then();
        else if (step > 2 * steps + 60)
            loop.quit();
    });
    QTimer::singleShot(delayMs, &scroller, [&scroller]() { scroller.start(16); });
    loop.exec();
}

int runOrders(int count)
{
    QThread serviceThread;
    FakeOrderService *fake = startService(serviceThread, [count](QJsonObject &data) {
        QJsonObject model = data.value(QStringLiteral("orders")).toArray().at(0).toObject();
        // The window opens searching by today's selection date.
        model.insert(QStringLiteral("selectphototime"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        data.insert(QStringLiteral("orders"), FakeModel::manyOrders(model, count));
    });
    if (!fake)
        return 1;
    ModalBox::setHook([](QDialog *) { return int(QMessageBox::Ok); });

    // The program reads the system's CAs at start, long before a search.
    BaseReq::tlsConfiguration();
    auto *window = new tfhome;
    window->resize(1400, 900);
    window->show();
    tfhomeorders_OrderListWidget *table = window->ordersPanel()->orderListWidget();

    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    window->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
    if (!waitFor([table, count]() { return table->orderCount() >= count; }, 120000)) {
        out << "the table did not fill" << Qt::endl;
        delete window;
        stopService(serviceThread, fake);
        return 1;
    }
    const qint64 searchMs = clock.elapsed();
    // The wait returns in the turn that filled the table: let the meter
    // tick again so that the gap holding the fill is read.
    meter.settle();
    const qint64 searchStall = meter.longest;
    const double searchStallWork = meter.longestWork;
    const qint64 searchStallAt = meter.longestAt;

    // The fill alone, as the search panel does it.
    QList<OrderInfo> copies;
    for (int i = 0; i < count; ++i)
        copies << table->orderAt(i);
    clock.restart();
    table->clearOrders();
    for (const OrderInfo &order : qAsConst(copies))
        table->addOrderRow(order);
    const qint64 fillMs = clock.elapsed();

    // What follows the fill: layout and painting, then scrolling through it.
    meter.start();
    QTableWidget *view = table->tableWidget();
    scrollThrough(view, [view, count]() { view->selectRow(count - 1); }, 500);
    meter.stop();

    out << "orders: " << count << Qt::endl;
    out << "search to filled table: " << searchMs << " ms (longest GUI stall " << searchStall << " ms, "
        << searchStallWork << " ms of it CPU, ended " << searchStallAt << " ms after the click)" << Qt::endl;
    out << "fill alone (clearOrders + addOrderRow x " << count << "): " << fillMs << " ms" << Qt::endl;
    out << "after the fill (paint, scroll down and up, select the last row): longest GUI stall: " << meter.longest
        << " ms, stalls over 50 ms: " << meter.over50 << ", over 100 ms: " << meter.over100 << Qt::endl;

    delete window;
    stopService(serviceThread, fake);
    ModalBox::setHook(nullptr);
    return 0;
}

// The service's records of n photos of the order with this id.
QJsonArray photosOf(const QString &orderPhotoId, int n, const QString &url)
{
    QJsonArray images;
    for (int i = 0; i < n; ++i) {
        images.append(QJsonObject{{QStringLiteral("id"), orderPhotoId + QStringLiteral("-%1").arg(i)},
                                  {QStringLiteral("img_name"), QStringLiteral("IMG_%1.jpg").arg(i + 1)},
                                  {QStringLiteral("url"), url},
                                  {QStringLiteral("localpath"), QString()},
                                  {QStringLiteral("type"), QStringLiteral("1")}});
    }
    return images;
}

void putPhotos(FakeOrderService *fake, const QString &orderPhotoId, const QJsonArray &images)
{
    QMetaObject::invokeMethod(
        fake,
        [fake, orderPhotoId, images]() {
            FakeModel &model = fake->modelStore();
            const int index = model.orderIndex(orderPhotoId);
            QJsonObject order = model.list(QStringLiteral("orders")).at(index).toObject();
            order.insert(QStringLiteral("images"), images);
            model.replaceAt(QStringLiteral("orders"), index, order);
        },
        Qt::BlockingQueuedConnection);
}

int runGrid(int count)
{
    QThread serviceThread;
    FakeOrderService *fake = startService(serviceThread, [](QJsonObject &data) {
        QJsonArray orders = data.value(QStringLiteral("orders")).toArray();
        for (int i = 0; i < orders.size(); ++i) {
            QJsonObject order = orders.at(i).toObject();
            order.insert(QStringLiteral("selectphotoname"), QStringLiteral("选片师"));
            order.insert(QStringLiteral("selectphototime"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            orders.replace(i, order);
        }
        data.insert(QStringLiteral("orders"), orders);
    });
    if (!fake)
        return 1;
    ModalBox::setHook([](QDialog *) { return int(QMessageBox::Ok); });
    const QByteArray jpeg = JpegFixture::encode(JpegFixture::quadrants(160, 120), JpegFixture::Options());
    QString url;
    QMetaObject::invokeMethod(
        fake, [fake, &url, &jpeg]() { url = fake->addFile(QStringLiteral("t.jpg"), jpeg, QStringLiteral("image/jpeg")); },
        Qt::BlockingQueuedConnection);

    BaseReq::tlsConfiguration();
    auto *window = new tfhome;
    window->resize(1400, 900);
    window->show();
    tfhomeorders *panel = window->ordersPanel();
    tfhomeorders_OrderListWidget *table = panel->orderListWidget();
    tfhomeorders_PhotoDisplayWidget *grid = panel->photoDisplayWidget();
    window->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
    if (!waitFor([table]() { return table->orderCount() >= 2; }, 10000)) {
        out << "no orders found" << Qt::endl;
        return 1;
    }
    const QString first = table->orderAt(0).order_photo_id;
    const QString second = table->orderAt(1).order_photo_id;
    table->tableWidget()->selectRow(0);
    waitFor([grid, first]() { return grid->shownOrder().order_photo_id == first; }, 5000);

    StallMeter meter;
    const auto settled = [grid, count]() { return grid->itemCount() == count && grid->cardAt(0) && grid->isPhotoLoaded(0); };
    const auto report = [&meter](const char *phase, qint64 ms) {
        out << phase << ": " << ms << " ms, longest GUI stall " << meter.longest << " ms (" << QString::number(meter.longestWork, 'f', 1)
            << " ms of it CPU), stalls over 50 ms: " << meter.over50 << Qt::endl;
    };

    // The reload at the end of a run: every photo at once.
    putPhotos(fake, first, photosOf(first, count, url));
    meter.start();
    panel->getOrderImportPhotos(table->orderAt(0));
    GuiStall::runUntil(settled, 60000);
    const qint64 reloadMs = meter.elapsed();
    meter.settle(500);
    report("reload of the order's photos", reloadMs);

    // A scroll to the end and back.
    meter.start();
    scrollThrough(grid->findChild<QScrollArea *>(QStringLiteral("photoScrollArea")));
    report("scroll to the end and back", meter.elapsed());

    // Reports answered late: the second order's photos come one by one, out
    // of name order, a few in one turn as replies arrive together.
    table->tableWidget()->selectRow(1);
    waitFor([grid, second]() { return grid->shownOrder().order_photo_id == second; }, 5000);
    const QJsonArray secondPhotos = photosOf(second, count, url);
    putPhotos(fake, second, secondPhotos);
    QList<int> order;
    for (int i = 0; i < count; ++i)
        order << i;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    // The reports of an order whose run is done reach the window as the
    // reporter's answers.
    {
        OrderInfo done = table->orderAt(1);
        done.runState = OrderRunState::Done;
        panel->updateOrder(done);
    }
    tfhomereports *reporter = window->reports();
    meter.start();
    {
        QEventLoop loop;
        QTimer replies;
        int next = 0;
        QObject::connect(&replies, &QTimer::timeout, [&]() {
            for (int k = 0; k < 8 && next < count; ++k, ++next) {
                const QJsonObject image = secondPhotos.at(order.at(next)).toObject();
                PhotoInfo photo;
                photo.id = image.value(QStringLiteral("id")).toString();
                photo.img_name = image.value(QStringLiteral("img_name")).toString();
                photo.url = image.value(QStringLiteral("url")).toString();
                emit reporter->photoSaved(second, 1, photo, int(UploadType::Photos));
            }
            if (next >= count)
                loop.quit();
        });
        replies.start(1);
        loop.exec();
    }
    GuiStall::runUntil([grid, count]() { return grid->itemCount() == count && grid->cardAt(0); }, 60000);
    const qint64 lateMs = meter.elapsed();
    meter.settle(500);
    report("late reports, one photo each", lateMs);

    // Two orders of all their photos shown in turn while cards are made.
    meter.start();
    for (int i = 0; i < 6; ++i) {
        table->tableWidget()->selectRow(i % 2);
        GuiStall::runUntil([]() { return false; }, 120);
    }
    GuiStall::runUntil(settled, 60000);
    const qint64 switchMs = meter.elapsed();
    meter.settle(500);
    report("orders switched while filling", switchMs);

    delete window;
    stopService(serviceThread, fake);
    ModalBox::setHook(nullptr);
    return 0;
}


// N copies of one JPEG of width x height in folder; empty when one cannot
// be written.
QStringList writePhotos(const QString &folder, int count, int width, int height)
{
    QDir().mkpath(folder);
    const QByteArray jpeg = JpegFixture::encode(JpegFixture::quadrants(width, height), JpegFixture::Options());
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            out << "cannot write " << path << Qt::endl;
            return {};
        }
        files << path;
    }
    return files;
}

// The fake service of the import modes: every order's shared folder under
// dir, its selection finished today.
FakeOrderService *startShareService(QThread &serviceThread, const QString &dir)
{
    // The branch's common folder is there, as the studio's share is: a run
    // makes the order's folder in it, never the share itself.
    QDir().mkpath(dir + QStringLiteral("/share"));
    return startService(serviceThread, [dir](QJsonObject &data) {
        QJsonArray orders = data.value(QStringLiteral("orders")).toArray();
        for (int i = 0; i < orders.size(); ++i) {
            QJsonObject order = orders.at(i).toObject();
            order.insert(QStringLiteral("picpathnew"), QJsonObject{{QStringLiteral("netpath"), dir + QStringLiteral("/share")}});
            order.insert(QStringLiteral("selectphototime"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            orders.replace(i, order);
        }
        data.insert(QStringLiteral("orders"), orders);
    });
}

// What the import modes share: count photos of width x height, the service
// that lists the orders with their folders in the same place, the picker
// that picks the photos and the hook that reads the "全部导完" box.
struct ImportSetup
{
    bool start(int count, int width, int height)
    {
        files = writePhotos(dir.path() + QStringLiteral("/source"), count, width, height);
        if (files.isEmpty())
            return false;
        // The service answers from its own thread.
        fake = startShareService(serviceThread, dir.path());
        if (!fake)
            return false;
        ModalBox::setHook([this](QDialog *dialog) {
            if (dialog->windowTitle() == QStringLiteral("全部导完")) {
                if (auto *box = qobject_cast<QMessageBox *>(dialog))
                    summary = box->text();
            }
            return int(QMessageBox::Ok);
        });
        tfhomeorders_OrderListWidget::setFilePicker([this](QWidget *, const QString &, const QString &) { return files; });
        return true;
    }

    // The window, its search done: null when it found fewer orders.
    tfhome *openWindow(int orders)
    {
        // The program reads the system's CAs at start, long before a search.
        BaseReq::tlsConfiguration();
        window = new tfhome;
        window->resize(1400, 900);
        window->show();
        tfhomeorders_OrderListWidget *table = window->ordersPanel()->orderListWidget();
        window->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
        if (!waitFor([table, orders]() { return table->orderCount() >= orders; }, 10000)) {
            out << "no orders found" << Qt::endl;
            return nullptr;
        }
        return window;
    }

    ~ImportSetup()
    {
        delete window;
        if (fake)
            stopService(serviceThread, fake);
        ModalBox::setHook(nullptr);
        tfhomeorders_OrderListWidget::setFilePicker(nullptr);
    }

    QTemporaryDir dir;
    QStringList files;
    QThread serviceThread;
    FakeOrderService *fake = nullptr;
    tfhome *window = nullptr;
    QString summary;
};

int runPicked(int count, int width, int height)
{
    ImportSetup setup;
    if (!setup.start(count, width, height) || !setup.openWindow(2))
        return 1;
    tfhome *window = setup.window;
    QString &summary = setup.summary;
    tfhomeorders_OrderListWidget *table = window->ordersPanel()->orderListWidget();
    tfhomephotos *list = window->photosPanel();
    table->tableWidget()->selectRow(0);
    StallMeter meter;
    const auto report = [&meter](const char *phase, qint64 ms) {
        out << phase << ": " << ms << " ms, longest GUI stall " << meter.longest << " ms ("
            << QString::number(meter.longestWork, 'f', 1) << " ms of it CPU), most CPU in one turn "
            << QString::number(meter.longestBusy, 'f', 1) << " ms, stalls over 50 ms: " << meter.over50 << Qt::endl;
    };
    const auto listed = [list, count]() { return list->itemCount() == count; };

    meter.start();
    table->tableWidget()->cellWidget(0, 6)->findChild<QPushButton *>(QStringLiteral("selectPhotosButton"))->click();
    GuiStall::runUntil(listed, 30 * 60 * 1000);
    const qint64 pickMs = meter.elapsed();
    meter.settle(500);
    out << "photos: " << count << " (" << width << " x " << height << ")" << Qt::endl;
    report("pick until every photo is listed", pickMs);

    meter.start();
    scrollThrough(list->findChild<QScrollArea *>());
    report("scroll the list to its end and back", meter.elapsed());

    meter.start();
    table->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
    GuiStall::runUntil([&summary]() { return !summary.isEmpty(); }, 30 * 60 * 1000);
    const qint64 runMs = meter.elapsed();
    meter.settle(500);
    report("import and reports", runMs);

    meter.start();
    table->tableWidget()->selectRow(1);
    GuiStall::runUntil([]() { return false; }, 300);
    table->tableWidget()->selectRow(0);
    GuiStall::runUntil(listed, 30 * 60 * 1000);
    const qint64 againMs = meter.elapsed();
    meter.settle(500);
    report("the order shown again after the run", againMs);

    // Another order's photos picked and started at once: their thumbnails
    // are made while the run goes.
    setup.files = writePhotos(setup.dir.path() + QStringLiteral("/source2"), count, width, height);
    summary.clear();
    meter.start();
    table->tableWidget()->selectRow(1);
    table->tableWidget()->cellWidget(1, 6)->findChild<QPushButton *>(QStringLiteral("selectPhotosButton"))->click();
    table->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
    GuiStall::runUntil([&summary]() { return !summary.isEmpty(); }, 30 * 60 * 1000);
    const qint64 bothMs = meter.elapsed();
    meter.settle(500);
    report("another order picked and started at once", bothMs);
    return summary.isEmpty() ? 1 : 0;
}
} // namespace

int main(int argc, char **argv)
{
    // As the program does first thing.
    HeapTuning::apply();
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("orders"))
        return runOrders(args.size() > 2 ? args.at(2).toInt() : 5000);
    if (args.value(1) == QLatin1String("grid"))
        return runGrid(args.size() > 2 ? args.at(2).toInt() : 1000);
    if (args.value(1) == QLatin1String("picked"))
        return runPicked(args.size() > 2 ? args.at(2).toInt() : 2000, args.size() > 4 ? args.at(3).toInt() : 640,
                         args.size() > 4 ? args.at(4).toInt() : 480);
    const int count = args.size() > 1 ? args.at(1).toInt() : 500;
    const int width = args.size() > 3 ? args.at(2).toInt() : 1600;
    const int height = args.size() > 3 ? args.at(3).toInt() : 1200;

    ImportSetup setup;
    if (!setup.start(count, width, height) || !setup.openWindow(1))
        return 1;
    const QString &summary = setup.summary;
    tfhomeorders_OrderListWidget *table = setup.window->ordersPanel()->orderListWidget();
    table->tableWidget()->selectRow(0);
    table->tableWidget()->cellWidget(0, 6)->findChild<QPushButton *>(QStringLiteral("selectPhotosButton"))->click();

    StallMeter meter;
    meter.start();
    table->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        if (!summary.isEmpty() || meter.elapsed() > 30 * 60 * 1000)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    meter.stop();

    out << "photos: " << count << " (" << width << " x " << height << ")" << Qt::endl;
    out << "import time: " << meter.elapsed() << " ms" << Qt::endl;
    out << "longest GUI stall: " << meter.longest << " ms (ending " << meter.longestAt << " ms in, " << QString::number(meter.longestWork, 'f', 1) << " ms of it working)" << Qt::endl;
    out << "stalls over 50 ms: " << meter.over50 << ", over 100 ms: " << meter.over100 << Qt::endl;
    out << "summary:" << summary << Qt::endl;
    return summary.isEmpty() ? 1 : 0;
}
