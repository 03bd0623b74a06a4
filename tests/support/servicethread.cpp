/*
 * Runs a FakeOrderService on a QThread of its own. Every use of the service goes through a
 * blocking queued call, so it runs on the service's thread while the caller waits. The constructor
 * starts the thread, moves the service onto it, and there runs prepare and then start. On success
 * it copies the addresses back.
 */
#include "tests/support/servicethread.h"

#include "tests/fakeservice/fakeorderservice.h"

FakeServiceThread::FakeServiceThread(const std::function<void(FakeOrderService &)> &prepare, FakeOrderService::Mode mode)
{
    // The thread must already be running its event loop, or the blocking call below would wait
    // forever.
    m_thread.start();
    m_service = new FakeOrderService;
    m_service->moveToThread(&m_thread);
    FakeOrderService *service = m_service;
    // The caller stays blocked until the lambda returns, so these members are written before the
    // constructor goes on.
    QString *indexUrl = &m_indexUrl;
    QString *baseUrl = &m_baseUrl;
    QMetaObject::invokeMethod(
        service,
        [service, indexUrl, baseUrl, prepare, mode]() {
            if (prepare)
                prepare(*service);
            if (service->start(mode)) {
                *indexUrl = service->indexUrl();
                *baseUrl = service->baseUrl();
            }
        },
        Qt::BlockingQueuedConnection);
}

FakeServiceThread::~FakeServiceThread()
{
    FakeOrderService *service = m_service;
    // The service is deleted on the thread it lives on, before that thread's loop is stopped.
    QMetaObject::invokeMethod(service, [service]() { delete service; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QList<FakeOrderService::Request> FakeServiceThread::requests() const
{
    FakeOrderService *service = m_service;
    QList<FakeOrderService::Request> requests;
    QMetaObject::invokeMethod(service, [service, &requests]() { requests = service->requests(); },
                              Qt::BlockingQueuedConnection);
    return requests;
}
