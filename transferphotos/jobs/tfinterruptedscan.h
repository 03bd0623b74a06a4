#pragma once

#include <QList>

#include "base/orderinfo.h"
#include "base/unfinishedscan.h"

// Looks for the photo-transfer orders of a search whose last run was cut
// short: their folders, built from the orders, still hold the run's note
// (TfUnfinished).
class TfInterruptedScan : public UnfinishedScan
{
    Q_OBJECT

public:
    explicit TfInterruptedScan(QObject *parent = nullptr);

    // Looks at the folders of orders (each with its row and id).
    void start(const QList<OrderInfo> &orders);
};
