#include "base/unfinishedscan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

#include "base/handover.h"
#include "base/k.h"
#include "base/pathutil.h"
#include "base/unfinishednote.h"

Q_LOGGING_CATEGORY(lcUnfinishedScan, "velquora.files.notescan")

namespace {

// What is found goes back at most this often, so a search of thousands of
// orders on a slow share shows its cut-short orders as they are found, in a
// few hand-overs rather than one an order.
constexpr qint64 kReportEveryMs = 100;

} // namespace

UnfinishedScan::UnfinishedScan(const QString &noteName, QObject *parent)
    : QObject(parent)
    , m_noteName(noteName)
    , m_pool(new QThreadPool(this))
    , m_current(std::make_shared<std::atomic<int>>(0))
{
    m_pool->setMaxThreadCount(1);
    // A receiver may take found() queued.
    qRegisterMetaType<QList<int>>();
}

UnfinishedScan::~UnfinishedScan()
{
    cancel();
    // A folder on a share that hangs keeps its look as long: not waited for.
    HandOver::adopt(m_pool);
}

void UnfinishedScan::cancel()
{
    m_current->store(++m_scan);
    m_running = false;
}

void UnfinishedScan::start(int count, const ProbeAt &probeAt)
{
    const int scan = ++m_scan;
    m_current->store(scan);
    m_running = true;
    // K is made on this thread long before; the pool's thread only reads it.
    K::instance();
    const std::shared_ptr<std::atomic<int>> current = m_current;
    const QString noteName = m_noteName;
    UnfinishedScan *self = this;
    const QPointer<QObject> guard(this);
    HandOver::start(m_pool, [self, guard, scan, current, count, probeAt, noteName]() {
        QList<int> rows;
        QStringList ids;
        QElapsedTimer sinceReport;
        sinceReport.start();
        for (int i = 0; i < count; ++i) {
            if (current->load() != scan)
                return;
            const Probe probe = probeAt(i);
            if (!probe.folder.isEmpty()
                && UnfinishedNote::exists(QDir(PathUtil::toFs(probe.folder)).absolutePath(), noteName)) {
                rows << probe.row;
                ids << probe.orderPhotoId;
            }
            if (!rows.isEmpty() && sinceReport.elapsed() >= kReportEveryMs) {
                HandOver::postIfAlive(guard, [self, scan, rows, ids]() { self->onFound(scan, rows, ids, false); });
                rows.clear();
                ids.clear();
                sinceReport.restart();
            }
        }
        HandOver::postIfAlive(guard, [self, scan, rows, ids]() { self->onFound(scan, rows, ids, true); });
    });
}

void UnfinishedScan::onFound(int scan, const QList<int> &rows, const QStringList &ids, bool last)
{
    if (scan != m_scan)
        return;
    if (!rows.isEmpty()) {
        qCDebug(lcUnfinishedScan) << "上次被中断的订单:" << m_noteName << ids;
        emit found(rows, ids);
    }
    if (last) {
        m_running = false;
        emit finished();
    }
}
