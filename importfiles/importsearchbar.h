#pragma once

#include <QString>
#include <QWidget>

#include "base/orderservice.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// The import window's search bar: the branch, what to search by, the
// words or the date, and 搜索.
class ImportSearchBar : public QWidget
{
    Q_OBJECT

public:
    explicit ImportSearchBar(QWidget *parent = nullptr);

    // The chosen branch's id; empty when the account has none.
    QString shopId() const { return m_shopId; }
    // The search as the fields say.
    OrderService::OrderQuery query() const;

signals:
    // 搜索, or Return in the words.
    void searchRequested();

private:
    void onBranchSelectionChanged(int index);
    // Shows the field of the search type: the words, or one of the dates.
    void onSearchTypeChanged(int index);

    QString m_shopId;
    QComboBox *m_branchCombo = nullptr;
    QComboBox *m_searchTypeCombo = nullptr;
    QLineEdit *m_keywordEdit = nullptr;
    QDateEdit *m_shootDateEdit = nullptr;
    QDateEdit *m_selectDateEdit = nullptr;
};
