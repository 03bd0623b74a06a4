#pragma once

#include <atomic>
#include <memory>

#include <QList>
#include <QObject>
#include <QStringList>

#include "base/orderinfo.h"

class QThreadPool;

// Looks for the orders of a search whose last run was cut short (the window
// closed mid-run, a crash): their folders still hold the run's note
// (TfUnfinished). The folders lie on a share as a rule, so they are looked
// at on a thread of the scan's own, one order after another; what is found
// comes back in a few queued signals. A new scan or cancel() drops what an
// older one has not reported yet.
class TfInterruptedScan : public QObject
{
    Q_OBJECT

public:
    explicit TfInterruptedScan(QObject *parent = nullptr);
    // Stops a scan under way and waits for the folder it is looking at.
    ~TfInterruptedScan() override;

    // Looks at the folders of orders (each with its row and id).
    void start(const QList<OrderInfo> &orders);
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // Orders found cut short: their rows and, index for index, their ids.
    void found(QList<int> rows, QStringList orderPhotoIds);
    void finished();

private:
    void onFound(int scan, const QList<int> &rows, const QStringList &ids, bool last);

    QThreadPool *m_pool = nullptr;
    // The scan that reports; an older one stops at its next order.
    std::shared_ptr<std::atomic<int>> m_current;
    int m_scan = 0;
    bool m_running = false;
};
