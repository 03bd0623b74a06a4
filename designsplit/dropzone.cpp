/*
 * Keeps an ordered list of entries, each a field chip with the separator button after it, and
 * places them by hand in wrapping rows inside a transparent container. Every change to the list
 * runs updateLayout, which works out target positions and either moves the widgets at once or
 * animates them; ruleChanged then lets listeners read the rule back through ruleJson, ruleString
 * or ruleParts. Drags share state: m_draggedChip marks the chip being reordered, which the layout
 * leaves out, while m_dragActive and m_dropIndex place the indicator, and dropEvent turns
 * m_dropIndex into an insert or a move.
 */
#include "designsplit/dropzone.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "designsplit/namingrulebuttons.h"
#include "public/theme.h"

namespace {

// Palette drops carry "name|key" as UTF-8, split in dropEvent.
const QString kFieldItem = QStringLiteral("application/x-field-item");
// dropEvent does not read this payload; it finds the moved chip through m_draggedChip, so a
// reorder drag not started in this zone moves nothing.
const QString kFieldReorder = QStringLiteral("application/x-field-reorder");

// A null mime or any other format is refused, so unrelated drags pass the zone by.
bool accepted(const QMimeData *mime)
{
    return mime && (mime->hasFormat(kFieldItem) || mime->hasFormat(kFieldReorder));
}

} // namespace

using NamingRuleSize::px;

DropZone::DropZone(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    // Floor of the zone's height; updateLayout raises the minimum only when the rows need more.
    setMinimumHeight(px(60));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Chips and separators are children of this container, not items of its layout; their
    // positions come from updateLayout.
    m_container = new QWidget(this);
    m_container->setAttribute(Qt::WA_TranslucentBackground);
    // Scoped to the container: a bare rule would cascade to the chips and
    // wipe out their own background.
    m_container->setObjectName(QStringLiteral("chipContainer"));
    m_container->setStyleSheet(QStringLiteral("#chipContainer { background: transparent; }"));
    layout->addWidget(m_container);
    m_containerLayout = new QHBoxLayout(m_container);
    m_containerLayout->setContentsMargins(px(12), px(12), px(12), px(12));
    m_containerLayout->setSpacing(px(6));
    m_containerLayout->addStretch();
    // The drop indicator, a thin accent bar placed where a dragged field would land, hidden until
    // a drag is over the zone.
    m_indicator = new QWidget(m_container);
    m_indicator->setFixedSize(px(4), px(28));
    m_indicator->setStyleSheet(Theme::sheet(QStringLiteral("background: @accent; border-radius: %1px;").arg(NamingRuleSize::pxText(2))));
    m_indicator->hide();
}

void DropZone::addField(const QString &name, const QString &key, int index)
{
    // Fields added without a separator get "_", which shows only once a later field follows.
    addField(name, key, QStringLiteral("_"), index);
}

DropZone::Entry DropZone::makeEntry(const QString &name, const QString &key, const QString &separator)
{
    Entry entry;
    entry.chip = new FieldButton(name, key, m_container);
    // Shown explicitly, since a child created after its parent is visible stays hidden until
    // shown.
    entry.chip->show();
    connect(entry.chip, &FieldButton::deleteClicked, this, &DropZone::onFieldDeleteClicked);
    connect(entry.chip, &FieldButton::dragStarted, this, &DropZone::onFieldDragStarted);
    entry.separatorButton = new SeparatorButton(m_container);
    entry.separatorButton->showSeparator(separator);
    entry.separatorButton->show();
    connect(entry.separatorButton, &SeparatorButton::separatorChanged, this, &DropZone::onSeparatorChanged);
    entry.separator = separator;
    return entry;
}

void DropZone::addField(const QString &name, const QString &key, const QString &separator, int index)
{
    const Entry entry = makeEntry(name, key, separator);
    // Any index outside 0..size-1, -1 included, appends.
    if (index >= 0 && index < m_entries.size())
        m_entries.insert(index, entry);
    else
        m_entries.append(entry);
    updateLayout(true);
    emit ruleChanged();
}

void DropZone::removeField(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    const Entry entry = m_entries.takeAt(index);
    // Hidden at once so the gap closes now; deleteLater rather than delete because this runs from
    // the chip's own deleteClicked signal through onFieldDeleteClicked.
    entry.chip->hide();
    entry.separatorButton->hide();
    entry.chip->deleteLater();
    entry.separatorButton->deleteLater();
    updateLayout(true);
    emit ruleChanged();
}

void DropZone::releaseEntries()
{
    for (const Entry &entry : qAsConst(m_entries)) {
        entry.chip->hide();
        entry.separatorButton->hide();
        entry.chip->deleteLater();
        entry.separatorButton->deleteLater();
    }
    m_entries.clear();
}

void DropZone::setFields(const QList<Field> &fields)
{
    // Field by field, each addition laid the whole zone out again, slid
    // every chip and reported the whole rule: a loaded rule of 2,000 fields
    // held the window for many seconds.
    releaseEntries();
    m_entries.reserve(fields.size());
    for (const Field &field : fields)
        m_entries.append(makeEntry(field.name, field.key, field.separator));
    updateLayout(false);
    emit ruleChanged();
}

QJsonArray DropZone::ruleJson() const
{
    QJsonArray rule;
    for (int i = 0; i < m_entries.size(); ++i) {
        QJsonObject field{{QStringLiteral("name"), m_entries.at(i).chip->name()},
                          {QStringLiteral("key"), m_entries.at(i).chip->key()}};
        // Only entries with a later field carry a separator: fields a and b joined by "-" give
        // [{name, key a, separator "-"}, {name, key b}].
        if (i + 1 < m_entries.size())
            field.insert(QStringLiteral("separator"), m_entries.at(i).separator);
        rule.append(field);
    }
    return rule;
}

QString DropZone::ruleString() const
{
    QString text;
    for (int i = 0; i < m_entries.size(); ++i) {
        // Keys a, b, c joined by "_" and "." give "{a}_{b}.{c}".
        text += QLatin1Char('{') + m_entries.at(i).chip->key() + QLatin1Char('}');
        if (i + 1 < m_entries.size())
            text += m_entries.at(i).separator;
    }
    return text;
}

QStringList DropZone::ruleParts() const
{
    QStringList parts;
    for (int i = 0; i < m_entries.size(); ++i) {
        // Keys and separators alternate with none after the last key: a, "_", b.
        parts << m_entries.at(i).chip->key();
        if (i + 1 < m_entries.size())
            parts << m_entries.at(i).separator;
    }
    return parts;
}

int DropZone::entryOf(const FieldButton *chip) const
{
    // Linear search by pointer; -1 when the chip is not in the list.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).chip == chip)
            return i;
    }
    return -1;
}

int DropZone::insertIndexAt(const QPoint &position) const
{
    if (m_entries.isEmpty())
        return 0;
    const int s = px(6);
    struct Target
    {
        int index;
        QRect rect;
    };
    QList<Target> targets;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        // The dragged chip is skipped here as in updateLayout, so the targets match what is on
        // screen.
        if (entry.chip == m_draggedChip)
            continue;
        QRect rect = entry.chip->geometry();
        bool laterChip = false;
        // The separator joins the target only when a non-dragged chip follows, the same rule
        // updateLayout uses to show it.
        for (int j = i + 1; j < m_entries.size() && !laterChip; ++j)
            laterChip = m_entries.at(j).chip != m_draggedChip;
        // A chip and its separator form one target.
        if (laterChip && entry.separatorButton->isVisible())
            rect.setRight(entry.separatorButton->geometry().right());
        targets.append({i, rect});
    }
    if (targets.isEmpty())
        return 0;

    const Target *rowTarget = nullptr;
    for (const Target &t : targets) {
        // The first target whose rect, widened by s/2 above and below, contains the pointer's y
        // picks the row.
        if (t.rect.top() - s / 2 <= position.y() && position.y() <= t.rect.bottom() + s / 2) {
            rowTarget = &t;
            break;
        }
    }
    if (rowTarget && rowTarget->rect.top() >= 0) {
        const int top = rowTarget->rect.top();
        int last = -1;
        for (const Target &t : targets) {
            // Targets whose top is within s of that row's top share the row. The field goes before
            // the first of them whose middle lies right of the pointer: a chip at left 12, width
            // 80 has its middle at 52, so x 40 returns its index and x 60 moves on.
            if (qAbs(t.rect.top() - top) >= s)
                continue;
            if (position.x() < t.rect.left() + t.rect.width() / 2)
                return t.index;
            last = t.index;
        }
        // Right of every middle in the row: just after the row's last entry.
        return last + 1;
    }
    // Outside every row: above the first one puts the field first, anywhere else at the end.
    if (position.y() < targets.first().rect.top())
        return targets.first().index;
    return m_entries.size();
}

void DropZone::updateLayout(bool animate)
{
    if (m_layoutAnimation)
        m_layoutAnimation->stop();
    // A zone not on screen yet (a rule loaded before the window shows) is
    // laid out again at its real width; there is nothing to animate.
    animate = animate && isVisible();
    // Every item is taken out of the container's layout and deleted, leaving the chips to the
    // positions set below.
    while (QLayoutItem *item = m_containerLayout->takeAt(0))
        delete item;

    const int left = px(12);
    const int gap = px(6);
    const int rowHeight = px(32);
    const int indicatorWidth = px(4);
    const int reserve = px(20);
    const int width = this->width();
    int x = left;
    int y = px(12);

    QList<QPair<QWidget *, QPoint>> placements;
    const auto place = [&](QWidget *widget, const QPoint &target) { placements.append({widget, target}); };

    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        // While a drag is over the zone the indicator takes a slot before entry i, pushing that
        // chip right.
        if (m_dropIndex == i && m_dragActive) {
            m_indicator->show();
            m_indicator->raise();
            place(m_indicator, QPoint(x, y));
            x += indicatorWidth + gap;
        }
        if (entry.chip == m_draggedChip)
            continue;
        entry.chip->adjustSize();
        place(entry.chip, QPoint(x, y));
        x += entry.chip->width() + gap;

        // ahead is what must still fit on this row after the separator: gap, separator and the
        // next chip, or only gap and separator when the next chip is the dragged one.
        int ahead = 0;
        if (i + 1 < m_entries.size()) {
            ahead = gap + entry.separatorButton->width();
            FieldButton *next = m_entries.at(i + 1).chip;
            if (next != m_draggedChip) {
                next->adjustSize();
                ahead += next->width();
            }
        }
        bool laterChip = false;
        for (int j = i + 1; j < m_entries.size() && !laterChip; ++j)
            laterChip = m_entries.at(j).chip != m_draggedChip;
        if (laterChip) {
            entry.separatorButton->show();
            place(entry.separatorButton, QPoint(x, y));
            x += entry.separatorButton->width() + gap;
            // The wrap test comes after the separator, so a separator ends its row and the next
            // chip opens the new one. With width 400, reserve 20, x 300 and ahead 6 + 20 + 90 =
            // 116, 416 passes 380 and the row breaks.
            if (x + ahead > width - reserve) {
                x = left;
                y += gap + rowHeight;
            }
        } else {
            entry.separatorButton->hide();
        }
    }
    // A drop index equal to the entry count puts the indicator after everything.
    if (m_dropIndex == m_entries.size() && m_dragActive) {
        m_indicator->show();
        m_indicator->raise();
        place(m_indicator, QPoint(x, y));
    }

    if (animate) {
        // Each widget slides from where it is to its target in 150 ms; the group deletes itself
        // when stopped, which clears m_layoutAnimation.
        auto *group = new QParallelAnimationGroup(this);
        m_layoutAnimation = group;
        for (const auto &p : qAsConst(placements)) {
            auto *animation = new QPropertyAnimation(p.first, "pos", group);
            animation->setDuration(150);
            animation->setStartValue(p.first->pos());
            animation->setEndValue(p.second);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            group->addAnimation(animation);
        }
        group->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        for (const auto &p : qAsConst(placements))
            p.first->move(p.second);
    }

    // Height covers the last row plus the bottom margin.
    const int height = y + rowHeight + px(12);
    if (height > px(60))
        setMinimumHeight(height);
}

void DropZone::onFieldDeleteClicked()
{
    // sender() is the chip whose delete was clicked; one not found in the list is ignored.
    const int index = entryOf(qobject_cast<FieldButton *>(sender()));
    if (index >= 0)
        removeField(index);
}

void DropZone::onSeparatorChanged(QString separator)
{
    auto *button = qobject_cast<SeparatorButton *>(sender());
    if (!button)
        return;
    // The separator is stored on the entry owning the button; a button matching no entry emits
    // nothing.
    for (Entry &entry : m_entries) {
        if (entry.separatorButton == button) {
            entry.separator = separator;
            emit ruleChanged();
            return;
        }
    }
}

void DropZone::onFieldDragStarted(FieldButton *button)
{
    // Set before the layout runs so the dragged chip's slot closes and its neighbours slide
    // together.
    m_draggedChip = button;
    button->setDragging(true);
    updateLayout(true);

    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(kFieldReorder, button->name().toUtf8());
    drag->setMimeData(mime);
    // The drag image is drawn at the chip's size: a tinted rounded box with the name centred.
    QPixmap pixmap(button->size());
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent.color(), 1));
        painter.setBrush(Theme::accentTint.color());
        painter.drawRoundedRect(pixmap.rect().adjusted(1, 1, -1, -1), px(6), px(6));
        QFont font;
        font.setPixelSize(px(11));
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(Theme::textDark.color());
        painter.drawText(pixmap.rect(), Qt::AlignCenter, button->name());
    }
    drag->setPixmap(pixmap);
    // A centred hot spot keeps the image centred on the pointer.
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    namingRuleDragRunner()(drag, Qt::MoveAction);

    // The drag has ended, dropped anywhere or cancelled: a chip dragged out
    // of the zone comes back in place.
    if (m_draggedChip) {
        m_draggedChip->setDragging(false);
        m_draggedChip = nullptr;
    }
    m_dropIndex = -1;
    m_indicator->hide();
    updateLayout(true);
}

void DropZone::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends no move or drop events for a drag whose enter was refused.
    if (!accepted(event->mimeData()))
        return;
    event->acceptProposedAction();
    m_dragActive = true;
    // -1 until the first move works out a slot, so no indicator shows on entry.
    m_dropIndex = -1;
    update();
}

void DropZone::dragMoveEvent(QDragMoveEvent *event)
{
    if (!accepted(event->mimeData()))
        return;
    event->acceptProposedAction();
    int index = insertIndexAt(event->pos());
    if (event->mimeData()->hasFormat(kFieldReorder) && m_draggedChip) {
        const int own = entryOf(m_draggedChip);
        // Dropping just before or just after the dragged chip leaves the order as it is: for a
        // chip at 2, slots 2 and 3 both become -1 and no indicator shows.
        if (index == own || index == own + 1)
            index = -1;
    }
    // The layout reruns only when the slot changes, not on every pointer move.
    if (index != m_dropIndex) {
        m_dropIndex = index;
        updateLayout(true);
    }
}

void DropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    m_dragActive = false;
    m_dropIndex = -1;
    m_indicator->hide();
    updateLayout(true);
    update();
}

void DropZone::dropEvent(QDropEvent *event)
{
    m_dragActive = false;
    m_indicator->hide();
    int index = m_dropIndex;
    m_dropIndex = -1;
    const QMimeData *mime = event->mimeData();
    if (mime && mime->hasFormat(kFieldItem)) {
        const QStringList parts = QString::fromUtf8(mime->data(kFieldItem)).split(QLatin1Char('|'));
        // Fewer than two parts adds nothing, yet the drop is still accepted.
        if (parts.size() >= 2) {
            // The last slot from dragMoveEvent is used; with none, the drop position decides.
            if (index < 0)
                index = insertIndexAt(event->pos());
            addField(parts.at(0), parts.at(1), index);
        }
        event->acceptProposedAction();
    } else if (mime && mime->hasFormat(kFieldReorder)) {
        const int from = entryOf(m_draggedChip);
        // A move needs a slot, the chip still in this zone and a slot other than its own.
        if (index >= 0 && m_draggedChip && from >= 0 && index != from) {
            const Entry entry = m_entries.takeAt(from);
            // Taking the chip out shifts later entries down by one: moving entry 1 to slot 4
            // inserts at 3, just before what was entry 4.
            m_entries.insert(index > from ? index - 1 : index, entry);
            emit ruleChanged();
        }
        // Cleared here, so onFieldDragStarted finds nothing left to restore once the drag returns.
        if (m_draggedChip) {
            m_draggedChip->setDragging(false);
            m_draggedChip = nullptr;
        }
        updateLayout(true);
        event->acceptProposedAction();
    }
    update();
}

void DropZone::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int radius = px(10);
    painter.setPen(Qt::NoPen);
    // Face and dashed frame take the active colours while a drag is over the zone; the frame sits
    // one pixel inside the face.
    painter.setBrush((m_dragActive ? Theme::dropActiveFace : Theme::dropFace).color());
    painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), radius, radius);
    QPen pen((m_dragActive ? Theme::accent : Theme::dropFrame).color(), 2);
    pen.setDashPattern({5, 3});
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect().adjusted(3, 3, -3, -3), radius, radius);
    // An empty zone shows a prompt to drag fields in.
    if (m_entries.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(px(12));
        painter.setFont(font);
        painter.setPen(Theme::textMuted.color());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("拖拽字段到此处"));
    }
}

void DropZone::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The container covers the whole zone, and the layout reruns without animation since row
    // breaks depend on the width.
    m_container->setGeometry(0, 0, width(), height());
    updateLayout(false);
}
