#pragma once

#include <QWidget>

class ImportFileTableModel;
class QTableView;
class QVBoxLayout;

// The import window's right pane: the picked files of the shown order,
// each with its state and, when its copy failed, the retry button. Below
// it the window may add a view of its own (the originals view).
class ImportFilePane : public QWidget
{
    Q_OBJECT

public:
    explicit ImportFilePane(QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }
    ImportFileTableModel *model() const { return m_model; }
    // Puts widget below the file list, with the list's share of the room
    // for stretch 1.
    void addBelow(QWidget *widget, int stretch);

signals:
    // The retry button of the file table's row.
    void retryClicked(int row);

private:
    QVBoxLayout *m_layout = nullptr;
    QTableView *m_view = nullptr;
    ImportFileTableModel *m_model = nullptr;
};
