#include "importfiles/importordertable.h"

#include <optional>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>

#include "base/k.h"
#include "base/servicetext.h"
#include "importfiles/importlook.h"
#include "public/columnfit.h"
#include "public/ordernumberbuttondelegate.h"
#include "public/theme.h"

namespace {

using Column = ImportOrderTable::Column;

QString rowButtonStyle(const QString &colour, const QString &hover)
{
    return QStringLiteral("QPushButton { background-color: ") + colour
        + QStringLiteral("; color: white; border: none; border-radius: 4px; font-size: ")
        + K::instance()->scaleText(10) + QStringLiteral("px; }QPushButton:hover { background-color: ") + hover
        + QStringLiteral("; }");
}

// The colour of a state's text; none for the counts while copying and for
// a mixed outcome, which keep the colour the cell has.
std::optional<Theme::Colour> stateColour(const ImportOrderState &state)
{
    switch (state.phase) {
    case ImportOrderState::Unpicked:
        return Theme::textFaint;
    case ImportOrderState::Picked:
        return Theme::accent;
    case ImportOrderState::Started:
        return Theme::importBusy;
    case ImportOrderState::Copying:
        return std::nullopt;
    case ImportOrderState::Finished:
        if (state.failed == 0)
            return Theme::importDone;
        return std::nullopt;
    case ImportOrderState::Reimport:
    case ImportOrderState::ReportFailed:
    case ImportOrderState::Interrupted:
        break;
    }
    return Theme::importFailed;
}

bool isName(Column column)
{
    return column == Column::ManName || column == Column::WomanName || column == Column::Photographer
        || column == Column::MakeupArtist;
}

} // namespace

QString ImportOrderTable::label(Column column)
{
    switch (column) {
    case Column::Number:
        return QStringLiteral("订单号");
    case Column::ManName:
        return QStringLiteral("男姓名");
    case Column::WomanName:
        return QStringLiteral("女姓名");
    case Column::Photographer:
        return QStringLiteral("摄影师");
    case Column::OriginalCount:
        return QStringLiteral("已导原片");
    case Column::RetouchedCount:
        return QStringLiteral("已导精修");
    case Column::RawCount:
        return QStringLiteral("已导原始档");
    case Column::MakeupArtist:
        return QStringLiteral("化妆师");
    case Column::Picked:
        return QStringLiteral("本次已选");
    case Column::State:
        return QStringLiteral("照片状态");
    case Column::Actions:
        return QStringLiteral("操作");
    case Column::Path:
        break;
    }
    return QStringLiteral("导片路径");
}

ImportOrderTable::ImportOrderTable(int type, QWidget *parent)
    : QTableWidget(parent)
{
    K *k = K::instance();
    m_columns = {Column::Number, Column::ManName, Column::WomanName, Column::Photographer};
    if (type == Retouched)
        m_columns << Column::RetouchedCount;
    else
        m_columns << Column::OriginalCount << Column::RawCount;
    m_columns << Column::MakeupArtist << Column::Picked << Column::State << Column::Actions << Column::Path;

    setObjectName(QStringLiteral("orderTable"));
    setColumnCount(m_columns.size());
    setHorizontalHeaderLabels(headers());
    ImportLook::setUpTable(this, QStringLiteral("QTableWidget"), k->scale(45));
    setSortingEnabled(false);
    // Widths are set by fitColumns from the texts measured as the cells
    // are written: a header fitting its columns to their contents measures
    // every row at each change, which stalls on a long list.
    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(columnOf(Column::Number), QHeaderView::Interactive);
    ensurePolished();
    m_contentWidths = QVector<int>(m_columns.size(), 0);
    m_cellPaddings = QVector<int>(m_columns.size(), -1);
    for (int column = 0; column < m_columns.size(); ++column)
        m_contentWidths[column] = header->sectionSizeHint(column);
    m_numberDelegate = new OrderNumberButtonDelegate(this);
    setItemDelegateForColumn(columnOf(Column::Number), m_numberDelegate);
    connect(m_numberDelegate, &OrderNumberButtonDelegate::orderNumberClicked, this,
            &ImportOrderTable::orderNumberClicked);
    // Button strips only for the rows in view: a cell widget per row of a
    // long list is thousands of widgets, each moved on every scroll.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ImportOrderTable::placeRowButtons);
    fitColumns();
}

QStringList ImportOrderTable::headers() const
{
    QStringList labels;
    for (Column column : m_columns)
        labels << label(column);
    return labels;
}

int ImportOrderTable::columnOf(Column column) const
{
    return m_columns.indexOf(column);
}

QTableWidgetItem *ImportOrderTable::cellItem(int row, Column column) const
{
    const int index = columnOf(column);
    if (row < 0 || row >= rowCount() || index < 0)
        return nullptr;
    return item(row, index);
}

QString ImportOrderTable::cellText(int row, const QString &header) const
{
    const int column = headers().indexOf(header);
    const QTableWidgetItem *cell = row >= 0 && row < rowCount() && column >= 0 ? item(row, column) : nullptr;
    return cell ? cell->text() : QString();
}

void ImportOrderTable::setCellText(int row, Column column, const QString &text)
{
    if (QTableWidgetItem *cell = cellItem(row, column)) {
        const QString shown = ServiceText::cell(text);
        cell->setText(shown);
        cell->setToolTip(shown);
        noteCellText(row, cell->column(), shown);
    }
}

void ImportOrderTable::setOrderState(int row, const ImportOrderState &state)
{
    QTableWidgetItem *cell = cellItem(row, Column::State);
    if (!cell)
        return;
    const QString text = ImportRecords::stateText(state);
    cell->setText(text);
    // A narrow column ends the text in an ellipsis: the tip holds it whole,
    // and what the state asks of the user.
    const QString hint = ImportRecords::stateHint(state);
    cell->setToolTip(hint.isEmpty() ? text : text + QStringLiteral("：") + hint);
    noteCellText(row, cell->column(), text);
    if (const std::optional<Theme::Colour> colour = stateColour(state))
        cell->setForeground(colour->color());
}

void ImportOrderTable::setSelectedCount(int row, int count)
{
    setCellText(row, Column::Picked, QString::number(count));
    setOrderState(row, {count < 1 ? ImportOrderState::Unpicked : ImportOrderState::Picked});
}

void ImportOrderTable::setImportPath(int row, const QString &path)
{
    setCellText(row, Column::Path, path);
}

void ImportOrderTable::setCounts(int row, const ImportOrder &order)
{
    setCellText(row, Column::OriginalCount, order.number_yuanpian);
    setCellText(row, Column::RawCount, order.number_yuanshidang);
    setCellText(row, Column::RetouchedCount, order.number_jingxiu);
}

void ImportOrderTable::clearRows()
{
    m_stripRows.clear();
    setRowCount(0);
}

void ImportOrderTable::addOrderRow(const ImportOrder &order, int row)
{
    for (int index = 0; index < m_columns.size(); ++index) {
        const Column column = m_columns.at(index);
        QString text;
        switch (column) {
        case Column::Number:
            text = ImportRecords::orderLabel(order);
            break;
        case Column::ManName:
            text = order.mname;
            break;
        case Column::WomanName:
            text = order.wname;
            break;
        case Column::Photographer:
            text = order.role1;
            break;
        case Column::OriginalCount:
            text = order.number_yuanpian;
            break;
        case Column::RetouchedCount:
            text = order.number_jingxiu;
            break;
        case Column::RawCount:
            text = order.number_yuanshidang;
            break;
        case Column::MakeupArtist:
            text = order.role2;
            break;
        case Column::Picked:
            text = QString::number(order.files.size());
            break;
        case Column::State:
            text = ImportRecords::stateText({ImportOrderState::Unpicked});
            break;
        case Column::Actions:
            if (isRowNearView(row)) {
                makeFileButtons(row);
                m_stripRows.insert(row);
            }
            continue;
        case Column::Path: {
            const QString shown = ServiceText::cell(order.importPath);
            auto *path = new QTableWidgetItem(shown);
            path->setToolTip(shown);
            setItem(row, index, path);
            continue;
        }
        }
        text = ServiceText::cell(text);
        auto *cell = new QTableWidgetItem(text);
        cell->setTextAlignment(Qt::AlignCenter);
        // A narrow pane ends a long text in an ellipsis; the whole text
        // stays at hand.
        cell->setToolTip(text);
        if (column == Column::State)
            cell->setForeground(Theme::textFaint.color());
        setItem(row, index, cell);
        noteCellText(row, index, text);
    }
}

void ImportOrderTable::makeFileButtons(int row)
{
    K *k = K::instance();
    auto *strip = new QWidget(this);
    strip->setStyleSheet(QStringLiteral("QWidget {background: transparent;}"));
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);

    const auto makeButton = [&](const QString &text, const QString &name, int width, const QString &colour,
                                const QString &hover) {
        auto *button = new QPushButton(text, strip);
        button->setObjectName(name);
        button->setFixedSize(k->scale(width), k->scale(26));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(rowButtonStyle(colour, hover));
        layout->addWidget(button);
        return button;
    };
    QPushButton *select = makeButton(QStringLiteral("选择文件"), QStringLiteral("selectFilesButton"), 60,
                                     Theme::importBlue.name(), Theme::importBlueDeep.name());
    connect(select, &QPushButton::clicked, this, [this, row]() { emit selectFilesClicked(row); });
    QPushButton *clear = makeButton(QStringLiteral("清空已选"), QStringLiteral("clearFilesButton"), 45,
                                    Theme::importRed.name(), Theme::importRedDeep.name());
    connect(clear, &QPushButton::clicked, this, [this, row]() { emit clearFilesClicked(row); });
    if (m_folderButtons) {
        QPushButton *open = makeButton(QStringLiteral("打开目录"), QStringLiteral("openDirButton"), 45,
                                       Theme::importGrey.name(), Theme::importGreyDeep.name());
        connect(open, &QPushButton::clicked, this, [this, row]() { emit openDirClicked(row); });
    }
    layout->addStretch(1);
    if (m_stripWidth <= 0) {
        strip->ensurePolished();
        m_stripWidth = layout->sizeHint().width();
    }
    const int column = columnOf(Column::Actions);
    if (column >= 0)
        setCellWidget(row, column, strip);
}

bool ImportOrderTable::isRowNearView(int row) const
{
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    const int spare = kSpareStripRows * rowHeight;
    const int top = rowViewportPosition(row);
    return top + rowHeight >= -spare && top <= viewport()->height() + spare;
}

void ImportOrderTable::placeRowButtons()
{
    const int column = columnOf(Column::Actions);
    if (column < 0)
        return;
    for (auto it = m_stripRows.begin(); it != m_stripRows.end();) {
        if (*it >= rowCount() || !isRowNearView(*it)) {
            removeCellWidget(*it, column);
            it = m_stripRows.erase(it);
        } else {
            ++it;
        }
    }
    const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
    const int first = qMax(0, rowAt(0) - kSpareStripRows);
    const int last = qMin(rowCount() - 1, first + viewport()->height() / rowHeight + 2 * kSpareStripRows + 1);
    for (int row = first; row <= last; ++row) {
        if (!m_stripRows.contains(row) && isRowNearView(row)) {
            makeFileButtons(row);
            m_stripRows.insert(row);
        }
    }
}

bool ImportOrderTable::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        fitColumns();
        placeRowButtons();
    }
    return QTableWidget::viewportEvent(event);
}

void ImportOrderTable::noteCellText(int row, int column, const QString &text)
{
    if (column < 0 || column >= m_contentWidths.size())
        return;
    if (m_cellPaddings.at(column) < 0) {
        // The delegate's size hint holds the style sheet's paddings (and the
        // link's font for the order number); measured once per column, the
        // rest is the text's advance. The slack keeps the last glyph whole
        // where a hinted font draws a pixel wider than it measures.
        const QModelIndex index = model()->index(row, column);
        if (!index.isValid())
            return;
        m_cellPaddings[column] = qMax(0, sizeHintForIndex(index).width()
                                             - fontMetrics().horizontalAdvance(index.data().toString()))
            + K::instance()->scale(4);
    }
    const int wanted = fontMetrics().horizontalAdvance(text) + m_cellPaddings.at(column);
    // Widths only grow, so a long list fits its columns a few times, not
    // once per row.
    if (wanted > m_contentWidths.at(column)) {
        m_contentWidths[column] = wanted;
        fitColumns();
    }
}

void ImportOrderTable::fitColumns()
{
    if (m_contentWidths.size() != m_columns.size())
        return;
    K *k = K::instance();
    const int columns = m_columns.size();
    const int available = viewport()->width();
    // A text column keeps three characters and the ellipsis, or its whole
    // text when that is shorter.
    const int textLeast = ImportLook::textMinimum(this);
    const int padding = ImportLook::kItemPadding;

    QVector<int> wanted(columns);
    QVector<int> least(columns);
    for (int index = 0; index < columns; ++index) {
        const Column column = m_columns.at(index);
        if (column == Column::Actions) {
            wanted[index] = k->scale(200);
            // The buttons of the strip side by side.
            // Before the first strip is made its width is not known: the
            // panes are sized on the first show, so its whole room is kept.
            least[index] = m_stripWidth > 0 ? qMin(wanted.at(index), m_stripWidth + padding) : wanted.at(index);
        } else if (column == Column::Path) {
            wanted[index] = k->scale(500);
            // The end of a path: the order's own folder (its number) after
            // the ellipsis.
            least[index] = fontMetrics().horizontalAdvance(QStringLiteral("\u2026DD20240601001-1")) + padding + 2;
        } else {
            wanted[index] = m_contentWidths.at(index);
            // Room for an order number as the service makes them before
            // any is listed: the panes are sized on the first show.
            if (column == Column::Number)
                wanted[index] = qMax(wanted.at(index), fontMetrics().horizontalAdvance(QStringLiteral("DD20240601001-1"))
                                                           + padding + k->scale(4));
            least[index] = qMin(wanted.at(index), textLeast);
            // The state is what the user reads the row for: never cut.
            if (column == Column::State)
                least[index] = wanted.at(index);
        }
    }
    m_leastWidth = width() - available;
    for (int index = 0; index < columns; ++index)
        m_leastWidth += m_columns.at(index) == Column::Number ? wanted.at(index) : least.at(index);

    // The path gives way first, then the people's names, then the counts,
    // then the room the row's buttons leave empty, the order number last
    // (the state and the buttons themselves never).
    QVector<ColumnFit::Column> fit(columns);
    for (int index = 0; index < columns; ++index) {
        const Column column = m_columns.at(index);
        int level = 3;
        if (column == Column::Path)
            level = 1;
        else if (isName(column))
            level = 2;
        else if (column == Column::Actions)
            level = 4;
        else if (column == Column::Number)
            level = 5;
        fit[index] = {wanted.at(index), least.at(index), level};
    }
    const QVector<int> widths = ColumnFit::widths(fit, available, false);
    for (int index = 0; index < columns; ++index) {
        if (columnWidth(index) != widths.at(index))
            setColumnWidth(index, widths.at(index));
    }
}
