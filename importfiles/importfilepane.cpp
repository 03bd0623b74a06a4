#include "importfiles/importfilepane.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "base/k.h"
#include "importfiles/filebuttondelegate.h"
#include "importfiles/importfiletablemodel.h"
#include "importfiles/importlook.h"
#include "public/columnfit.h"
#include "public/theme.h"

ImportFilePane::ImportFilePane(QWidget *parent)
    : QWidget(parent)
{
    K *k = K::instance();
    setStyleSheet(Theme::sheet(QStringLiteral("background-color: @panel;")));
    m_layout = new QVBoxLayout(this);
    // Narrow edges: at 1366 pixels this pane is as wide as the originals'
    // bar, and every pixel it takes is the order table's.
    m_layout->setContentsMargins(6, 10, 6, 10);
    m_layout->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("待导入文件列表"), this);
    title->setStyleSheet(Theme::sheet(QStringLiteral("QLabel { font-size: ") + ImportLook::px(14)
                                      + QStringLiteral("px; font-weight: 600; color: @text; padding: 5px 0; }")));

    m_model = new ImportFileTableModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("fileTableView"));
    m_view->setModel(m_model);
    ImportLook::setUpTable(m_view, QStringLiteral("QTableView"), k->scale(40));
    m_view->setMouseTracking(true);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_view->ensurePolished();
    // The pane has the narrow side of a laptop's screen: the path gives way
    // first, then the retry button's spare room, then the name; the status
    // keeps its header's width. The retry button stays on screen.
    auto *columnFit = new ColumnFit(m_view, {{k->scale(150), ImportLook::textMinimum(m_view), 3},
                                             {header->sectionSizeHint(1), header->sectionSizeHint(1), 4},
                                             {k->scale(100), k->scale(70), 2},
                                             {k->scale(400), k->scale(40), 1}});
    // The status is fitted to its texts, but never so wide that a long
    // failure text pushes the retry buttons out of sight (the full text is
    // the tooltip). Thousands of rows: a screenful is measured, once per
    // turn of the loop.
    header->setResizeContentsPrecision(50);
    auto *fit = new QTimer(this);
    fit->setSingleShot(true);
    fit->setInterval(0);
    connect(fit, &QTimer::timeout, this, [this, columnFit]() {
        const QAbstractItemView *view = m_view;
        const int wanted = qMax(view->sizeHintForColumn(1), m_view->horizontalHeader()->sectionSizeHint(1));
        columnFit->setPreferred(1, qMin(wanted, K::instance()->scale(260)));
    });
    connect(m_model, &QAbstractItemModel::modelReset, fit, QOverload<>::of(&QTimer::start));
    connect(m_model, &QAbstractItemModel::dataChanged, fit, QOverload<>::of(&QTimer::start));
    auto *delegate = new FileButtonDelegate(this);
    m_view->setItemDelegateForColumn(2, delegate);
    connect(delegate, &FileButtonDelegate::retryClicked, this, &ImportFilePane::retryClicked);

    m_layout->addWidget(title);
    m_layout->addWidget(m_view, 1);
}

void ImportFilePane::addBelow(QWidget *widget, int stretch)
{
    m_layout->addWidget(widget, stretch);
}
