#include "transferphotos/jobs/tfinterruptedscan.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QVector>

#include "base/handover.h"
#include "base/k.h"
#include "transferphotos/jobs/tflog.h"
#include "transferphotos/jobs/tfunfinished.h"

namespace {

// What is found goes back at most this often, so a search of thousands of
// orders on a slow share shows its cut-short orders as they are found, in a
// few hand-overs rather than one an order.
constexpr qint64 kReportEveryMs = 100;

OrderInfo folderFieldsOf(const OrderInfo &order)
{
    OrderInfo probe;
    probe.row = order.row;
    probe.order_photo_id = order.order_photo_id;
    probe.importPath = order.importPath;
    probe.publicImportPath = order.publicImportPath;
    probe.shotdate_year = order.shotdate_year;
    probe.shotdate_month = order.shotdate_month;
    probe.shotdate_day = order.shotdate_day;
    probe.orderpayforkey = order.orderpayforkey;
    probe.servicetimes = order.servicetimes;
    probe.mname = order.mname;
    probe.wname = order.wname;
    return probe;
}

} // namespace

TfInterruptedScan::TfInterruptedScan(QObject *parent)
    : QObject(parent)
    , m_pool(new QThreadPool(this))
    , m_current(std::make_shared<std::atomic<int>>(0))
{
    m_pool->setMaxThreadCount(1);
    // A receiver may take found() queued.
    qRegisterMetaType<QList<int>>();
}

TfInterruptedScan::~TfInterruptedScan()
{
    cancel();
    m_pool->waitForDone();
}

void TfInterruptedScan::cancel()
{
    m_current->store(++m_scan);
    m_running = false;
}

void TfInterruptedScan::start(const QList<OrderInfo> &orders)
{
    const int scan = ++m_scan;
    m_current->store(scan);
    m_running = true;
    // K is made on this thread long before; the pool's thread only reads it.
    K::instance();
    // What the folder is built from, without the photo lists: those hold
    // pictures, which the pool's thread must never be the last to free.
    QVector<OrderInfo> probes;
    probes.reserve(orders.size());
    for (const OrderInfo &order : orders)
        probes.append(folderFieldsOf(order));
    const std::shared_ptr<std::atomic<int>> current = m_current;
    TfInterruptedScan *self = this;
    HandOver::start(m_pool, [self, scan, current, probes]() {
        QList<int> rows;
        QStringList ids;
        QElapsedTimer sinceReport;
        sinceReport.start();
        for (const OrderInfo &order : probes) {
            if (current->load() != scan)
                return;
            if (TfUnfinished::wasCutShort(K::instance()->buildImportPath(order))) {
                rows << order.row;
                ids << order.order_photo_id;
            }
            if (!rows.isEmpty() && sinceReport.elapsed() >= kReportEveryMs) {
                HandOver::post(self, [self, scan, rows, ids]() { self->onFound(scan, rows, ids, false); });
                rows.clear();
                ids.clear();
                sinceReport.restart();
            }
        }
        HandOver::post(self, [self, scan, rows, ids]() { self->onFound(scan, rows, ids, true); });
    });
}

void TfInterruptedScan::onFound(int scan, const QList<int> &rows, const QStringList &ids, bool last)
{
    if (scan != m_scan)
        return;
    if (!rows.isEmpty()) {
        qCDebug(lcTransfer) << "上次导片被中断的订单:" << ids;
        emit found(rows, ids);
    }
    if (last) {
        m_running = false;
        emit finished();
    }
}
