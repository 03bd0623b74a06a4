/*
 * Builds a frameless, translucent chooser window that shows a grid of tool cards and opens one
 * tool window per card. The constructor fills m_tools with a title, a factory and a remembered
 * window for each tool. It then sets up the window, lays out the title row, logo, slogan, card
 * grid and version label, applies the style sheet, fits the window to the screen and fades it in.
 * A double-click on a card is matched to its tool by title string. The first double-click builds
 * the tool's window through its factory, and later double-clicks bring that same window forward.
 * setToolFactory can replace a factory by title.
 */
#include "choosetools/choosetools.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "base/cardpainter.h"
#include "base/globals.h"
#include "base/k.h"
#include "base/macwindowmanager.h"
#include "base/windowplacement.h"
#include "batchdelete/batchdelete.h"
#include "choosetools/toolcardwidget.h"
#include "designsplit/fjhome.h"
#include "importfiles/importfiles.h"
#include "public/windowdrag.h"
#include "transferphotos/tfhome.h"

// Used only by the debug message written when the native minimise fails.
Q_LOGGING_CATEGORY(lcChoose, "velquora.choosetools")

bool ChooseTools::m_firstShow = true;

namespace {

// The window has no parent, so it is top-level; onToolDoubleClicked sets WA_DeleteOnClose, so it
// frees itself when closed. The constructor passes type 0 for 导入原片 and 1 for 导入精修片.
QWidget *makeImportWindow(const QString &title, int type)
{
    auto *window = new ImportFiles(nullptr);
    window->setWindowTitle(title);
    window->setImportType(type);
    return window;
}

// The design-split window in the mode of its card.
ChooseTools::ToolFactory designSplitFactory(const QString &title, int mode)
{
    // title and mode are captured by value, so the factory outlives this call. loginData is read
    // from the owner each time a window is built, not when the factory is made.
    return [title, mode](ChooseTools *owner) -> QWidget * {
        auto *window = new FJHome(nullptr);
        window->loginData = owner->loginData;
        window->mode = mode;
        window->init({{QStringLiteral("windowtitle"), title}});
        return window;
    };
}

} // namespace

// Card titles in setupUi must match these titles exactly, or a double-click on that card finds no
// tool and does nothing.
ChooseTools::ChooseTools(QWidget *parent)
    : QWidget(parent)
{
    // One entry per tool, in the order of the window references.
    m_tools = {
        {QStringLiteral("导片工具"),
         [](ChooseTools *owner) -> QWidget * {
             auto *window = new tfhome(nullptr);
             window->loginData = owner->loginData;
             return window;
         },
         nullptr},
        {QStringLiteral("设计分件"), designSplitFactory(QStringLiteral("设计分件"), DesignSplit), nullptr},
        {QStringLiteral("导入原片"), [](ChooseTools *) -> QWidget * { return makeImportWindow(QStringLiteral("导入原片"), 0); },
         nullptr},
        {QStringLiteral("导入精修片"),
         [](ChooseTools *) -> QWidget * { return makeImportWindow(QStringLiteral("导入精修片"), 1); }, nullptr},
        {QStringLiteral("下载原始档"), designSplitFactory(QStringLiteral("下载原始档"), DownloadRawFiles), nullptr},
        {QStringLiteral("下载选片结果"), designSplitFactory(QStringLiteral("下载选片结果"), DownloadSelectionResults),
         nullptr},
        {QStringLiteral("下载照片交付"), designSplitFactory(QStringLiteral("下载照片交付"), DownloadPhotoDelivery),
         nullptr},
        {QStringLiteral("批量删除"),
         [](ChooseTools *owner) -> QWidget * {
             auto *window = new BatchDelete(nullptr);
             // BatchDelete's field is loginReply, but it receives the chooser's loginData like the
             // other tools.
             window->loginReply = owner->loginData;
             return window;
         },
         nullptr},
    };
    setupWindow();
    setupUi();
    applyStyleSheet();
    // The nominal size does not hold the cards; the gaps between the rows
    // give way first where the screen is low.
    WindowPlacement::fitToScreen(this);
    // Runs last, so the window appears at opacity 0 and rises to 1.
    startFadeIn();
}

void ChooseTools::setupWindow()
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // Nominal size is 800×450 before K's scaling.
    resize(K::instance()->scale(800), K::instance()->scale(450));
    // The cards leave their presses unaccepted: the chooser is dragged by
    // them as well as by its background.
    new WindowDrag(this);
}

void ChooseTools::setupUi()
{
    K *k = K::instance();
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(k->scale(40), k->scale(30), k->scale(40), k->scale(30));
    // With zero spacing, only the gap spacers separate the rows.
    main->setSpacing(0);
    // A vertical gap that shrinks when the screen is lower than the window.
    const auto gap = [main, k](int px) {
        // A zero width and Minimum horizontal policy keep the spacer out of the width calculation.
        // The Preferred vertical policy lets its scaled height shrink when the window is squeezed.
        main->addSpacerItem(new QSpacerItem(0, k->scale(px), QSizePolicy::Minimum, QSizePolicy::Preferred));
    };

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    // This empty expanding label pushes the minimise and close buttons to the right edge.
    auto *spacer = new QLabel(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    titleRow->addWidget(spacer);
    m_minimizeButton = new QPushButton(QStringLiteral("−"), this);
    m_minimizeButton->setObjectName(QStringLiteral("minimizeButton"));
    m_minimizeButton->setFixedSize(k->scale(21), k->scale(21));
    titleRow->addWidget(m_minimizeButton);
    titleRow->addSpacing(k->scale(6));
    m_closeButton = new QPushButton(QStringLiteral("×"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(k->scale(21), k->scale(21));
    titleRow->addWidget(m_closeButton);
    connect(m_minimizeButton, &QPushButton::clicked, this, &ChooseTools::onMinimizeButtonClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &ChooseTools::onCloseButtonClicked);
    main->addLayout(titleRow);
    gap(20);

    auto *logoRow = new QHBoxLayout;
    logoRow->setContentsMargins(0, 0, 0, 0);
    m_logoLabel = new QLabel(QStringLiteral("Velquora"), this);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setAlignment(Qt::AlignCenter);
    logoRow->addStretch();
    logoRow->addWidget(m_logoLabel);
    logoRow->addStretch();
    main->addLayout(logoRow);
    gap(15);

    auto *sloganRow = new QHBoxLayout;
    sloganRow->setContentsMargins(0, 0, 0, 0);
    m_sloganLabel = new QLabel(QStringLiteral("让每一张照片都准确、快速地到达它该去的地方"), this);
    m_sloganLabel->setObjectName(QStringLiteral("sloganLabel"));
    m_sloganLabel->setAlignment(Qt::AlignCenter);
    sloganRow->addStretch();
    sloganRow->addWidget(m_sloganLabel);
    sloganRow->addStretch();
    main->addLayout(sloganRow);
    gap(50);

    auto *cardRow = new QHBoxLayout;
    auto *container = new QWidget(this);
    m_gridLayout = new QGridLayout(container);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(k->scale(25));
    m_gridLayout->setAlignment(Qt::AlignCenter);
    // Equal stretch on every column makes the columns share the container's width evenly.
    for (int c = 0; c < m_columnCount; ++c)
        m_gridLayout->setColumnStretch(c, 1);
    cardRow->addStretch();
    cardRow->addWidget(container);
    cardRow->addStretch();

    const QString icons = QStringLiteral(":/choosetools/image/choosetools/");
    // The order of these calls sets each card's grid cell (see addToolCard), not the order of
    // m_tools.
    addToolCard(icons + QStringLiteral("tools_dr_yp.svg"), QStringLiteral("导入原片"));
    addToolCard(icons + QStringLiteral("tools_xz_ysd.svg"), QStringLiteral("下载原始档"));
    addToolCard(icons + QStringLiteral("tools_dr_qxp.svg"), QStringLiteral("导片工具"));
    addToolCard(icons + QStringLiteral("tools_xz_xpjg.svg"), QStringLiteral("下载选片结果"));
    addToolCard(icons + QStringLiteral("tools_dr_jxp.svg"), QStringLiteral("导入精修片"));
    addToolCard(icons + QStringLiteral("tools_sjfj.svg"), QStringLiteral("设计分件"));
    addToolCard(icons + QStringLiteral("tools_xz_zpjf.svg"), QStringLiteral("下载照片交付"));
    addToolCard(icons + QStringLiteral("tools_batchdel.svg"), QStringLiteral("批量删除"));
    main->addLayout(cardRow);

    // The stretch pushes the version label to the bottom, and gap(50) keeps at least that much
    // room above it.
    main->addStretch();
    gap(50);
    m_versionLabel = new QLabel(QStringLiteral("版本信息：") + g_version, this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setAlignment(Qt::AlignCenter);
    main->addWidget(m_versionLabel);
    gap(20);
}

void ChooseTools::addToolCard(const QString &iconPath, const QString &title)
{
    auto *card = new ToolCardWidget(iconPath, title, QString(), this);
    connect(card, &ToolCardWidget::clicked, this, &ChooseTools::onToolClicked);
    connect(card, &ToolCardWidget::doubleClicked, this, &ChooseTools::onToolDoubleClicked);
    m_cards.append(card);
    const int index = m_cards.size() - 1;
    // The cell comes from the card's index: row index / m_columnCount, column index %
    // m_columnCount. With four columns, for example, the sixth card (index 5) lands in row 1,
    // column 1.
    m_gridLayout->addWidget(card, index / m_columnCount, index % m_columnCount, Qt::AlignCenter);
}

void ChooseTools::applyStyleSheet()
{
    K *k = K::instance();
    // The chooser takes this object name so the first rule makes its own background transparent;
    // paintEvent draws the visible card.
    setObjectName(QStringLiteral("ToolCardWidget"));
    setStyleSheet(QStringLiteral("#ToolCardWidget {    background: transparent;}"
                                 "QPushButton#minimizeButton, QPushButton#closeButton {    background: transparent;"
                                 "    border: none;    color: rgba(255, 255, 255, 0.8);    font-weight: bold;"
                                 "    font-size: %1px;}"
                                 "QPushButton#minimizeButton:hover, QPushButton#closeButton:hover {    color: white;"
                                 "    background: rgba(255, 255, 255, 0.1);    border-radius: %2px;}"
                                 "QLabel#logoLabel {    color: white;    font-weight: bold;    font-size: %3px;}"
                                 "QLabel#sloganLabel {    color: rgba(255, 255, 255, 0.9);    font-size: %4px;}"
                                 "QLabel#versionLabel {    color: rgba(160, 170, 190, 0.8);    font-size: %5px;}")
                      .arg(k->scaleText(18), k->scaleText(10), k->scaleText(32), k->scaleText(16),
                           k->scaleText(12)));
}

void ChooseTools::startFadeIn()
{
    m_fadeIn = new QPropertyAnimation(this, "windowOpacity");
    m_fadeIn->setDuration(300);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    // The animation is also deleted when the chooser is destroyed.
    connect(this, &QObject::destroyed, m_fadeIn, &QObject::deleteLater);
    m_fadeIn->start();
}

void ChooseTools::replayFadeIn()
{
    // Because the start value is 0.0, replaying makes the window fade in again from invisible.
    if (m_fadeIn)
        m_fadeIn->start();
}

void ChooseTools::beep()
{
    QApplication::beep();
}

void ChooseTools::onToolClicked()
{
    // Only clicks sent by a card beep, so a direct call with no sender stays silent.
    if (qobject_cast<ToolCardWidget *>(sender()))
        beep();
}

ChooseTools::Tool *ChooseTools::toolFor(const QString &title)
{
    // Linear search; if two tools share a title, the first one wins.
    for (Tool &tool : m_tools) {
        if (tool.title == title)
            return &tool;
    }
    return nullptr;
}

void ChooseTools::setToolFactory(const QString &title, ToolFactory factory)
{
    // An unknown title is ignored, and no tool is added.
    if (Tool *tool = toolFor(title))
        tool->create = std::move(factory);
}

QWidget *ChooseTools::toolWindow(const QString &title) const
{
    for (const Tool &tool : m_tools) {
        if (tool.title == title)
            return tool.window.data();
    }
    return nullptr;
}

void ChooseTools::onToolDoubleClicked(const QString &title)
{
    // Anything not sent by a card, including a direct call, is ignored.
    if (!qobject_cast<ToolCardWidget *>(sender()))
        return;
    beep();
    // A second beep 200 ms later makes a double-click audibly different from a single click.
    QTimer::singleShot(200, &ChooseTools::beep);

    Tool *tool = toolFor(title);
    if (!tool)
        return;
    // Reuses the open window. After WA_DeleteOnClose deletes it, this test must fail so that a
    // fresh window is built.
    if (tool->window) {
        tool->window->showMaximized();
        tool->window->raise();
        tool->window->activateWindow();
        return;
    }
    // If the factory gives null, nothing is stored, and the next double-click tries again.
    QWidget *window = tool->create(this);
    if (!window)
        return;
    // The tool window frees itself on close, so the chooser never deletes it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    tool->window = window;
    WindowPlacement::showMaximized(window, this);
}

void ChooseTools::onCloseButtonClicked()
{
    close();
}

void ChooseTools::onMinimizeButtonClicked()
{
    // If the native minimise reports failure, Qt's own window state is used instead.
    if (!MacWindowManager::minimizeWindow(this)) {
        qCDebug(lcChoose) << "最小化失败，尝试Qt默认方法";
        setWindowState(Qt::WindowMinimized);
    }
}

void ChooseTools::paintEvent(QPaintEvent *event)
{
    // The card background is painted first, so the base paint and child widgets draw over it.
    CardPainter::paintCard(this, false);
    QWidget::paintEvent(event);
}

void ChooseTools::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_firstShow is static, so only the first show of any chooser in the process centres it.
    // Later shows keep wherever the user moved the window.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        WindowPlacement::centreWithin(this, screen->availableGeometry());
    }
}
