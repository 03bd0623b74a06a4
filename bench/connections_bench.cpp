// Connections to the service: how many TLS connections (each a TCP and a TLS
// handshake) the program opens for a photo-transfer run and a file import,
// against the in-process fake order service over TLS on a thread of its own.
//
//   connections_bench [PHOTOS] [FILES]
//       default a photo-transfer run of 200 photos (640 x 480) through the
//       photo-transfer window, then an import of three orders of 4 files
//       each through the import window for originals
//
// Prints for each the service requests it made and the connections the
// service accepted meanwhile: one request object after another, each with
// connections of its own, opens one a request.

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/heaptuning.h"
#include "base/modalbox.h"
#include "bench/benchfiles.h"
#include "bench/guistall.h"
#include "importfiles/importfiles.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/servicethread.h"
#include "tests/support/transferorders.h"
#include "transferphotos/tfhome.h"
#include "transferphotos/tfhomeorders.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"

namespace {

QTextStream out(stdout);

using GuiStall::waitFor;


// count JPEG files named prefix_NNNN.jpg in folder.
QStringList writePhotos(const QString &folder, const QString &prefix, int count)
{
    QDir().mkpath(folder);
    const QByteArray jpeg = JpegFixture::encode(JpegFixture::quadrants(640, 480), JpegFixture::Options());
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/%1_%2.jpg").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
        if (!BenchFiles::write(path, jpeg))
            return {};
        files << path;
    }
    return files;
}

struct Counts
{
    int requests = 0;
    int connections = 0;
};

Counts countsOf(const FakeServiceThread &service)
{
    return Counts{service.requests().size(), service.acceptedConnections()};
}

void report(const FakeServiceThread &service, const QString &what, const Counts &before, qint64 ms)
{
    const QList<FakeOrderService::Request> requests = service.requests();
    const Counts after{requests.size(), service.acceptedConnections()};
    out << what << ": " << after.requests - before.requests << " requests, "
        << after.connections - before.connections << " connections accepted, " << ms << " ms" << Qt::endl;
    // Which actions they were, in the order they first came.
    QStringList actions;
    QHash<QString, int> counts;
    for (int i = before.requests; i < requests.size(); ++i) {
        const QString action = requests.at(i).a.isEmpty() ? requests.at(i).path : requests.at(i).action();
        if (!counts.contains(action))
            actions << action;
        ++counts[action];
    }
    for (const QString &action : qAsConst(actions))
        out << "    " << action << " x " << counts.value(action) << Qt::endl;
}

// One order of count photos through the photo-transfer window, reported
// photo by photo; false when it did not end.
bool runTransfer(const FakeServiceThread &service, const QString &work, int count)
{
    const QStringList files = writePhotos(work + QStringLiteral("/card"), QStringLiteral("IMG"), count);
    if (files.size() != count) {
        out << "cannot write the photos" << Qt::endl;
        return false;
    }
    QString summary;
    ModalBox::setHook([&summary](QDialog *dialog) {
        if (dialog->windowTitle() == QStringLiteral("全部导完")) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                summary = box->text();
        }
        return int(QMessageBox::Ok);
    });
    tfhomeorders_OrderListWidget::setFilePicker([&files](QWidget *, const QString &, const QString &) { return files; });

    const Counts before = countsOf(service);
    QElapsedTimer clock;
    clock.start();
    auto *window = new tfhome;
    window->resize(1400, 900);
    window->show();
    tfhomeorders_OrderListWidget *table = window->ordersPanel()->orderListWidget();
    window->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
    if (!waitFor([table]() { return table->orderCount() >= 1; }, 30000)) {
        out << "photo transfer: no orders found" << Qt::endl;
        delete window;
        return false;
    }
    table->tableWidget()->selectRow(0);
    table->tableWidget()->cellWidget(0, 6)->findChild<QPushButton *>(QStringLiteral("selectPhotosButton"))->click();
    table->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
    const bool done = waitFor([&summary]() { return !summary.isEmpty(); }, 30 * 60 * 1000);
    const qint64 ms = clock.elapsed();
    delete window;
    ModalBox::setHook(nullptr);
    tfhomeorders_OrderListWidget::setFilePicker(nullptr);
    report(service, QStringLiteral("photo transfer, %1 photos (search, import, reports)").arg(count), before, ms);
    if (!done)
        out << "photo transfer did not end" << Qt::endl;
    return done;
}

// Three orders of count files each through the import window for
// originals; false when it did not end.
bool runImport(const FakeServiceThread &service, const QString &work, int count)
{
    QList<QStringList> picks;
    for (int order = 0; order < 3; ++order) {
        picks << writePhotos(work + QStringLiteral("/import"), QStringLiteral("O%1").arg(order), count);
        if (picks.last().size() != count) {
            out << "cannot write the files to import" << Qt::endl;
            return false;
        }
    }
    bool finished = false;
    ModalBox::setHook([&finished](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            finished = finished || box->text().startsWith(QStringLiteral("导入完成！"));
        return int(QMessageBox::Ok);
    });
    int pick = 0;
    ModalBox::setFilesHook([&picks, &pick](QWidget *, const QString &, const QString &) { return picks.value(pick); });

    const Counts before = countsOf(service);
    QElapsedTimer clock;
    clock.start();
    auto *window = new ImportFiles;
    window->setImportType(Originals);
    window->resize(1600, 1000);
    window->show();
    window->findChild<QPushButton *>(QStringLiteral("searchButton"))->click();
    if (!waitFor([window]() { return window->orderList().size() >= 3; }, 30000)) {
        out << "import: fewer than three orders found (" << window->orderList().size() << ")" << Qt::endl;
        delete window;
        return false;
    }
    for (pick = 0; pick < 3; ++pick) {
        window->orderTable()->cellWidget(pick, window->headers().indexOf(QStringLiteral("操作")))
            ->findChild<QPushButton *>(QStringLiteral("selectFilesButton"))
            ->click();
    }
    window->findChild<QPushButton *>(QStringLiteral("startAllButton"))->click();
    const bool done = waitFor([&finished]() { return finished; }, 10 * 60 * 1000);
    const qint64 ms = clock.elapsed();
    delete window;
    ModalBox::setHook(nullptr);
    ModalBox::setFilesHook(nullptr);
    report(service, QStringLiteral("file import, 3 orders of %1 files (search, picks, copies, reports)").arg(count),
           before, ms);
    if (!done)
        out << "import did not end" << Qt::endl;
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does first thing.
    HeapTuning::apply();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const QStringList args = app.arguments();
    const int photos = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 200;
    const int files = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 4;

    QTemporaryDir work;
    const QString share = work.path() + QStringLiteral("/share");
    FakeOrderService::trustTestCa();
    FakeServiceThread service(
        [&share](FakeOrderService &fake) {
            TransferOrders::loadTestOrders(fake, share);
            // A third order of the first branch, for the import.
            QJsonArray orders = fake.modelStore().list(QStringLiteral("orders"));
            QJsonObject third = orders.at(1).toObject();
            third.insert(QStringLiteral("id"), QStringLiteral("4"));
            third.insert(QStringLiteral("order_photo_id"), QStringLiteral("304"));
            third.insert(QStringLiteral("orderpayforkey"), QStringLiteral("A20240612003"));
            orders.append(third);
            fake.modelStore().setList(QStringLiteral("orders"), orders);
        },
        FakeOrderService::Mode::Tls);
    if (service.indexUrl().isEmpty()) {
        out << "fake service did not start" << Qt::endl;
        return 1;
    }
    g_indexUrl = service.indexUrl();
    g_userId = QStringLiteral("501");
    g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), QString()}};
    g_enterpriseId = QStringLiteral("7001");
    // The program reads the system's CAs at start, long before a search.
    BaseReq::tlsConfiguration();

    const Counts start = countsOf(service);
    const bool imported = runImport(service, work.path(), files);
    const bool transferred = runTransfer(service, work.path(), photos);
    const Counts end = countsOf(service);
    out << "in all: " << end.requests - start.requests << " requests over " << end.connections - start.connections
        << " connections" << Qt::endl;
    return transferred && imported ? 0 : 1;
}
