#pragma once

#include <QString>

// The ways an order search of a tool window fails, as rows of a Qt Test
// table: the columns "action" (the request that fails), "fault" (what the
// fake service does) and "box" (the text the window shows, boxPrefix before
// it). The texts come from OrderSearch::failureText, whose words
// tst_ordersearch pins; a window's test checks that it shows the right one.
namespace SearchFailures {

void addRows(const QString &boxPrefix = QString());

} // namespace SearchFailures
