#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QVector>

#include "importfiles/jobs/importrecords.h"

class OrderNumberButtonDelegate;

// The import window's order table: one row per listed order with its
// names, counts, picked files, state, the row's buttons and its folder.
// The columns fit the pane, giving way in a fixed order; the rows' button
// strips exist only for the rows in view.
class ImportOrderTable : public QTableWidget
{
    Q_OBJECT

public:
    enum class Column {
        Number,
        ManName,
        WomanName,
        Photographer,
        OriginalCount,
        RetouchedCount,
        RawCount,
        MakeupArtist,
        Picked,
        State,
        Actions,
        Path,
    };
    // The column's header.
    static QString label(Column column);

    // type: the window's ImportType, which decides the count columns.
    explicit ImportOrderTable(int type, QWidget *parent = nullptr);

    // The headers in column order.
    QStringList headers() const;
    // The text of the cell under the header; empty when there is none.
    QString cellText(int row, const QString &header) const;

    // Whether the rows built from now on offer to open their folder.
    void setFolderButtons(bool shown) { m_folderButtons = shown; }
    // Fills row (already in the table) from the order.
    void addOrderRow(const ImportOrder &order, int row);
    // Drops every row.
    void clearRows();

    // Each does nothing when the row is outside the table.
    void setCellText(int row, Column column, const QString &text);
    void setOrderState(int row, const ImportOrderState &state);
    // The number picked, and the state that goes with it.
    void setSelectedCount(int row, int count);
    void setImportPath(int row, const QString &path);
    // The counts a report of the order returned, in the columns there are.
    void setCounts(int row, const ImportOrder &order);

    // The width the table needs at least: the order number whole, the
    // least of every other column, the scroll bar and the frame.
    int leastWidth() const { return m_leastWidth; }

signals:
    void selectFilesClicked(int row);
    void clearFilesClicked(int row);
    void openDirClicked(int row);
    // The row's order number, drawn as a link, was clicked.
    void orderNumberClicked(int row, QString text);

protected:
    bool viewportEvent(QEvent *event) override;

private:
    int columnOf(Column column) const;
    QTableWidgetItem *cellItem(int row, Column column) const;
    void noteCellText(int row, int column, const QString &text);
    bool isRowNearView(int row) const;
    void placeRowButtons();
    void makeFileButtons(int row);
    void fitColumns();

    QVector<Column> m_columns;
    bool m_folderButtons = true;
    // Per column: the widest text written so far with its paddings (the
    // header's to start with), and the paddings themselves.
    QVector<int> m_contentWidths;
    QVector<int> m_cellPaddings;
    // Rows that have their button strip: those in view and a few more.
    QSet<int> m_stripRows;
    static constexpr int kSpareStripRows = 4;
    int m_stripWidth = 0;
    int m_leastWidth = 0;
    OrderNumberButtonDelegate *m_numberDelegate = nullptr;
};
