// The order search every tool runs, against the in-process order service
// over real HTTP: the switch before the list, the branch the list is sent
// under, stale answers dropped per line, and every way a search can end
// without orders as a value with its one text.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/ordersearch.h"
#include "tests/fakeservice/fakeorderservice.h"


namespace {

// Runs OrderSearch against FakeOrderService started in HTTP mode, checking which requests reach
// the fake, in what order and with what body, and which signals the search emits. Each slot first
// resets the fake's model, faults, handlers and recorded requests. It then steers the fake with
// setFault or setHandler per action and waits on the signals that Heard gathers. A search sends
// the switch action first and then the list under the branch the switch returned, while list() on
// the Refresh line sends the list alone. Each run ends in one found or failed signal, or in none
// when cancelled.
const QString kSwitch = QStringLiteral("&m=public&a=switch_shop");
const QString kOrderList = QStringLiteral("&m=order&a=order_list");
const QString kRawOrderList = QStringLiteral("&m=order&a=order_list_type_1");

// A keyword search sends searchtype=1 with the text as keyword. Other OrderQuery fields keep their
// defaults, which put ratio=90 in the body unless ratio is set false.
OrderService::OrderQuery keyword(const QString &text)
{
    OrderService::OrderQuery query;
    query.keyword = text;
    query.searchBy = OrderService::SearchBy::Keyword;
    return query;
}

// What the search said, in the order it said it.
struct Heard
{
    explicit Heard(OrderSearch *search)
    {
        // Connections use the search as context, so they end when the search is destroyed. found
        // keeps only each order's orderpayforkey, which is all the slots compare.
        QObject::connect(search, &OrderSearch::switched, search,
                         [this](const OrderService::Branch &branch, const QJsonObject &) { switched << branch; });
        QObject::connect(search, &OrderSearch::found, search,
                         [this](OrderSearch::Line line, const QJsonArray &orders, const QJsonObject &,
                                const OrderService::Branch &branch) {
                             QStringList numbers;
                             for (const QJsonValue &order : orders)
                                 numbers << order.toObject().value(QStringLiteral("orderpayforkey")).toString();
                             found << qMakePair(line, numbers);
                             listedUnder << branch;
                         });
        QObject::connect(search, &OrderSearch::failed, search,
                         [this](OrderSearch::Line line, const OrderSearch::Failure &failure) {
                             failed << qMakePair(line, failure);
                         });
    }
    // Every run that is not cancelled ends in exactly one found or failed signal, so the slots
    // wait on this sum rather than on either list.
    int endings() const { return found.size() + failed.size(); }

    QList<OrderService::Branch> switched;
    QList<QPair<OrderSearch::Line, QStringList>> found;
    // listedUnder is filled alongside found, so index i of both refers to the same answer.
    QList<OrderService::Branch> listedUnder;
    QList<QPair<OrderSearch::Line, OrderSearch::Failure>> failed;
};

} // namespace

class TestOrderSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void switchesThenLists();
    void failures_data();
    void failures();
    void listData_data();
    void listData();
    void noShopSendsNothing();
    void staleSearchDropped();
    void refreshAndSearchKeepTheirOwnAnswers();
    void handlerEndsSearchAfterSwitch();
    void rawFileList();
    void failureTexts_data();
    void failureTexts();

private:
    FakeOrderService m_fake;
};

void TestOrderSearch::initTestCase()
{
    QVERIFY(m_fake.start(FakeOrderService::Mode::Http));
    // g_indexUrl points every request at the fake. The 5000 ms transfer timeout bounds a stalled
    // request, and the 900 ms delays used later stay well under it.
    g_indexUrl = m_fake.indexUrl();
    BaseReq::setTransferTimeout(5000);
}

void TestOrderSearch::init()
{
    m_fake.loadModel(FakeModel::testData());
    m_fake.clearFaults();
    m_fake.clearHandlers();
    // Recorded requests are cleared only between slots, so counts such as requestsFor(kSwitch)
    // grow across the searches of one slot.
    m_fake.clearRequests();
}

void TestOrderSearch::switchesThenLists()
{
    OrderSearch search(OrderSearch::Setup{});
    Heard heard(&search);
    search.search(QStringLiteral("11"), keyword(QStringLiteral("A2024")));
    // The search is asynchronous: it is running right after the call and stops only once its
    // single ending arrives.
    QVERIFY(search.isRunning());
    QTRY_COMPARE(heard.endings(), 1);
    QVERIFY(!search.isRunning());

    QCOMPARE(heard.found.size(), 1);
    QCOMPARE(heard.found.first().first, OrderSearch::Line::Search);
    QCOMPARE(heard.found.first().second, (QStringList{QStringLiteral("A20240507001"), QStringLiteral("A20240612002")}));
    QCOMPARE(heard.switched.size(), 1);
    // The switch answer supplies eid 7001. The found branch carries the shop id passed in, plus
    // superid 9001 from that answer.
    QCOMPARE(heard.switched.first().eid, QStringLiteral("7001"));
    QCOMPARE(heard.listedUnder.first().shopId, QStringLiteral("11"));
    QCOMPARE(heard.listedUnder.first().superId, QStringLiteral("9001"));

    // The switch first, then the list under the branch the switch answered.
    const QList<FakeOrderService::Request> requests = m_fake.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).action(), kSwitch);
    QCOMPARE(requests.at(0).field(QStringLiteral("shopid")), QStringLiteral("11"));
    QCOMPARE(requests.at(1).action(), kOrderList);
    // Only a prefix is compared because the token value is not fixed. The fields run keyword,
    // searchtype, ratio, shopid, eid, superid, personid, with personid repeating the eid.
    QVERIFY(requests.at(1).body.startsWith("keyword=A2024&searchtype=1&ratio=90&shopid=11&eid=7001&superid=9001"
                                           "&personid=7001&token="));
}

void TestOrderSearch::failures_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<FakeOrderService::Fault>("fault");
    QTest::addColumn<OrderSearch::FailureKind>("kind");
    QTest::addColumn<QString>("serviceText");

    // CodeZeroMsg puts the refusal text under msg and CodeZeroMessage under message. With the
    // default Setup, the switch's words are found in msg and the list's in message.
    QTest::newRow("switch refused, words in msg")
        << kSwitch << FakeOrderService::Fault::CodeZeroMsg << OrderSearch::FailureKind::Refused << "门店已停用";
    QTest::newRow("switch lost") << kSwitch << FakeOrderService::Fault::CloseConnection
                                 << OrderSearch::FailureKind::NetworkFailed << "";
    QTest::newRow("list refused, code 0 with a message")
        << kOrderList << FakeOrderService::Fault::CodeZeroMessage << OrderSearch::FailureKind::Refused << "门店已停用";
    // HTTP 500 and a dropped connection both count as network failures. A reply that is not a JSON
    // object counts as not understood.
    QTest::newRow("list HTTP 500") << kOrderList << FakeOrderService::Fault::Http500
                                   << OrderSearch::FailureKind::NetworkFailed << "";
    QTest::newRow("list not JSON") << kOrderList << FakeOrderService::Fault::InvalidJson
                                   << OrderSearch::FailureKind::NotUnderstood << "";
    QTest::newRow("list an HTML page") << kOrderList << FakeOrderService::Fault::HtmlPage
                                       << OrderSearch::FailureKind::NotUnderstood << "";
    QTest::newRow("list a JSON array") << kOrderList << FakeOrderService::Fault::TopLevelArray
                                       << OrderSearch::FailureKind::NotUnderstood << "";
    // The service's own words, even under a code that is no text.
    QTest::newRow("list code a number") << kOrderList << FakeOrderService::Fault::NumericCode
                                        << OrderSearch::FailureKind::Refused << "获取成功";
}

void TestOrderSearch::failures()
{
    QFETCH(QString, action);
    QFETCH(FakeOrderService::Fault, fault);
    QFETCH(OrderSearch::FailureKind, kind);
    QFETCH(QString, serviceText);

    // The text given here is what a refusing fault puts in its reply. A refusal carries it back as
    // serviceText, while network and parse failures carry none.
    m_fake.setFault(action, fault, QStringLiteral("门店已停用"));
    OrderSearch search(OrderSearch::Setup{});
    Heard heard(&search);
    search.search(QStringLiteral("11"), keyword(QString()));
    QTRY_COMPARE(heard.endings(), 1);
    QVERIFY(!search.isRunning());
    QCOMPARE(heard.failed.size(), 1);
    QCOMPARE(heard.failed.first().first, OrderSearch::Line::Search);
    QCOMPARE(heard.failed.first().second.kind, kind);
    QCOMPARE(heard.failed.first().second.serviceText, serviceText);
    // A failed switch stops the search before any list request is sent.
    if (action == kSwitch) {
        QVERIFY(heard.switched.isEmpty());
        QVERIFY(m_fake.requestsFor(kOrderList).isEmpty());
    }
    // Nothing more comes.
    QTest::qWait(50);
    QCOMPARE(heard.endings(), 1);
}

void TestOrderSearch::listData_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<bool>("present");
    QTest::addColumn<OrderSearch::FailureKind>("kind");
    using Kind = OrderSearch::FailureKind;
    QTest::newRow("a text") << QJsonValue(QStringLiteral("暂无数据")) << true << Kind::NotUnderstood;
    QTest::newRow("an empty text") << QJsonValue(QString()) << true << Kind::NotUnderstood;
    QTest::newRow("an object") << QJsonValue(QJsonObject{{"1", QJsonObject{{"orderpayforkey", "A1"}}}}) << true
                               << Kind::NotUnderstood;
    QTest::newRow("a number") << QJsonValue(0) << true << Kind::NotUnderstood;
    QTest::newRow("false") << QJsonValue(false) << true << Kind::NotUnderstood;
    // Only an empty array, JSON null or a missing data key means no orders. An object keyed like
    // an array is still not understood.
    QTest::newRow("an empty list") << QJsonValue(QJsonArray()) << true << Kind::NoOrders;
    QTest::newRow("null") << QJsonValue() << true << Kind::NoOrders;
    QTest::newRow("missing") << QJsonValue() << false << Kind::NoOrders;
}

// A successful list whose "data" is no list of orders: only a list that is
// empty or absent is a search that found nothing.
void TestOrderSearch::listData()
{
    QFETCH(QJsonValue, data);
    QFETCH(bool, present);
    QFETCH(OrderSearch::FailureKind, kind);
    // The handler replaces the fake's list answer with a code "1" success whose data is the row's
    // value, inserted only when present.
    m_fake.setHandler(kOrderList, [data, present](const FakeOrderService::Request &) {
        QJsonObject reply{{"code", "1"}, {"message", "获取成功"}};
        if (present)
            reply.insert("data", data);
        return reply;
    });
    OrderSearch search(OrderSearch::Setup{});
    Heard heard(&search);
    search.search(QStringLiteral("11"), keyword(QString()));
    QTRY_COMPARE(heard.endings(), 1);
    QCOMPARE(heard.failed.size(), 1);
    QCOMPARE(heard.failed.first().second.kind, kind);
    // failureText gives the fixed no-orders text for NoOrders and the fixed not-understood text
    // for every other row.
    QCOMPARE(OrderSearch::failureText(heard.failed.first().second),
             kind == OrderSearch::FailureKind::NoOrders ? QStringLiteral("未检索到订单")
                                                        : QStringLiteral("搜索订单失败：服务器回复无法识别"));
}

void TestOrderSearch::noShopSendsNothing()
{
    OrderSearch search(OrderSearch::Setup{});
    Heard heard(&search);
    search.search(QString(), keyword(QStringLiteral("A")));
    // Said at once: there is nothing to wait for.
    QCOMPARE(heard.failed.size(), 1);
    QCOMPARE(heard.failed.first().second.kind, OrderSearch::FailureKind::NoShop);
    QVERIFY(!search.isRunning());
    QTest::qWait(50);
    // The wait gives any stray request time to reach the fake before the emptiness check.
    QVERIFY(m_fake.requests().isEmpty());
    QCOMPARE(OrderSearch::failureText(heard.failed.first().second), OrderService::noShopText());
}

void TestOrderSearch::staleSearchDropped()
{
    OrderSearch search(OrderSearch::Setup{});
    Heard heard(&search);
    // The search's BaseReq requests are its children, so when none remain every reply, stale or
    // not, has been handled.
    const auto settled = [&search]() { return search.findChildren<BaseReq *>().isEmpty(); };
    // The first search's list comes while the second's is still on its way.
    m_fake.setFault(kOrderList, FakeOrderService::Fault::Delay, QString(), 300);
    search.search(QStringLiteral("11"), keyword(QStringLiteral("A20240507001")));
    // Waiting until the first list reaches the fake means the second search starts while that
    // answer is still 300 ms away. The 900 ms delay then makes the stale answer arrive first.
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 1);
    m_fake.setFault(kOrderList, FakeOrderService::Fault::Delay, QString(), 900);
    search.search(QStringLiteral("11"), keyword(QStringLiteral("A20240612002")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
    // Only the second search ends; the first one's answer, though earlier, is dropped.
    QCOMPARE(heard.endings(), 1);
    QCOMPARE(heard.found.first().second, QStringList{QStringLiteral("A20240612002")});

    // A failure of an earlier search is dropped as well: a search that
    // failed late does not speak over the one under way.
    m_fake.clearFaults();
    m_fake.setFault(kSwitch, FakeOrderService::Fault::Http500, QString(), 300);
    search.search(QStringLiteral("11"), keyword(QString()));
    // Three switch requests: one from each earlier search plus this one, since requests are
    // cleared only between slots.
    QTRY_COMPARE(m_fake.requestsFor(kSwitch).size(), 3);
    m_fake.setFault(kSwitch, FakeOrderService::Fault::Delay, QString(), 900);
    search.search(QStringLiteral("11"), keyword(QStringLiteral("A20240507001")));
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
    // One ending from the first half plus one here. The earlier search's HTTP 500 is dropped
    // rather than reported.
    QCOMPARE(heard.endings(), 2);
    QVERIFY(heard.failed.isEmpty());
    QCOMPARE(heard.found.last().second, QStringList{QStringLiteral("A20240507001")});
}

void TestOrderSearch::refreshAndSearchKeepTheirOwnAnswers()
{
    OrderSearch search(OrderSearch::Setup{});
    Heard heard(&search);
    // The values match what the switch returns for shop 11, so the refresh lists under the same
    // branch a search would.
    const OrderService::Branch branch{QStringLiteral("11"), QStringLiteral("7001"), QStringLiteral("9001")};
    // A refresh that is slow, then a search: neither drops the other.
    m_fake.setFault(kOrderList, FakeOrderService::Fault::Delay, QString(), 400);
    // list() on the Refresh line sends the list request straight away under the given branch, with
    // no switch before it.
    search.list(OrderSearch::Line::Refresh, branch, keyword(QStringLiteral("A20240507001")));
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 1);
    m_fake.clearFaults();
    search.search(QStringLiteral("11"), keyword(QStringLiteral("A20240612002")));
    // The refresh is still running after the search starts, because each line tracks its own
    // request.
    QVERIFY(search.isRunning(OrderSearch::Line::Refresh));
    QTRY_COMPARE(heard.endings(), 2);
    QCOMPARE(heard.found.size(), 2);
    // The search's answer arrives first because the refresh list was delayed 400 ms and the faults
    // were cleared before the search's list.
    QCOMPARE(heard.found.at(0).first, OrderSearch::Line::Search);
    QCOMPARE(heard.found.at(0).second, QStringList{QStringLiteral("A20240612002")});
    QCOMPARE(heard.found.at(1).first, OrderSearch::Line::Refresh);
    QCOMPARE(heard.found.at(1).second, QStringList{QStringLiteral("A20240507001")});
    // The refresh lists without switching.
    QCOMPARE(m_fake.requestsFor(kSwitch).size(), 1);

    // Two refreshes: the newer one's answer only, though the older one's
    // comes first.
    m_fake.setFault(kOrderList, FakeOrderService::Fault::Delay, QString(), 300);
    search.list(OrderSearch::Line::Refresh, branch, keyword(QStringLiteral("A20240507001")));
    // Three list requests: the refresh and search above plus this refresh.
    QTRY_COMPARE(m_fake.requestsFor(kOrderList).size(), 3);
    m_fake.setFault(kOrderList, FakeOrderService::Fault::Delay, QString(), 900);
    search.list(OrderSearch::Line::Refresh, branch, keyword(QStringLiteral("没有这个订单")));
    QTRY_COMPARE_WITH_TIMEOUT(search.findChildren<BaseReq *>().size(), 0, 5000);
    // Three endings in all. The older refresh's answer is dropped, and the newer one's keyword
    // matches no order, so it ends as NoOrders on the Refresh line.
    QCOMPARE(heard.endings(), 3);
    QCOMPARE(heard.failed.size(), 1);
    QCOMPARE(heard.failed.first().first, OrderSearch::Line::Refresh);
    QCOMPARE(heard.failed.first().second.kind, OrderSearch::FailureKind::NoOrders);
}

void TestOrderSearch::handlerEndsSearchAfterSwitch()
{
    OrderSearch search(OrderSearch::Setup{});
    Heard heard(&search);
    // This handler is connected after Heard's, so the switch is recorded before cancel() runs
    // inside the signal.
    connect(&search, &OrderSearch::switched, &search, [&search]() { search.cancel(); });
    search.search(QStringLiteral("11"), keyword(QString()));
    QTRY_COMPARE(heard.switched.size(), 1);
    QVERIFY(!search.isRunning());
    QTest::qWait(100);
    // Cancelling from the switched handler keeps the list request from being sent, and cancel
    // emits neither found nor failed.
    QVERIFY(m_fake.requestsFor(kOrderList).isEmpty());
    QCOMPARE(heard.endings(), 0);
}

void TestOrderSearch::rawFileList()
{
    OrderSearch::Setup setup;
    // Setup picks the list action and, for each step, which reply fields hold the service's text.
    setup.listAction = OrderService::Action::RawOrderList;
    setup.switchText = OrderService::TextField::MessageOrMsg;
    setup.listText = OrderService::TextField::MessageOrMsg;
    OrderSearch search(setup);
    Heard heard(&search);
    OrderService::OrderQuery query = keyword(QString());
    // With ratio off, the body leaves out the ratio field, as the prefix check below shows.
    query.ratio = false;
    search.search(QStringLiteral("11"), query);
    QTRY_COMPARE(heard.endings(), 1);
    QCOMPARE(m_fake.requestsFor(kRawOrderList).size(), 1);
    QVERIFY(m_fake.requestsFor(kOrderList).isEmpty());
    QVERIFY(m_fake.requestsFor(kRawOrderList).first().body.startsWith("keyword=&searchtype=1&shopid=11&eid=7001"));

    // A refusal in "msg" where the list usually says "message".
    m_fake.setFault(kRawOrderList, FakeOrderService::Fault::CodeZeroMsg, QStringLiteral("没有原始档权限"));
    search.search(QStringLiteral("11"), query);
    QTRY_COMPARE(heard.endings(), 2);
    // With MessageOrMsg, the refusal text is read from msg, and it is the only failure of this
    // slot.
    QCOMPARE(heard.failed.first().second.serviceText, QStringLiteral("没有原始档权限"));
}

void TestOrderSearch::failureTexts_data()
{
    QTest::addColumn<OrderSearch::FailureKind>("kind");
    QTest::addColumn<QString>("serviceText");
    QTest::addColumn<QString>("text");

    // Each kind maps to one fixed text, except Refused, which shows the service's own words when
    // there are any and a fixed text only when they are empty.
    QTest::newRow("network") << OrderSearch::FailureKind::NetworkFailed << ""
                             << "搜索订单失败：网络连接失败，请稍后重试";
    QTest::newRow("not understood") << OrderSearch::FailureKind::NotUnderstood << ""
                                    << "搜索订单失败：服务器回复无法识别";
    QTest::newRow("refused, the service's words") << OrderSearch::FailureKind::Refused << "门店已停用"
                                                  << "门店已停用";
    QTest::newRow("refused without words") << OrderSearch::FailureKind::Refused << ""
                                           << "搜索订单失败：服务器未说明原因";
    QTest::newRow("no orders") << OrderSearch::FailureKind::NoOrders << "" << "未检索到订单";
}

void TestOrderSearch::failureTexts()
{
    QFETCH(OrderSearch::FailureKind, kind);
    QFETCH(QString, serviceText);
    QFETCH(QString, text);
    QCOMPARE(OrderSearch::failureText(OrderSearch::Failure{kind, serviceText}), text);
}

QTEST_GUILESS_MAIN(TestOrderSearch)
#include "tst_ordersearch.moc"
