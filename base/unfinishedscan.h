#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QThreadPool;

// Looks for the orders of a search whose last run was cut short (the window
// closed mid-run, a crash): their folders still hold the run's note
// (UnfinishedNote) of the name a tool gives. The folders lie on a share as a
// rule, so they are looked at on a thread of the scan's own, one order after
// another; what is found comes back in a few queued signals. A new scan or
// cancel() drops what an older one has not reported yet, and the scan's
// object goes without waiting for a folder that hangs.
class UnfinishedScan : public QObject
{
    Q_OBJECT

public:
    // One order to look at: its row, its id and its folder as the service
    // or the folder builder gives it (empty: none).
    struct Probe
    {
        int row = -1;
        QString orderPhotoId;
        QString folder;
    };
    // The order at index, made on the scan's thread: it reads only what it
    // holds (copies taken when the scan starts) and K, which is made first.
    using ProbeAt = std::function<Probe(int index)>;

    UnfinishedScan(const QString &noteName, QObject *parent = nullptr);
    ~UnfinishedScan() override;

    void start(int count, const ProbeAt &probeAt);
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // Orders found cut short: their rows and, index for index, their ids.
    void found(QList<int> rows, QStringList orderPhotoIds);
    void finished();

private:
    void onFound(int scan, const QList<int> &rows, const QStringList &ids, bool last);

    const QString m_noteName;
    QThreadPool *m_pool = nullptr;
    // The scan that reports; an older one stops at its next order.
    std::shared_ptr<std::atomic<int>> m_current;
    int m_scan = 0;
    bool m_running = false;
};
