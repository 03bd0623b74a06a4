#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

#include "base/globals.h"
#include "base/orderservice.h"

// Logs in to the service at g_indexUrl as the login window does (the
// reply's ids, shops and current shop become the account values) and puts
// the account values back as they were when it goes, so the next case of
// the test finds the session it set up.
class FakeLogin
{
public:
    FakeLogin(const QString &username, const QString &password)
        : m_superId(g_superId)
        , m_enterpriseId(g_enterpriseId)
        , m_userId(g_userId)
        , m_currentShopId(g_currentShopId)
        , m_shopList(g_shopList)
    {
        QObject owner;
        bool done = false;
        OrderService::send(&owner, OrderService::Action::Login, OrderService::loginBody(username, password),
                           [this, &done](bool ok, const QJsonDocument &reply) {
                               done = true;
                               m_ok = ok && OrderService::check(reply).ok;
                               if (m_ok)
                                   setAccountValues(reply.object());
                           });
        // A login that never answers is no login; the request goes with owner.
        if (!QTest::qWaitFor([&done]() { return done; }, 10000))
            m_ok = false;
    }
    ~FakeLogin()
    {
        g_superId = m_superId;
        g_enterpriseId = m_enterpriseId;
        g_userId = m_userId;
        g_currentShopId = m_currentShopId;
        g_shopList = m_shopList;
    }
    FakeLogin(const FakeLogin &) = delete;
    FakeLogin &operator=(const FakeLogin &) = delete;

    // The service accepted the account.
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    QString m_superId;
    QString m_enterpriseId;
    QString m_userId;
    QString m_currentShopId;
    QList<ShopInfo> m_shopList;
};
