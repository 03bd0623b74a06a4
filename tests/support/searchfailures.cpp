/*
 * Fills a Qt Test data table with the ways an order search can fail, so it belongs in a test's
 * _data function. Each row names the request the fake service spoils, the fault it answers that
 * request with, and the text the window must show. The expected texts come from
 * OrderSearch::failureText, or from the fake's refusal words, with boxPrefix put in front of each.
 */
#include "tests/support/searchfailures.h"

#include <QTest>

#include "base/ordersearch.h"
#include "tests/fakeservice/fakeorderservice.h"

namespace SearchFailures {

void addRows(const QString &boxPrefix)
{
    // The "action" column holds these query-string fragments, which pick out the request the fake
    // service turns into the fault.
    const QString kSwitch = QStringLiteral("&m=public&a=switch_shop");
    const QString kOrderList = QStringLiteral("&m=order&a=order_list");
    // The detail field is left empty, so the text depends only on the failure kind. A closed
    // connection and an HTTP 500 therefore expect the same box.
    const QString network =
        boxPrefix + OrderSearch::failureText({OrderSearch::FailureKind::NetworkFailed, QString()});
    const QString notUnderstood =
        boxPrefix + OrderSearch::failureText({OrderSearch::FailureKind::NotUnderstood, QString()});
    // The fake's refusals carry the words the test gives the fault.
    const QString refused = boxPrefix + QStringLiteral("门店已停用");

    QTest::addColumn<QString>("action");
    QTest::addColumn<FakeOrderService::Fault>("fault");
    QTest::addColumn<QString>("box");
    // There are eight rows: three faults on the shop switch and five on the order list. Both
    // refusal faults expect the same refused text.
    QTest::newRow("shop switch lost") << kSwitch << FakeOrderService::Fault::CloseConnection << network;
    QTest::newRow("shop switch an HTML page") << kSwitch << FakeOrderService::Fault::HtmlPage << notUnderstood;
    QTest::newRow("shop switch refused, words in msg") << kSwitch << FakeOrderService::Fault::CodeZeroMsg << refused;
    QTest::newRow("order list HTTP 500") << kOrderList << FakeOrderService::Fault::Http500 << network;
    QTest::newRow("order list not json") << kOrderList << FakeOrderService::Fault::InvalidJson << notUnderstood;
    QTest::newRow("order list an HTML page") << kOrderList << FakeOrderService::Fault::HtmlPage << notUnderstood;
    // A list that is no list is no search that found nothing.
    QTest::newRow("order list data a text") << kOrderList << FakeOrderService::Fault::DataAsText << notUnderstood;
    QTest::newRow("order list refused") << kOrderList << FakeOrderService::Fault::CodeZeroMessage << refused;
}

} // namespace SearchFailures
