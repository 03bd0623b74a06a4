/*
 * Builds the import window's search row: a branch combo, a search-type combo, then a keyword field
 * or one of two read-only date fields, and the search button. The branch combo's index picks an
 * entry of g_shopList, and that entry's id becomes the shop id. The type combo decides which of
 * the three inputs is visible. Return in the keyword field and the button both emit
 * searchRequested, and the owner then reads query(), which takes the type index and every field's
 * value.
 */
#include "importfiles/importsearchbar.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/branchbox.h"
#include "base/globals.h"
#include "base/k.h"
#include "importfiles/importfilescomboboxdelegate.h"
#include "importfiles/importlook.h"
#include "importfiles/jobs/importlog.h"
#include "public/datepopup.h"
#include "public/theme.h"

namespace {

QString fieldStyle(const QString &type)
{
    // The base sheet shared by the line edit, both combos and both date edits, so all fields share
    // padding, font size and text colour.
    return Theme::fieldSheet(type, QStringLiteral("4px 10px"), 10, QStringLiteral("color: @text;"));
}

QString comboStyle()
{
    // The 26px drop-down area is kept as part of the combo's width, so the measure in styleCombo
    // includes the arrow.
    return fieldStyle(QStringLiteral("QComboBox"))
        + QStringLiteral("QComboBox::drop-down { width: 26px; border: none; }")
        + Theme::downArrowSheet(QStringLiteral("QComboBox"), 14)
        + Theme::sheet(QStringLiteral("QComboBox QAbstractItemView { border: 1px solid @border; background-color: white;"
                                      " outline: none; }"));
}

QString dateStyle()
{
    // Read-only is forced on the date edits, so the first rule keeps them white with normal text
    // instead of a disabled look.
    return fieldStyle(QStringLiteral("QDateEdit"))
        + Theme::sheet(QStringLiteral("QDateEdit[readOnly=\"true\"] { background-color: white; color: @text; }"
                                      "QDateEdit::drop-down { width: 26px; background: transparent; border: none; }"))
        + Theme::downArrowSheet(QStringLiteral("QDateEdit"), 14)
        + Theme::sheet(QStringLiteral("QCalendarWidget QToolButton { background-color: @lightFace; color: @text; }"
                                      "QCalendarWidget QToolButton:hover { background-color: @selection; }"
                                      "QCalendarWidget QAbstractItemView { selection-background-color: @accent; }"));
}

QString searchButtonStyle()
{
    return Theme::sheet(QStringLiteral("QPushButton { background-color: @importBlue; color: white; border: none; border-radius: 6px;"
                                       " font-size: ")
        + ImportLook::px(10)
        + QStringLiteral("px; font-weight: 600; }"
                         "QPushButton:hover { background-color: @importBlueHover; }"
                         "QPushButton:pressed { background-color: @importBlueDeep; }"));
}

void styleCombo(QComboBox *combo)
{
    // Never narrower than its longest item: a set minimum width replaces
    // the content's one, and a narrow pane squeezed "基本信息" to "基2".
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setStyleSheet(comboStyle());
    combo->setItemDelegate(new ImportFilesComboBoxDelegate(combo));
    // The sheet must be applied before sizeHint is read, or the hint is measured without its
    // padding and font.
    combo->ensurePolished();
    // Keeps the larger of the scaled minimum set by the caller and the content hint, so items must
    // already be filled when this runs.
    combo->setMinimumWidth(qMax(combo->minimumWidth(), combo->sizeHint().width()));
}

} // namespace

ImportSearchBar::ImportSearchBar(QWidget *parent)
    : QWidget(parent)
{
    // Matches the combo's initial index 0; with no shops the id stays empty.
    if (!g_shopList.isEmpty())
        m_shopId = g_shopList.first().id;
    K *k = K::instance();
    // As high as its fields: the order table below takes the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    auto *branchLabel = new QLabel(QStringLiteral("分店选择:"), this);
    branchLabel->setStyleSheet(Theme::captionSheet(12));
    m_branchCombo = new QComboBox(this);
    m_branchCombo->setObjectName(QStringLiteral("branchCombo"));
    m_branchCombo->setFixedHeight(k->scale(30));
    m_branchCombo->setMinimumWidth(k->scale(100));
    // Filled before styleCombo so its width covers the longest branch name.
    BranchBox::fill(m_branchCombo);
    styleCombo(m_branchCombo);

    auto *typeLabel = new QLabel(QStringLiteral("搜索类型:"), this);
    typeLabel->setStyleSheet(Theme::captionSheet(12));
    m_searchTypeCombo = new QComboBox(this);
    m_searchTypeCombo->setObjectName(QStringLiteral("searchTypeCombo"));
    m_searchTypeCombo->setFixedHeight(k->scale(30));
    m_searchTypeCombo->setMinimumWidth(k->scale(60));
    m_searchTypeCombo->addItems({QStringLiteral("基本信息"), QStringLiteral("拍照日期"), QStringLiteral("选片日期")});
    styleCombo(m_searchTypeCombo);

    m_keywordEdit = new QLineEdit(this);
    m_keywordEdit->setObjectName(QStringLiteral("keywordEdit"));
    m_keywordEdit->setPlaceholderText(QStringLiteral("搜索订单号、姓名、电话..."));
    m_keywordEdit->setFixedHeight(k->scale(30));
    m_keywordEdit->setMinimumWidth(k->scale(150));
    m_keywordEdit->setStyleSheet(fieldStyle(QStringLiteral("QLineEdit")));

    DatePopupLook look;
    look.ownCalendarSize = QSize(320, 360);
    look.popupSize = QSize(k->scale(160), k->scale(180));
    look.popupStyleSheet = DatePopup::transferPopupStyle();
    look.popupPalette = true;
    look.palettePass = true;
    auto *datePopup = new DatePopup(look, this);
    // Both date edits start at today and hidden; only the one for the chosen search type is shown
    // later.
    const auto makeDateEdit = [&](const QString &name, const QString &tip) {
        auto *edit = new QDateEdit(QDate::currentDate(), this);
        edit->setObjectName(name);
        edit->setFixedHeight(k->scale(30));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setReadOnly(true);
        edit->setStyleSheet(dateStyle());
        edit->setToolTip(tip);
        edit->hide();
        datePopup->attach(edit);
        return edit;
    };
    m_shootDateEdit = makeDateEdit(QStringLiteral("shootDateEdit"), QStringLiteral("点击选择拍照日期"));
    m_selectDateEdit = makeDateEdit(QStringLiteral("selectDateEdit"), QStringLiteral("点击选择选片日期"));

    auto *searchButton = new QPushButton(QStringLiteral("搜索"), this);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setFixedSize(k->scale(60), k->scale(30));
    searchButton->setCursor(Qt::PointingHandCursor);
    searchButton->setStyleSheet(searchButtonStyle());

    bar->addWidget(branchLabel);
    bar->addWidget(m_branchCombo);
    bar->addSpacing(10);
    bar->addWidget(typeLabel);
    bar->addWidget(m_searchTypeCombo);
    // All three inputs stretch equally, but at most one is visible, and hidden widgets take no
    // room, so the visible one gets the free width.
    bar->addWidget(m_keywordEdit, 1);
    bar->addWidget(m_shootDateEdit, 1);
    bar->addWidget(m_selectDateEdit, 1);
    bar->addWidget(searchButton);

    // Filled above, connected here: building the combos is no change.
    connect(m_branchCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ImportSearchBar::onBranchSelectionChanged);
    connect(m_searchTypeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ImportSearchBar::onSearchTypeChanged);
    connect(m_keywordEdit, &QLineEdit::returnPressed, this, &ImportSearchBar::searchRequested);
    connect(searchButton, &QPushButton::clicked, this, &ImportSearchBar::searchRequested);
    // No signal reached the slot while the items were added, so the initial visibility is set by
    // hand: index 0 shows the keyword field.
    onSearchTypeChanged(0);
}

void ImportSearchBar::onSearchTypeChanged(int index)
{
    m_keywordEdit->hide();
    m_shootDateEdit->hide();
    m_selectDateEdit->hide();
    // Index 1 is 拍照日期 and 2 is 选片日期; any other index, -1 included, falls back to the keyword
    // field.
    if (index == 1)
        m_shootDateEdit->show();
    else if (index == 2)
        m_selectDateEdit->show();
    else
        m_keywordEdit->show();
}

void ImportSearchBar::onBranchSelectionChanged(int index)
{
    // The combo index is used directly as a g_shopList index. An index out of range, such as -1
    // when the combo is emptied, keeps the previous shop id.
    if (index < 0 || index >= g_shopList.size())
        return;
    m_shopId = g_shopList.at(index).id;
    qCDebug(lcImport) << "选择了分店:" << m_branchCombo->currentText();
}

OrderService::OrderQuery ImportSearchBar::query() const
{
    // No retoucher filter: "role7id" is not sent.
    return OrderService::barQuery(m_searchTypeCombo->currentIndex(), m_keywordEdit->text(), m_shootDateEdit->date(),
                                  m_selectDateEdit->date());
}
