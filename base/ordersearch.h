#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "base/orderservice.h"

// The order search of every tool: switch the service to the shop, list the
// shop's orders, keep only the newest search's answer. What a tool searches
// by, the list it asks for and where the service puts its refusals are
// given at construction; the orders come back as the reply's "data" array,
// which each tool reads into its own records. A search that finds no orders
// ends with a failure value, never with silence; failureText gives the one
// text shown for it. No widgets: tests drive it against the fake service.
class OrderSearch : public QObject
{
    Q_OBJECT

public:
    // Requests that do not replace one another: a user's search, and a list
    // taken again after a batch to refresh the counts of the rows shown.
    // A newer request of a line drops the answer of an older one of the same
    // line only.
    enum class Line {
        Search,
        Refresh,
    };
    Q_ENUM(Line)

    enum class FailureKind {
        NetworkFailed, // no answer: the connection, a time-out, an HTTP error status
        NotUnderstood, // an answer that is not a JSON object, has no code, or a "data" that is no list
        Refused,       // the service said no, in its words when it gave any
        NoOrders,      // the list holds no order, or "data" is missing or null
        NoShop,        // the account has no branch to search in
    };
    Q_ENUM(FailureKind)

    struct Failure
    {
        FailureKind kind = FailureKind::NetworkFailed;
        // The service's words of a refusal, cut to what a box shows; empty
        // when it gave none.
        QString serviceText;
    };

    struct Setup
    {
        // OrderList, or RawOrderList for the raw-file download's orders.
        OrderService::Action listAction = OrderService::Action::OrderList;
        // Where the branch switch and the list put a refusal's text.
        OrderService::TextField switchText = OrderService::TextField::Msg;
        OrderService::TextField listText = OrderService::TextField::Message;
    };

    explicit OrderSearch(const Setup &setup, QObject *parent = nullptr);

    // Switches the service to shopId, then lists its orders by query, sent
    // under the branch the switch answered with. Any earlier search's
    // answers are dropped. An empty shopId (an account without a branch)
    // fails at once with NoShop.
    void search(const QString &shopId, const OrderService::OrderQuery &query);
    // Lists the orders of branch by query without switching first.
    void list(Line line, const OrderService::Branch &branch, const OrderService::OrderQuery &query);
    // Drops the answers of the line's request under way: a handler of
    // switched() that ends the search there calls it.
    void cancel(Line line = Line::Search);
    // A request of the line is under way.
    bool isRunning(Line line = Line::Search) const;

    // What a window shows for failure, in Chinese: the service's words for a
    // refusal when it gave any.
    static QString failureText(const Failure &failure);

signals:
    // The service has switched to branch; reply is the switch's whole
    // answer (a tool's rights and flags). The list follows unless a handler
    // calls cancel() or starts another search.
    void switched(const OrderService::Branch &branch, const QJsonObject &reply);
    // orders is the reply's "data", never empty; branch the one it was
    // listed under.
    void found(OrderSearch::Line line, const QJsonArray &orders, const QJsonObject &reply,
               const OrderService::Branch &branch);
    void failed(OrderSearch::Line line, const OrderSearch::Failure &failure);

private:
    struct LineState
    {
        // Counts the line's requests; an answer sent under an older number
        // is stale.
        int serial = 0;
        bool running = false;
    };

    LineState &state(Line line) { return m_lines[line == Line::Search ? 0 : 1]; }
    const LineState &state(Line line) const { return m_lines[line == Line::Search ? 0 : 1]; }
    // Whether the answer of the line's request serial still counts.
    bool current(Line line, int serial) const;
    void onSwitched(int serial, const QString &shopId, const OrderService::OrderQuery &query,
                    BaseReq::Outcome outcome, const QJsonDocument &reply);
    void sendList(Line line, int serial, const OrderService::Branch &branch, const OrderService::OrderQuery &query);
    void onListed(Line line, int serial, const OrderService::Branch &branch, BaseReq::Outcome outcome,
                  const QJsonDocument &reply);
    void fail(Line line, const Failure &failure);

    const Setup m_setup;
    LineState m_lines[2];
};

Q_DECLARE_METATYPE(OrderSearch::Failure)
