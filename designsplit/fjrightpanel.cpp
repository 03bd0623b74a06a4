/*
 * Builds the right-hand panel of the split window: a shop picker, an order search, the start
 * button, the target folder, and one extra block chosen by setSplitType. After construction the
 * owner calls setSplitType once, which appends either the delivery check boxes, the two raw-file
 * thumbnail lists, or the naming-rule editor with its reset and save buttons. Search, start, shop
 * change and image selection leave as signals, and g_splitShopId and g_splitDirectory are set
 * along the way. Only the naming-rule save calls OrderService, and its reply writes the rule back
 * into g_shopList. The combo index of a shop is used directly as its index into g_shopList.
 */
#include "designsplit/fjrightpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/branchbox.h"
#include "base/globals.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "base/orderservice.h"
#include "base/servicetext.h"
#include "designsplit/foldernamingrule.h"
#include "designsplit/jobs/fjlog.h"
#include "designsplit/jobs/fjnamingrule.h"
#include "public/datepopup.h"
#include "public/elementbutton.h"
#include "public/theme.h"
#include "public/thumbnailtableview.h"
#include "public/toastwidget.h"

namespace {

// Why a shop's stored rule was not loaded, and what happens instead.
QString ruleRefusedText(const QString &shopName, const FJNamingRule::Reading &reading)
{
    // Only the limit that was broken is reported: TooManyFields gives the field count against
    // kMaxFields, and any other verdict passed in gives the character count against kMaxChars.
    const QString size = reading.verdict == FJNamingRule::Verdict::TooManyFields
        ? QStringLiteral("有 %1 个字段，超过了 %2 个").arg(reading.fields).arg(FJNamingRule::kMaxFields)
        : QStringLiteral("长 %1 个字符，超过了 %2 个").arg(reading.chars).arg(FJNamingRule::kMaxChars);
    // The message says the rule was not loaded, that product folders will be named the default
    // way, and that the user should set and save a rule again; the shop name goes through
    // ServiceText::cell first.
    return QStringLiteral("%1 的产品文件夹命名规则%2，没有载入。产品文件夹将按默认方式命名，请重新设置命名规则并保存。")
        .arg(ServiceText::cell(shopName), size);
}

// Turns a design pixel size into text through K's scaling, so every style sheet below grows with
// the screen scale.
QString px(int value)
{
    return K::instance()->scaleText(value);
}

QString labelStyle()
{
    // The min-width keeps the shop and search-type labels the same width: the search label copies
    // this sheet from shopLabel.
    return Theme::sheet(QStringLiteral("QLabel { font-size: ") + px(11) + QStringLiteral("px; font-weight: 600; color: @textDark; min-width: ")
        + px(53) + QStringLiteral("px; }"));
}

QString comboStyle()
{
    // The @ names are placeholders that are left for Theme::sheet to fill in; the arrow image and
    // item colours cover both the closed combo and its drop-down list.
    return Theme::sheet(QStringLiteral("QComboBox { background-color: white; border: 1px solid @separator; border-radius: ") + px(6)
        + QStringLiteral("px; padding: 0px ") + px(8) + QStringLiteral("px; font-size: ") + px(11)
        + QStringLiteral("px; color: @textDark; selection-background-color: @accent; }"
                         "QComboBox:focus { border-color: @accent; }"
                         "QComboBox::drop-down { border: none; width: ")
        + px(20)
        + QStringLiteral("px; }"
                         "QComboBox::down-arrow { image: url(:/public/image/public/arrows/downarrow_gray_64.png);"
                         " width: ")
        + px(10) + QStringLiteral("px; height: ") + px(10)
        + QStringLiteral("px; }"
                         "QComboBox QAbstractItemView { background-color: white; border: 1px solid @separator;"
                         " color: @textDark; selection-background-color: @accent; selection-color: white; }"
                         "QComboBox QAbstractItemView::item:hover { background-color: @itemHover; }"
                         "QComboBox QAbstractItemView::item:selected { background-color: @accent; color: white; }"));
}

QString fieldStyle()
{
    // Shared by the keyword field and both date edits, so all three look alike when one replaces
    // another in the search row.
    return Theme::sheet(QStringLiteral("QLineEdit, QDateEdit { background-color: white; border: 1px solid @separator; border-radius: ")
        + px(6) + QStringLiteral("px; padding: 0px ") + px(8) + QStringLiteral("px; font-size: ") + px(11)
        + QStringLiteral("px; color: @textDark; }"
                         "QLineEdit:focus, QDateEdit:focus { border-color: @accent; }"));
}

// Each state gets a top-to-bottom gradient: from/to for normal, hoverFrom/hoverTo for hover,
// pressFrom/pressTo for pressed, while disabled falls back to a flat fill with muted text.
QString gradientButton(Theme::Colour from, Theme::Colour to, Theme::Colour hoverFrom, Theme::Colour hoverTo,
                       Theme::Colour pressFrom, Theme::Colour pressTo)
{
    // Vertical gradient (y1 0 to y2 1) from colour a at the top to colour b at the bottom, using
    // the colours' names as the stops.
    const auto gradient = [](Theme::Colour a, Theme::Colour b) {
        return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(a.name(), b.name());
    };
    return Theme::sheet(QStringLiteral("QPushButton { background: ") + gradient(from, to)
        + QStringLiteral("; color: white; font-weight: 600; border: none; border-radius: ") + px(8)
        + QStringLiteral("px; font-size: ") + px(12) + QStringLiteral("px; }QPushButton:hover { background: ")
        + gradient(hoverFrom, hoverTo) + QStringLiteral("; }QPushButton:pressed { background: ")
        + gradient(pressFrom, pressTo)
        + QStringLiteral("; }QPushButton:disabled { background: @disabledFill; color: @textMuted; }"));
}

QString calendarStyle()
{
    // Sizes here are fixed pixel values, not passed through px, because the popup is given a fixed
    // 500 by 500 size in setupUi.
    return Theme::sheet(QStringLiteral(
        "QCalendarWidget { background-color: white; border: 1px solid @separator; border-radius: 12px; font-size: 13px; }"
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: @headerFace;"
        " border-bottom: 1px solid @separator; border-top-left-radius: 12px; border-top-right-radius: 12px; }"
        "QCalendarWidget QToolButton { background-color: transparent; color: @accent; font-weight: 600;"
        " font-size: 14px; padding: 8px; border-radius: 6px; border: none; }"
        "QCalendarWidget QToolButton:hover { background-color: @itemHover; }"
        "QCalendarWidget QToolButton:pressed { background-color: @greyHover; }"
        "QCalendarWidget QAbstractItemView { background-color: white; selection-background-color: @accent;"
        " selection-color: white; gridline-color: @hairline; font-size: 13px; color: @textDark; }"
        "QCalendarWidget QWidget { alternate-background-color: @headerFace; }"
        "QCalendarWidget QHeaderView::section { background-color: @headerFace; color: @textMuted; font-weight: 600;"
        " font-size: 12px; padding: 8px; }"));
}

QString checkOptionStyle()
{
    return Theme::sheet(QStringLiteral("QCheckBox { background-color: @optionFace; border: 1px solid @separator; border-radius: ") + px(6)
        + QStringLiteral("px; padding: ") + px(6) + QStringLiteral("px ") + px(10) + QStringLiteral("px; font-size: ")
        + px(11)
        + QStringLiteral("px; color: @textDark; }"
                         "QCheckBox:hover { background-color: @optionHover; border-color: @accent; }"
                         "QCheckBox:checked { background-color: @accentTint; border-color: @accent; color: @accent; }"
                         "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid @controlFrame;"
                         " border-radius: 3px; background-color: white; }"
                         "QCheckBox::indicator:checked { background-color: @accent; border-color: @accent;"
                         " image: url(:/public/image/public/check_white.png); }"
                         "QCheckBox::indicator:checked:hover { background-color: @accentShade; }"));
}

// A secondary button (primary false) looks the same in both lists; a primary one is green in the
// downloaded list and accent-coloured in the other, so the select-all button matches its section's
// title bar.
QString sectionButtonStyle(bool primary, bool downloaded)
{
    const QString metrics = QStringLiteral("border-radius: ") + px(6) + QStringLiteral("px; padding: ") + px(4)
        + QStringLiteral("px ") + px(12) + QStringLiteral("px; font-size: ") + px(11)
        + QStringLiteral("px; font-weight: 500;");
    if (!primary) {
        return Theme::sheet(QStringLiteral("QPushButton { background-color: @secondaryFace; color: @textDark; border: 1px solid @secondaryFrame; ")
                            + metrics
                            + QStringLiteral(" }QPushButton:hover { background-color: @secondaryHover; border-color: @secondaryHoverFrame; }"
                                             "QPushButton:pressed { background-color: @secondaryPressed; }"));
    }
    // These three colours are written into the sheet as literal names, which is why this branch
    // returns without going through Theme::sheet.
    const QString base = (downloaded ? Theme::success : Theme::accent).name();
    const QString hover = (downloaded ? Theme::successDark : Theme::accentDeep).name();
    const QString pressed = (downloaded ? Theme::successDarkest : Theme::accentDeepest).name();
    return QStringLiteral("QPushButton { background-color: ") + base + QStringLiteral("; color: white; border: none; ")
        + metrics + QStringLiteral(" }QPushButton:hover { background-color: ") + hover
        + QStringLiteral("; }QPushButton:pressed { background-color: ") + pressed + QStringLiteral("; }");
}

} // namespace

// setupUi must run first, because shopIndex reads shopCombo; with no shop the index is -1 and
// shopId stays empty.
FJRightPanel::FJRightPanel(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    const int index = shopIndex();
    if (index >= 0 && index < g_shopList.size())
        shopId = g_shopList.at(index).id;
}

FJRightPanel::~FJRightPanel() = default;

// True only when the combo's current index is a valid position in g_shopList, so an empty combo
// (index -1) gives false.
bool FJRightPanel::hasShop() const
{
    const int index = shopIndex();
    return index >= 0 && index < g_shopList.size();
}

void FJRightPanel::setupUi()
{
    K *k = K::instance();
    mainLayout = new QVBoxLayout(this);
    // Left margin is smaller than the others: the panel sits next to the order list, which
    // provides its own spacing.
    mainLayout->setContentsMargins(k->scale(7), k->scale(13), k->scale(13), k->scale(13));
    mainLayout->setSpacing(k->scale(13));

    shopRow = new QHBoxLayout;
    shopLabel = new QLabel(QStringLiteral("分店选择:"), this);
    shopLabel->setStyleSheet(labelStyle());
    shopCombo = new QComboBox(this);
    shopCombo->setFixedHeight(k->scale(27));
    shopCombo->setStyleSheet(comboStyle());
    BranchBox::fill(shopCombo);
    // Connected once the items are in: filling the combo loads nothing. The
    // index, not the text, names the shop: two shops may share a name.
    connect(shopCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FJRightPanel::onShopIndexChanged);
    shopRow->addWidget(shopLabel);
    shopRow->addWidget(shopCombo, 1);
    mainLayout->addLayout(shopRow);

    searchRow = new QHBoxLayout;
    searchTypeLabel = new QLabel(QStringLiteral("搜索类型:"), this);
    searchTypeLabel->setStyleSheet(shopLabel->styleSheet());
    searchTypeCombo = new QComboBox(this);
    searchTypeCombo->setFixedHeight(k->scale(27));
    // Each item carries its FJSearchType as item data; searchType reads it back, so the labels can
    // change without touching the lookup.
    for (const FJSearchType type : {FJSearchType::BasicInfo, FJSearchType::ShotDate, FJSearchType::SelectDate})
        searchTypeCombo->addItem(fjSearchTypeLabel(type), QVariant::fromValue(type));
    searchTypeCombo->setStyleSheet(shopCombo->styleSheet());
    keywordEdit = new QLineEdit(this);
    keywordEdit->setPlaceholderText(QStringLiteral("搜索订单号、姓名..."));
    keywordEdit->setFixedHeight(k->scale(27));
    keywordEdit->setStyleSheet(fieldStyle());

    // One popup serves both date edits; attach hooks each edit to it.
    DatePopupLook look;
    look.popupSize = QSize(500, 500);
    look.popupStyleSheet = calendarStyle();
    look.keysOpen = true;
    // Beside the panel, over the order list: below the field it covered the
    // start and search buttons and the delivery options.
    look.placement = DatePopupLook::Placement::BesidePanel;
    look.frameRadius = 12;
    m_datePopup = new DatePopup(look, this);
    // The date edits start on today's date, are read-only with no spin buttons so typing cannot
    // change them, and start hidden until onSearchTypeChanged shows the one that matches the
    // search type.
    const auto makeDateEdit = [this, k]() {
        auto *edit = new QDateEdit(QDate::currentDate(), this);
        edit->setFixedHeight(k->scale(27));
        edit->setCalendarPopup(false);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::StrongFocus);
        edit->setCursor(Qt::PointingHandCursor);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        edit->setStyleSheet(fieldStyle());
        edit->hide();
        m_datePopup->attach(edit);
        return edit;
    };
    shotDateEdit = makeDateEdit();
    selectDateEdit = makeDateEdit();
    // Connected after the items were added, so adding the first item did not call the slot; the
    // call near the end of setupUi sets the first visibility instead.
    connect(searchTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FJRightPanel::onSearchTypeChanged);
    searchRow->addWidget(searchTypeLabel);
    searchRow->addWidget(searchTypeCombo);
    searchRow->addWidget(keywordEdit, 1);
    searchRow->addWidget(shotDateEdit, 1);
    searchRow->addWidget(selectDateEdit, 1);
    mainLayout->addLayout(searchRow);

    buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(k->scale(7));
    searchButton = new QPushButton(QStringLiteral("搜索订单"), this);
    startButton = new QPushButton(QStringLiteral("开始分件"), this);
    // Both buttons get the same fixed size so the button row stays even when the start text
    // changes to the download wording.
    for (QPushButton *button : {searchButton, startButton}) {
        button->setFixedHeight(k->scale(33));
        button->setFixedWidth(k->scale(120));
        button->setCursor(Qt::PointingHandCursor);
    }
    searchButton->setStyleSheet(gradientButton(Theme::success, Theme::successMid, Theme::successHoverTop,
                                               Theme::successHoverBottom, Theme::successMid, Theme::successDarkest));
    startButton->setStyleSheet(gradientButton(Theme::accent, Theme::accentDeep, Theme::accentHoverTop, Theme::accentBright,
                                              Theme::accentBright, Theme::accentDeepest));
    connect(startButton, &QPushButton::clicked, this, &FJRightPanel::onStartProcessClicked);
    connect(searchButton, &QPushButton::clicked, this, &FJRightPanel::onSearchOrderClicked);
    buttonRow->addWidget(searchButton, 1);
    buttonRow->addWidget(startButton, 1);
    mainLayout->addLayout(buttonRow);

    directoryRow = new QHBoxLayout;
    chooseDirectoryButton = new QPushButton(QStringLiteral("选择分件目录"), this);
    chooseDirectoryButton->setFixedHeight(k->scale(29));
    chooseDirectoryButton->setFixedWidth(k->scale(100));
    chooseDirectoryButton->setCursor(Qt::PointingHandCursor);
    chooseDirectoryButton->setStyleSheet(Theme::sheet(
        QStringLiteral("QPushButton { background-color: @groupedFace; color: @accent; font-weight: 600; border: none;"
                       " border-radius: ")
        + px(6) + QStringLiteral("px; min-width: ") + px(80) + QStringLiteral("px; font-size: ") + px(11)
        + QStringLiteral("px; }QPushButton:hover { background-color: @greyHover; }"
                         "QPushButton:pressed { background-color: @greyPressed; }"
                         "QPushButton:disabled { color: @textMuted; }")));
    connect(chooseDirectoryButton, &QPushButton::clicked, this, &FJRightPanel::onChooseDirectoryClicked);
    directoryLabel = new QLabel(QStringLiteral("未选择目录"), this);
    directoryLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel { font-size: ") + px(11)
                                               + QStringLiteral("px; color: @textMuted; padding: 5px; background-color: @groupedFace;"
                                                                " border-radius: 5px; }")));
    directoryRow->addWidget(chooseDirectoryButton);
    directoryRow->addWidget(directoryLabel, 1);
    mainLayout->addLayout(directoryRow);

    // In the raw-download mode no stretch goes here, because the two image sections take the free
    // height with stretch 1 each.
    if (splitType != DownloadRawFiles)
        mainLayout->addStretch(0);
    // Shows the field for the first search type (the keyword edit for BasicInfo) and keeps both
    // date edits hidden.
    onSearchTypeChanged();

    // With no shops the search and start buttons stay off; setControlsEnabled and
    // onSetSearchBtnStatus check hasShop too, so they never turn these back on without a shop.
    if (g_shopList.isEmpty()) {
        searchButton->setEnabled(false);
        startButton->setEnabled(false);
    }
}

// Each call appends widgets to mainLayout, so it must run only once, after setupUi has built the
// common rows.
void FJRightPanel::setSplitType(int type)
{
    splitType = type;
    switch (type) {
    case DownloadPhotoDelivery:
        buildOptions();
        break;
    case DownloadRawFiles:
        // The missing-folder warning in onStartProcessClicked quotes startButton's text, so it
        // names the download button in this mode.
        startButton->setText(QStringLiteral("开始下载"));
        buildImageLists();
        break;
    case DesignSplit:
        buildNamingRule();
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------ search

int FJRightPanel::shopIndex() const
{
    // -1 when the combo holds no items.
    return shopCombo->currentIndex();
}

FJSearchType FJRightPanel::searchType() const
{
    // An invalid variant (no current item) maps to None, which shows no search field and yields an
    // empty search text.
    const QVariant type = searchTypeCombo->currentData();
    return type.isValid() ? type.value<FJSearchType>() : FJSearchType::None;
}

QString FJRightPanel::searchText() const
{
    // Dates go out as yyyy-MM-dd, the same format the edits display.
    switch (searchType()) {
    case FJSearchType::BasicInfo:
        return keywordEdit->text();
    case FJSearchType::ShotDate:
        return shotDateEdit->date().toString(QStringLiteral("yyyy-MM-dd"));
    case FJSearchType::SelectDate:
        return selectDateEdit->date().toString(QStringLiteral("yyyy-MM-dd"));
    case FJSearchType::None:
        break;
    }
    return QString();
}

void FJRightPanel::onSearchTypeChanged()
{
    // Hide all three, then show at most one, so exactly one field is visible for a real type and
    // none for None.
    keywordEdit->hide();
    shotDateEdit->hide();
    selectDateEdit->hide();
    switch (searchType()) {
    case FJSearchType::BasicInfo:
        keywordEdit->show();
        break;
    case FJSearchType::ShotDate:
        shotDateEdit->show();
        break;
    case FJSearchType::SelectDate:
        selectDateEdit->show();
        break;
    case FJSearchType::None:
        break;
    }
}

void FJRightPanel::onSearchOrderClicked()
{
    // Without a shop there is nothing to search (the button is off).
    if (!hasShop())
        return;
    // shopId is refreshed from the combo here, because outside design split the index change does
    // not update it; g_splitShopId is set to the same value before the signal goes out.
    shopId = g_shopList.at(shopIndex()).id;
    g_splitShopId = shopId;
    // The button stays off and reads as searching until the receiver calls
    // onSetSearchBtnStatus(true).
    onSetSearchBtnStatus(false);
    emit searchRequested(searchType(), searchText(), shopId);
}

void FJRightPanel::onSetSearchBtnStatus(bool done)
{
    // done false means a search is running: the button is turned off and the busy text is shown.
    if (!done) {
        searchButton->setEnabled(false);
        searchButton->setText(QStringLiteral("搜索中..."));
        return;
    }
    // Turned back on only if the start button is on and a shop exists, so a panel locked by
    // setControlsEnabled(false) stays locked after the search ends.
    searchButton->setEnabled(startButton->isEnabled() && hasShop());
    searchButton->setText(QStringLiteral("搜索订单"));
}

void FJRightPanel::onDateEditClicked()
{
}

// ------------------------------------------------------------ folder, start

void FJRightPanel::warn(const QString &text)
{
    // Modal warning with a fixed title, used for every message shown by this panel.
    ModalBox::showMessage(this, QMessageBox::Warning, QStringLiteral("温馨提示"), text);
}

void FJRightPanel::onChooseDirectoryClicked()
{
    const QString path = ModalBox::pickFolder(this, QStringLiteral("选择分件目录"));
    // An empty path means the picker was cancelled, and the previous folder is kept.
    if (path.isEmpty())
        return;
    setSplitDirectory(path);
}

void FJRightPanel::setSplitDirectory(const QString &path)
{
    // The folder is stored both globally and on the panel; onStartProcessClicked only checks the
    // member.
    g_splitDirectory = path;
    splitDirectory = path;
    const QFontMetrics metrics(directoryLabel->font());
    const int available = directoryLabel->width() - 20;
    QString text = path;
    // Elides from the front so the end of the path stays visible. Example: a 60-character path too
    // wide for the label becomes "..." plus its last 50 characters, and each loop pass then drops
    // 2 more path characters (5 off the front, 3 of them the old dots) until it fits or the text
    // is 10 characters or fewer.
    if (metrics.horizontalAdvance(text) > available) {
        text = QStringLiteral("...") + path.right(qMax(0, path.size() - 10));
        while (metrics.horizontalAdvance(text) > available && text.size() > 10)
            text = QStringLiteral("...") + text.right(text.size() - 5);
    }
    directoryLabel->setText(text);
    // The tooltip always holds the full, unshortened path.
    directoryLabel->setToolTip(path);
    // The background changes from the grey face to the selection colour, showing that a folder has
    // been chosen.
    directoryLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel { font-size: ") + px(11)
                                               + QStringLiteral("px; color: @textDark; padding: 5px; background-color: @selection;"
                                                                " border-radius: 5px; }")));
}

void FJRightPanel::onStartProcessClicked()
{
    if (!hasShop())
        return;
    // With a folder set, starting is left to whoever listens to startProcessRequested.
    if (!splitDirectory.isEmpty()) {
        emit startProcessRequested();
        return;
    }
    // warn shows a modal box; the QPointer makes sure the panel still exists when it returns
    // before the folder picker opens. Choosing a folder here does not start the job: the user
    // clicks start again.
    QPointer<FJRightPanel> self(this);
    // The start button as it reads in this mode.
    warn(QStringLiteral("请选择分件目录后再点击%1按钮").arg(startButton->text()));
    if (self)
        onChooseDirectoryClicked();
}

void FJRightPanel::setControlsEnabled(bool enabled)
{
    m_controlsEnabled = enabled;
    // Start and search also need a shop; the other controls follow enabled alone.
    const bool withShop = enabled && hasShop();
    shopCombo->setEnabled(enabled);
    searchTypeCombo->setEnabled(enabled);
    keywordEdit->setEnabled(enabled);
    shotDateEdit->setEnabled(enabled);
    selectDateEdit->setEnabled(enabled);
    chooseDirectoryButton->setEnabled(enabled);
    startButton->setEnabled(withShop);
    searchButton->setEnabled(withShop);
    // The check boxes exist only in photo-delivery mode; in any other mode the pointers are null,
    // so they are skipped.
    if (splitType == DownloadPhotoDelivery) {
        for (QCheckBox *box : {rawBox, originalBox, simpleRetouchBox, simpleRetouchRejectsBox, fineRetouchBox})
            box->setEnabled(enabled);
    }
}

// ------------------------------------------------------------ photo delivery

void FJRightPanel::buildOptions()
{
    // Five download-folder check boxes in one row; only fine retouch starts checked.
    optionsLayout = new QVBoxLayout;
    optionsLayout->setSpacing(K::instance()->scale(8));
    optionsLabel = new QLabel(QStringLiteral("下载目录选项:"), this);
    optionsLabel->setStyleSheet(Theme::sheet(QStringLiteral("QLabel { font-weight: 600; color: @textDark; font-size: ") + px(11)
                                             + QStringLiteral("px; }")));
    optionsLayout->addWidget(optionsLabel);
    optionsRow = new QHBoxLayout;
    optionsRow->setSpacing(K::instance()->scale(12));
    const auto makeBox = [this](const QString &text) {
        auto *box = new QCheckBox(text, this);
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(checkOptionStyle());
        optionsRow->addWidget(box);
        return box;
    };
    rawBox = makeBox(QStringLiteral("原始档"));
    originalBox = makeBox(QStringLiteral("原图"));
    simpleRetouchBox = makeBox(QStringLiteral("简修"));
    simpleRetouchRejectsBox = makeBox(QStringLiteral("简修含汰片"));
    fineRetouchBox = makeBox(QStringLiteral("精修"));
    fineRetouchBox->setChecked(true);
    optionsRow->addStretch();
    optionsLayout->addLayout(optionsRow);
    mainLayout->addLayout(optionsLayout);
    // Stretch 3 keeps the options near the top and leaves the free height below them.
    mainLayout->addStretch(3);
}

// ------------------------------------------------------------ raw download lists

QWidget *FJRightPanel::buildImageSection(bool downloaded)
{
    K *k = K::instance();
    // Builds one list: a coloured bar and title, select-all and clear buttons, and a thumbnail
    // grid; the downloaded flag picks colours, title, member pointers and slots.
    auto *section = new QWidget(this);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, k->scale(10), 0, k->scale(10));
    layout->setSpacing(k->scale(8));

    auto *header = new QWidget(section);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(k->scale(8));
    auto *titleGroup = new QHBoxLayout;
    titleGroup->setContentsMargins(0, 0, 0, 0);
    titleGroup->setSpacing(k->scale(6));
    auto *bar = new QWidget(header);
    bar->setFixedSize(k->scale(4), k->scale(16));
    bar->setStyleSheet(Theme::sheet(downloaded ? QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @success,"
                                                                " stop:1 @successDark); border-radius: 2px;")
                                               : QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @accent,"
                                                                " stop:1 @accentDeep); border-radius: 2px;")));
    auto *title = new QLabel(downloaded ? QStringLiteral("已下载图片") : QStringLiteral("未下载图片"), header);
    title->setStyleSheet(Theme::sheet(QStringLiteral("QLabel { font-size: ") + px(13)
                                      + QStringLiteral("px; font-weight: 600; color: @textDark; }")));
    titleGroup->addWidget(bar);
    titleGroup->addWidget(title);
    headerLayout->addLayout(titleGroup);
    headerLayout->addStretch();
    auto *selectAll = new QPushButton(QStringLiteral("全选"), header);
    selectAll->setFixedHeight(k->scale(28));
    selectAll->setMinimumWidth(k->scale(60));
    selectAll->setCursor(Qt::PointingHandCursor);
    selectAll->setStyleSheet(sectionButtonStyle(true, downloaded));
    auto *clearAll = new QPushButton(QStringLiteral("取消全选"), header);
    clearAll->setFixedHeight(k->scale(28));
    clearAll->setMinimumWidth(k->scale(70));
    clearAll->setCursor(Qt::PointingHandCursor);
    clearAll->setStyleSheet(sectionButtonStyle(false, downloaded));
    headerLayout->addWidget(selectAll);
    headerLayout->addWidget(clearAll);
    layout->addWidget(header);

    auto *grid = new ThumbnailTableView(this);
    // At least one row of photo cards. Both lists share the panel's height
    // with the search rows, and a laptop's 768 pixels must hold them all:
    // any taller and the window's bottom lies below the screen.
    grid->setMinimumHeight(k->scale(130));
    layout->addWidget(grid, 1);
    // The lambda captures downloaded so one handler can serve both grids.
    connect(grid, &ThumbnailTableView::selectionChanged, this,
            [this, downloaded](int index, bool selected) { onGridSelectionChanged(downloaded, index, selected); });

    // Storing the widgets in fixed members lets showOrderImages, setAllSelected and
    // clearCurrentOrder reach the right list later.
    if (downloaded) {
        downloadedTitle = title;
        downloadedGrid = grid;
        m_downloadedSelectAllButton = selectAll;
        m_downloadedClearAllButton = clearAll;
        connect(selectAll, &QPushButton::clicked, this, &FJRightPanel::onDownloadedSelectAllClicked);
        connect(clearAll, &QPushButton::clicked, this, &FJRightPanel::onDownloadedClearAllClicked);
    } else {
        undownloadedTitle = title;
        undownloadedGrid = grid;
        m_undownloadedSelectAllButton = selectAll;
        m_undownloadedClearAllButton = clearAll;
        connect(selectAll, &QPushButton::clicked, this, &FJRightPanel::onUndownloadSelectAllClicked);
        connect(clearAll, &QPushButton::clicked, this, &FJRightPanel::onUndownloadClearAllClicked);
    }
    return section;
}

void FJRightPanel::buildImageLists()
{
    // The undownloaded list comes first, above the downloaded one, and both get equal stretch.
    undownloadedSection = buildImageSection(false);
    mainLayout->addWidget(undownloadedSection, 1);
    downloadedSection = buildImageSection(true);
    mainLayout->addWidget(downloadedSection, 1);
}

void FJRightPanel::onGridSelectionChanged(bool downloaded, int index, bool selected)
{
    qCDebug(lcDesignSplit) << (downloaded ? "已下载的：" : "未下载的：") << index << "---" << (selected ? "true" : "false");
    // The grid index is used as an index into the matching photo list of currentOrder, which holds
    // as long as the grid was filled from that list by showOrderImages; an index out of range is
    // ignored.
    QList<ThumbnailPhoto> &photos = downloaded ? currentOrder.downloadedImages : currentOrder.undownloadedImages;
    if (index < 0 || index >= photos.size())
        return;
    photos[index].selected = selected;
    emit downAndUnDownImgSelectedChange();
}

void FJRightPanel::setAllSelected(bool downloaded, bool selected)
{
    // The grid is null outside raw-download mode, so nothing happens there.
    ThumbnailTableView *grid = downloaded ? downloadedGrid : undownloadedGrid;
    if (!grid)
        return;
    // Both the grid's display and the order's selected flags are set, and the selection signal is
    // sent once for the whole list.
    if (selected)
        grid->selectAll();
    else
        grid->deselectAll();
    QList<ThumbnailPhoto> &photos = downloaded ? currentOrder.downloadedImages : currentOrder.undownloadedImages;
    for (ThumbnailPhoto &photo : photos)
        photo.selected = selected;
    emit downAndUnDownImgSelectedChange();
}

void FJRightPanel::onUndownloadSelectAllClicked()
{
    setAllSelected(false, true);
}

void FJRightPanel::onUndownloadClearAllClicked()
{
    setAllSelected(false, false);
}

void FJRightPanel::onDownloadedSelectAllClicked()
{
    setAllSelected(true, true);
}

void FJRightPanel::onDownloadedClearAllClicked()
{
    setAllSelected(true, false);
}

void FJRightPanel::showOrderImages()
{
    // Does nothing in modes without image lists.
    if (!undownloadedGrid || !downloadedGrid)
        return;
    // The caption joins order fields (key-times, two names, role) and is shared by both titles.
    // Example: 12 undownloaded and 3 downloaded photos give titles with "(12张)" and "(3张)" in
    // front of the same caption.
    const QString caption = ServiceText::cell(currentOrder.orderpayforkey + QLatin1Char('-') + currentOrder.servicetimes
        + QStringLiteral("  ") + currentOrder.mname + QStringLiteral("  ") + currentOrder.wname + QStringLiteral("  ")
        + currentOrder.role1);
    undownloadedTitle->setText(QStringLiteral("未下载:  ")
                               + QStringLiteral("(%1张)  ").arg(currentOrder.undownloadedImages.size()) + caption);
    downloadedTitle->setText(QStringLiteral("已下载:  ")
                             + QStringLiteral("(%1张)  ").arg(currentOrder.downloadedImages.size()) + caption);
    undownloadedGrid->setPhotos(currentOrder.undownloadedImages);
    downloadedGrid->setPhotos(currentOrder.downloadedImages);
}

void FJRightPanel::clearCurrentOrder()
{
    // The row and order are reset in every mode; the titles and grids only where the image lists
    // exist.
    currentRow = -1;
    currentOrder = OrderData();
    if (!undownloadedGrid || !downloadedGrid)
        return;
    undownloadedTitle->setText(QStringLiteral("未下载图片"));
    downloadedTitle->setText(QStringLiteral("已下载图片"));
    undownloadedGrid->setPhotos({});
    downloadedGrid->setPhotos({});
}

// ------------------------------------------------------------ naming rule

void FJRightPanel::buildNamingRule()
{
    // The editor offers the product-folder fields, and each edit is copied into editedRule through
    // ruleChangedJson; the save button sends editedRule.
    namingRuleEditor = new FolderNamingRule(this);
    mainLayout->addWidget(namingRuleEditor);
    namingRuleEditor->setAvailableFields(FolderNamingRule::availableFields(QStringLiteral("产品文件夹")));
    connect(namingRuleEditor, &FolderNamingRule::ruleChangedJson, this,
            [this](const QJsonArray &rule) { editedRule = rule; });

    auto *row = new QHBoxLayout;
    row->addStretch();
    m_resetRuleButton = new ElementButton(QStringLiteral("重置"), 3, this);
    m_saveRuleButton = new ElementButton(QStringLiteral("保存"), 2, this);
    // Reset puts the last stored or saved rule back into the editor and drops unsaved edits.
    connect(m_resetRuleButton, &QPushButton::clicked, this, [this]() { namingRuleEditor->setRule(storedRule); });
    connect(m_saveRuleButton, &QPushButton::clicked, this, &FJRightPanel::saveNamingRule);
    row->addWidget(m_resetRuleButton);
    row->addWidget(m_saveRuleButton);
    mainLayout->addLayout(row);
    mainLayout->addStretch(0);

    // The shop shown first has its stored rule too: load it now, not only
    // after the first change of the shop selection.
    if (hasShop())
        loadShopRule(shopIndex());
    else
        m_saveRuleButton->setEnabled(false);
}

void FJRightPanel::onShopIndexChanged(int index)
{
    // Only design split loads a rule and emits shopChange on a shop change; in other modes shopId
    // is taken from the combo when a search starts.
    if (splitType != DesignSplit)
        return;
    loadShopRule(index);
    emit shopChange();
}

void FJRightPanel::loadShopRule(int index)
{
    // An index out of range (an empty combo gives -1) or a missing editor leaves everything as it
    // is.
    if (index < 0 || index >= g_shopList.size() || !namingRuleEditor)
        return;
    const ShopInfo &shop = g_shopList.at(index);
    // Switching shops also moves shopId, so a later save goes to the newly chosen shop.
    shopId = shop.id;
    const FJNamingRule::Reading reading = FJNamingRule::read(shop.goodsfoldernamerule);
    switch (reading.verdict) {
    case FJNamingRule::Verdict::Loaded:
        break;
    case FJNamingRule::Verdict::NotArray:
        // A text that is not a JSON array is only logged; the rule taken below is whatever the
        // reader returned for it.
        qCDebug(lcDesignSplit) << "产品文件夹命名 QString转QJsonArry失败";
        qCDebug(lcDesignSplit) << ServiceText::cell(shop.goodsfoldernamerule);
        break;
    case FJNamingRule::Verdict::TooManyFields:
    case FJNamingRule::Verdict::TooLong:
        qCWarning(lcDesignSplit) << "产品文件夹命名规则过长，未载入:" << shop.name << reading.fields << reading.chars;
        // After the window has come up: a box at its opening would stand
        // before it.
        QTimer::singleShot(0, this, [this, text = ruleRefusedText(shop.name, reading)]() { warn(text); });
        break;
    }
    // A refused rule names no product folder: the fixed pattern does until
    // the user saves a rule again.
    storedRule = reading.rule;
    // Stored, edited and shown rule all start equal, so save sends this rule again until the user
    // edits it.
    editedRule = reading.rule;
    namingRuleEditor->setRule(reading.rule);
}

QJsonArray FJRightPanel::namingRule() const
{
    // Returns the stored rule, not editedRule: unsaved edits in the editor never reach the product
    // folders.
    return storedRule;
}

void FJRightPanel::saveNamingRule()
{
    if (!hasShop())
        return;
    // The rule is copied when save is clicked, so edits made while the request is running do not
    // change what is sent or stored. An empty rule is sent as an empty string, not as "[]".
    const QJsonArray rule = editedRule;
    const QString ruleText = rule.isEmpty() ? QString()
                                            : QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact));
    // The reply belongs to the shop the rule was sent for, whatever the
    // combo shows when it arrives.
    const QString sentShopId = shopId;
    const QByteArray body = OrderService::namingRuleBody(ruleText, OrderService::Branch{sentShopId, eid, superId});
    QPointer<FJRightPanel> self(this);
    const OrderService::Action action = OrderService::Action::SaveNamingRule;
    // The QPointer lets the reply arrive after the panel is gone without touching it.
    OrderService::send(this, action, body, [self, rule, ruleText, sentShopId](bool ok, const QJsonDocument &doc) {
        if (!self)
            return;
        // ok false covers a request that failed to complete; a completed request can still be
        // refused, which check reports through answer.
        if (!ok) {
            self->warn(QStringLiteral("提交失败"));
            return;
        }
        const OrderService::Answer answer = OrderService::check(doc, OrderService::TextField::MessageOrMsg);
        if (!answer.ok) {
            self->warn(answer.message);
            return;
        }
        ToastWidget::showToast(self, QStringLiteral("提交成功"), 2000);
        // Every g_shopList entry with the sent id gets the saved text, so loading that shop again
        // later reads the new rule.
        for (ShopInfo &shop : g_shopList) {
            if (shop.id == sentShopId)
                shop.goodsfoldernamerule = ruleText;
        }
        // storedRule changes only if the panel still shows the shop the rule was sent for;
        // otherwise the newly loaded shop's rule is kept.
        if (self->shopId == sentShopId)
            self->storedRule = rule;
    });
}
