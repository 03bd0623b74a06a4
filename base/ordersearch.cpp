/*
 * Runs an order search as two chained requests, a shop switch and then an order list, and turns
 * each reply into a switched, found or failed signal. Each Line keeps a serial and a running flag.
 * search, list and cancel bump the serial, and every reply handler drops its answer unless
 * current() still matches the serial the request was sent with. failureOf maps a transport outcome
 * and the reply's code to a Failure, and fail logs it before emitting failed. Replies arrive
 * through OrderService::send on requests that are children of this object.
 */
#include "base/ordersearch.h"

#include <optional>

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSearch, "velquora.search")

namespace {

// Why a reply is no success, or nothing when it is one.
std::optional<OrderSearch::Failure> failureOf(BaseReq::Outcome outcome, const QJsonDocument &reply,
                                              OrderService::TextField field)
{
    // Only an Answered outcome reaches the code check. A failed line or an unreadable reply ends
    // here, with no service text.
    switch (outcome) {
    case BaseReq::Outcome::Failed:
        return OrderSearch::Failure{OrderSearch::FailureKind::NetworkFailed, QString()};
    case BaseReq::Outcome::NotUnderstood:
        return OrderSearch::Failure{OrderSearch::FailureKind::NotUnderstood, QString()};
    case BaseReq::Outcome::Answered:
        break;
    }
    // Examples with field Msg: {"code":"1"} gives no failure. {"code":"0","msg":"busy"} and
    // {"code":0,"msg":"busy"} are both Refused with "busy". {"code":"0"} is Refused with empty
    // text, which failureText replaces with its own words. {"code":0} alone is NotUnderstood.
    const OrderService::Answer answer = OrderService::check(reply, field);
    if (answer.ok)
        return std::nullopt;
    // A code that is no text is no refusal the service meant, unless it
    // explains itself: its words are then what there is to show.
    if (answer.codeIsText || !answer.message.isEmpty())
        return OrderSearch::Failure{OrderSearch::FailureKind::Refused, answer.message};
    return OrderSearch::Failure{OrderSearch::FailureKind::NotUnderstood, QString()};
}

// These are short labels for the log lines of fail(); failureText holds the texts a window shows.
const char *kindName(OrderSearch::FailureKind kind)
{
    switch (kind) {
    case OrderSearch::FailureKind::NetworkFailed:
        return "网络失败";
    case OrderSearch::FailureKind::NotUnderstood:
        return "回复无法识别";
    case OrderSearch::FailureKind::Refused:
        return "服务器拒绝";
    case OrderSearch::FailureKind::NoOrders:
        return "未检索到订单";
    case OrderSearch::FailureKind::NoShop:
        return "没有分店";
    }
    return "";
}

} // namespace

OrderSearch::OrderSearch(const Setup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
{
    // Queued connections and signal spies carry these by name.
    qRegisterMetaType<OrderSearch::Failure>("OrderSearch::Failure");
    qRegisterMetaType<OrderSearch::Line>("OrderSearch::Line");
    qRegisterMetaType<OrderService::Branch>("OrderService::Branch");
}

// Refused is the one kind whose text can come from the service. NoShop shares
// OrderService::noShopText with the other tools.
QString OrderSearch::failureText(const Failure &failure)
{
    switch (failure.kind) {
    case FailureKind::NetworkFailed:
        return QStringLiteral("搜索订单失败：网络连接失败，请稍后重试");
    case FailureKind::NotUnderstood:
        return QStringLiteral("搜索订单失败：服务器回复无法识别");
    case FailureKind::Refused:
        if (!failure.serviceText.isEmpty())
            return failure.serviceText;
        return QStringLiteral("搜索订单失败：服务器未说明原因");
    case FailureKind::NoOrders:
        return QStringLiteral("未检索到订单");
    case FailureKind::NoShop:
        return OrderService::noShopText();
    }
    return QString();
}

bool OrderSearch::isRunning(Line line) const
{
    return state(line).running;
}

bool OrderSearch::current(Line line, int serial) const
{
    // A serial match alone is not enough. Once a line has finished or failed, running is false, so
    // any further answer under that serial is dropped too.
    return state(line).running && state(line).serial == serial;
}

void OrderSearch::cancel(Line line)
{
    LineState &lineState = state(line);
    // Bumping the serial is what drops the answer in flight. The request itself still completes,
    // and current() discards its reply.
    ++lineState.serial;
    lineState.running = false;
}

void OrderSearch::search(const QString &shopId, const OrderService::OrderQuery &query)
{
    LineState &lineState = state(Line::Search);
    // The serial is bumped before the empty-shop check, so even a search that fails at once drops
    // the answers of any older search.
    const int serial = ++lineState.serial;
    if (shopId.isEmpty()) {
        lineState.running = false;
        fail(Line::Search, Failure{FailureKind::NoShop, QString()});
        return;
    }
    lineState.running = true;
    // The lambda copies shopId and query. The list step is built from these copies once the switch
    // answers.
    OrderService::send(this, OrderService::Action::SwitchShop, OrderService::switchShopBody(shopId),
                       [this, serial, shopId, query](BaseReq::Outcome outcome, const QJsonDocument &reply) {
                           onSwitched(serial, shopId, query, outcome, reply);
                       });
}

void OrderSearch::onSwitched(int serial, const QString &shopId, const OrderService::OrderQuery &query,
                             BaseReq::Outcome outcome, const QJsonDocument &reply)
{
    if (!current(Line::Search, serial)) {
        qCDebug(lcSearch) << "丢弃过期的切换分店回复:" << serial;
        return;
    }
    if (const std::optional<Failure> failure = failureOf(outcome, reply, m_setup.switchText)) {
        state(Line::Search).running = false;
        fail(Line::Search, *failure);
        return;
    }
    // The ids of the shop this switch sent: the shop chosen in the window
    // may have changed while it was on its way.
    const QJsonObject object = reply.object();
    const OrderService::Branch branch = OrderService::switchedBranch(shopId, object);
    // The QPointer turns null if a switched() handler deletes this object, so nothing below
    // touches members of a destroyed search.
    QPointer<OrderSearch> self(this);
    emit switched(branch, object);
    // A handler may have ended the search, started another or closed the
    // window.
    if (!self || !current(Line::Search, serial))
        return;
    sendList(Line::Search, serial, branch, query);
}

void OrderSearch::list(Line line, const OrderService::Branch &branch, const OrderService::OrderQuery &query)
{
    LineState &lineState = state(line);
    // list() does not check isRunning. A second call on the same line simply supersedes the first
    // by its newer serial.
    const int serial = ++lineState.serial;
    lineState.running = true;
    sendList(line, serial, branch, query);
}

void OrderSearch::sendList(Line line, int serial, const OrderService::Branch &branch,
                           const OrderService::OrderQuery &query)
{
    // The branch is captured so that found() reports the branch this list was sent under, even if
    // another list starts meanwhile.
    OrderService::send(this, m_setup.listAction, OrderService::orderListBody(query, branch),
                       [this, line, serial, branch](BaseReq::Outcome outcome, const QJsonDocument &reply) {
                           onListed(line, serial, branch, outcome, reply);
                       });
}

void OrderSearch::onListed(Line line, int serial, const OrderService::Branch &branch, BaseReq::Outcome outcome,
                           const QJsonDocument &reply)
{
    if (!current(line, serial)) {
        qCDebug(lcSearch) << "丢弃过期的订单列表回复:" << line << serial;
        return;
    }
    // Running is cleared before any signal is emitted. Handlers of found or failed therefore see
    // the line idle and may start its next request at once.
    state(line).running = false;
    if (const std::optional<Failure> failure = failureOf(outcome, reply, m_setup.listText)) {
        fail(line, *failure);
        return;
    }
    const QJsonObject object = reply.object();
    const QJsonValue data = object.value(QStringLiteral("data"));
    // No list, or an empty one, is a search that found nothing; a text (a
    // message where the list belongs) or anything else is no answer read.
    if (!data.isArray() && !data.isUndefined() && !data.isNull()) {
        fail(line, Failure{FailureKind::NotUnderstood, QString()});
        return;
    }
    const QJsonArray orders = data.toArray();
    if (orders.isEmpty()) {
        fail(line, Failure{FailureKind::NoOrders, QString()});
        return;
    }
    emit found(line, orders, object, branch);
}

void OrderSearch::fail(Line line, const Failure &failure)
{
    // No orders and no shop are ordinary outcomes and go to debug. The other kinds are warnings
    // and carry the service's text.
    if (failure.kind == FailureKind::NoOrders || failure.kind == FailureKind::NoShop)
        qCDebug(lcSearch).noquote() << QStringLiteral("订单搜索没有结果:") << line << kindName(failure.kind);
    else
        qCWarning(lcSearch).noquote() << QStringLiteral("订单搜索失败:") << line << kindName(failure.kind)
                                      << failure.serviceText;
    emit failed(line, failure);
}
