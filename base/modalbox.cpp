#include "base/modalbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPolygonF>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "base/boxtext.h"
#include "base/palette.h"
#include "base/rowfeeder.h"
#include "base/servicetext.h"
#include "base/textelide.h"

namespace ModalBox {

namespace {

Hook &hook()
{
    static Hook h;
    return h;
}

FilesHook &filesHook()
{
    static FilesHook h;
    return h;
}

FolderHook &folderHook()
{
    static FolderHook h;
    return h;
}

// The folder last picked in this run of the program (or the one whose files
// were last picked), where the next file or folder dialog starts.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// The last folder picked while it is still there (else the nearest folder
// above it that is), else the user's home: never the program's working
// folder, which is where Qt starts without a folder and is no place the
// user chose.
QString startFolder()
{
    QString folder = lastFolder();
    while (!folder.isEmpty()) {
        if (QFileInfo(folder).isDir())
            return folder;
        const QString up = QFileInfo(folder).path();
        if (up == folder || up == QLatin1String("."))
            break;
        folder = up;
    }
    return QDir::homePath();
}

// The columns of Qt's file model.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;
// Qt's sidebar greys a place whose folder is gone through this role of its
// model; its own delegate, which FileItemDelegate replaces there, read it.
constexpr int kPlaceEnabledRole = Qt::UserRole + 2;

// The cells of Qt's own file and folder dialogs. A cut name keeps its start
// and its end with an ellipsis between (TextElide says why Qt's elision is
// not used). Dates and sizes are written in the view's language: Qt's file
// model writes them in the system's, an English date among Chinese labels
// on a studio PC set to English.
class FileItemDelegate : public QStyledItemDelegate
{
public:
    // places: the cells are the sidebar's places, not files.
    FileItemDelegate(bool places, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_places(places)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        TextElide::fitItemText(&cell);
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    }

    // A list (the files as a list, the places) lays an item out as wide as
    // its whole name: a long one ran past the view's edge, cut there with
    // no sign of it, and pushed the other names out of sight. It gets at
    // most the view's width, and paint() cuts it with its ellipsis.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        if (const auto *list = qobject_cast<const QListView *>(option.widget)) {
            const int room = list->viewport()->width() - 2 * list->spacing();
            if (room > 0)
                hint.setWidth(qMin(hint.width(), room));
        }
        return hint;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_places) {
            const QVariant enabled = index.data(kPlaceEnabledRole);
            if (enabled.isValid() && !enabled.toBool())
                option->state &= ~QStyle::State_Enabled;
            return;
        }
        const auto *files = qobject_cast<const QFileSystemModel *>(index.model());
        if (!files)
            return;
        const QLocale &locale = option->locale;
        if (index.column() == kSizeColumn && !files->isDir(index))
            option->text = locale.formattedDataSize(files->size(index), 2, QLocale::DataSizeTraditionalFormat);
        else if (index.column() == kDateColumn)
            option->text = locale.toString(files->lastModified(index),
                                           locale.dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm"));
    }

private:
    bool m_places;
};

// Paints the dialog's boxes (the folder's path, the kind of files): the
// text cut by TextElide, and the arrow. Qt's path box cuts its text itself
// before the style sees it, and a cut path lost a piece with nothing in its
// place. The dialog's sheet frames the boxes, and a box framed by a sheet
// has its arrow only as a picture, which base has none of.
class BoxPainter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (!box || event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        QStylePainter painter(box);
        painter.setPen(box->palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        option.subControls = QStyle::SC_All;
        option.currentIcon = box->itemIcon(box->currentIndex());
        option.iconSize = box->iconSize();
        if (box->view() && box->view()->isVisible())
            option.state |= QStyle::State_On;
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        // The style draws the text beside the icon, one pixel in from each side.
        const int room = field.width() - (option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4) - 2;
        option.currentText = TextElide::elided(option.fontMetrics, box->currentText(), room, Qt::ElideMiddle);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        drawArrow(&painter, box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box),
                  option.palette.color(QPalette::Text));
        return true;
    }

private:
    static void drawArrow(QPainter *painter, const QRect &room, const QColor &colour)
    {
        const QPointF centre = QRectF(room).center();
        const qreal half = qMin<qreal>(4, room.width() / 4.0);
        const QPolygonF arrow(QVector<QPointF>{QPointF(centre.x() - half, centre.y() - half / 2),
                                               QPointF(centre.x() + half, centre.y() - half / 2),
                                               QPointF(centre.x(), centre.y() + half / 2 + 1)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawPolygon(arrow);
        painter->restore();
    }
};

// Framed light buttons with dark text inside scope (a box, a dialog): a
// window's sheet, which a box or dialog over it takes, may have made its
// buttons flat and frameless.
QString framedButtons(const QString &scope)
{
    return QStringLiteral(
               "SCOPE QPushButton { background: @boxButtonFace; color: @boxText; border: 1px solid @boxFrame;"
               " border-radius: 4px; padding: 5px 16px; margin: 0px; min-width: 64px; min-height: 0px;"
               " font-size: %1px; font-weight: normal; }"
               "SCOPE QPushButton:hover { background: @boxButtonHover; border-color: @loginBlue; }"
               "SCOPE QPushButton:pressed { background: @boxButtonPressed; }"
               "SCOPE QPushButton:default { border: 1px solid @loginBlue; }")
        .replace(QStringLiteral("SCOPE"), scope);
}

// The fields, boxes and buttons of Qt's own file dialog, framed, at the
// program's own text size. A window's sheet that gives every widget its
// panel colour and round corners also covered the corner of the last
// button with the size grip.
const char kFileDialogLook[] =
    "QFileDialog QLineEdit, QFileDialog QComboBox { background: @boxFace; color: @boxText;"
    " border: 1px solid @boxFrame; border-radius: 3px; padding: 3px 4px; font-size: %1px; }"
    "QFileDialog QComboBox::drop-down { border: none; width: 20px; }"
    "QFileDialog QLineEdit:focus { border-color: @loginBlue; }"
    "QFileDialog QPushButton:disabled { color: @boxFrame; }"
    "QFileDialog QSizeGrip { background: transparent; }";

void applyFileDialogLook(QFileDialog *dialog)
{
    const int textPx = QFontInfo(QApplication::font()).pixelSize();
    const QString sheet =
        Palette::sheet(QString::fromLatin1(kFileDialogLook) + framedButtons(QStringLiteral("QFileDialog"))).arg(textPx);
    dialog->setStyleSheet(sheet);
    // As for message boxes: the sheet of the window the dialog belongs to
    // would win over the dialog's own, a part's own sheet wins over both.
    for (QWidget *part : dialog->findChildren<QWidget *>())
        part->setStyleSheet(sheet);
}

// The views of Qt's own dialog: cut names keep their start and end, dates
// and sizes are in Chinese.
void dressViews(QFileDialog *dialog, QListView *sidebar)
{
    dialog->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(dialog->findChild<QListView *>(QStringLiteral("listView"))),
                                    static_cast<QAbstractItemView *>(dialog->findChild<QTreeView *>(QStringLiteral("treeView"))),
                                    static_cast<QAbstractItemView *>(sidebar)}) {
        if (!view)
            continue;
        view->setTextElideMode(Qt::ElideMiddle);
        view->setItemDelegate(new FileItemDelegate(view == sidebar, view));
        // Items are laid out again at the list's new width (see sizeHint).
        if (auto *list = qobject_cast<QListView *>(view))
            list->setResizeMode(QListView::Adjust);
    }
    for (QComboBox *box : dialog->findChildren<QComboBox *>())
        box->installEventFilter(new BoxPainter(box));
}

// Qt's own file and folder dialogs (where the platform has none) size their
// sidebar and columns for Qt's default font: at the program's larger font
// the sidebar's names and the type column were cut. Their parts are fitted
// to their text, cut texts keep an ellipsis, and the dialog opens at a size
// for the screen. The platform's own dialog has none of these parts and is
// left alone.
void dressFileDialog(QFileDialog *dialog)
{
    auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog->findChild<QSplitter *>(QStringLiteral("splitter"));
    if (!tree || !sidebar || !splitter)
        return;
    applyFileDialogLook(dialog);
    dressViews(dialog, sidebar);
    // Widths in Latin letters: the program's font has the average
    // character of a Chinese one, twice a letter of a file name.
    const QFontMetrics metrics(sidebar->font());
    const auto letters = [](const QFontMetrics &m, int count) { return m.horizontalAdvance(QString(count, QLatin1Char('n'))); };
    int side = 0;
    if (QAbstractItemModel *places = sidebar->model()) {
        for (int row = 0; row < places->rowCount(); ++row)
            side = qMax(side, metrics.horizontalAdvance(places->index(row, 0).data().toString()));
    }
    // A place with a long name is cut, with its ellipsis, rather than taking
    // the files' room.
    side = qMin(side, letters(metrics, 24));
    // Icon, the gap beside it, the frame and a vertical scroll bar.
    side += sidebar->iconSize().width() + letters(metrics, 4) + sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    sidebar->setMinimumWidth(side);

    QHeaderView *header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setMinimumSectionSize(letters(metrics, 4));

    const QFontMetrics treeMetrics(tree->font());
    // The name column takes what is left; the others hold a size, a type
    // ("文件夹") and a date with time.
    const int columns = letters(treeMetrics, 40)
                        + treeMetrics.horizontalAdvance(QStringLiteral("9999 KB  File Folder  2000/00/00 00:00  "))
                        + letters(treeMetrics, 12);
    QSize size = QSize(side + columns, treeMetrics.height() * 20).expandedTo(dialog->minimumSizeHint());
    if (const QScreen *screen = dialog->screen())
        size = pickerSize(size, screen->availableGeometry().size());
    dialog->resize(size);
    splitter->setSizes({side, size.width() - side});
}

const char kLookApplied[] = "vqBoxLook";
// Set on a box whose text a BoxText shaped: its own words are not cut again.
const char kShaped[] = "vqBoxShaped";

// Every property a window's sheet might set on its own labels and buttons is
// given here: a widget's own sheet wins over an inherited one only where it
// names the property.
const char kBoxLook[] =
    "QMessageBox { background: @boxFace; border: 1px solid @boxFrame; }"
    "QMessageBox QLabel { background: transparent; color: @boxText; border: none; margin: 0px; padding: 0px;"
    " font-size: %1px; font-weight: normal; }"
    "QMessageBox QTextEdit, QMessageBox QPlainTextEdit { background: @boxFace; color: @boxText;"
    " border: 1px solid @boxDetailsFrame; }"
    "QMessageBox QCheckBox { background: transparent; color: @boxText; }";

// A box's texts as plain text of a size a box can lay out. Most boxes show
// what the service answered, and a label left to guess took a message with
// markup for rich text and opened its links in the browser; a message of
// megabytes froze the window while the box laid it out.
void showAsPlainText(QMessageBox *box)
{
    if (!box)
        return;
    box->setTextFormat(Qt::PlainText);
    if (!box->property(kShaped).toBool()) {
        const QString text = box->text();
        const QString shown = BoxText::bounded(text);
        if (shown.size() != text.size())
            box->setText(shown);
    }
    const QString informative = box->informativeText();
    if (!informative.isEmpty() && BoxText::bounded(informative).size() != informative.size())
        box->setInformativeText(BoxText::bounded(informative));
    const QString details = box->detailedText();
    if (details.size() > BoxText::kDetailsChars)
        box->setDetailedText(ServiceText::cut(details, BoxText::kDetailsChars));
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->textFormat() != Qt::PlainText && !label->text().isEmpty())
            label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

// A box is a window of its own, and for the widgets in it the sheet of the
// window it belongs to wins over the box's sheet; only a widget's own sheet
// wins over both. So each part of the box carries the look (the selectors
// still name the box, and the rules a window gave the box come last and
// win).
void dressParts(QMessageBox *box)
{
    if (!box->property(kLookApplied).toBool())
        return;
    const QString sheet = box->styleSheet();
    for (QWidget *part : box->findChildren<QWidget *>())
        part->setStyleSheet(sheet);
    // Text only, as on Windows: some desktop themes put an icon on each
    // button of a box.
    for (QAbstractButton *button : box->buttons())
        button->setIcon(QIcon());
}

} // namespace

void applyBoxLook(QMessageBox *box)
{
    if (!box || box->property(kLookApplied).toBool())
        return;
    box->setProperty(kLookApplied, true);
    // The program's own text size, not one a window set for its labels.
    const int textPx = QFontInfo(QApplication::font()).pixelSize();
    const QString sheet =
        Palette::sheet(QString::fromLatin1(kBoxLook) + framedButtons(QStringLiteral("QMessageBox"))).arg(textPx)
        + box->styleSheet();
    box->setStyleSheet(sheet);
    dressParts(box);
}

int exec(QDialog *dialog)
{
    if (!dialog)
        return 0;
    applyBoxLook(qobject_cast<QMessageBox *>(dialog));
    showAsPlainText(qobject_cast<QMessageBox *>(dialog));
    if (hook())
        return hook()(dialog);
    return dialog->exec();
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

namespace {

// The program's text size in boxes (applyBoxLook), in the program's font.
QFont boxFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(QFontInfo(QApplication::font()).pixelSize());
    return font;
}

// The height of a window's title bar, which the box's own height leaves
// out until a window manager has framed it.
int titleBarAllowance(const QWidget *box)
{
    const QFontMetrics metrics(boxFont());
    return qMax(box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box), metrics.height() * 2);
}

QRect availableFor(const QWidget *box)
{
    const QScreen *screen = box->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 728);
}

// The room of a box on its screen, before it is laid out: a message box
// breaks its text at half the screen's width (500 pixels at most) beside
// its icon, and its title bar, margins and buttons take about four lines.
// The box itself corrects the estimate once it has laid its text out
// (FittedBox).
BoxText::Room estimatedRoom(const QWidget *box)
{
    const QFontMetrics metrics(boxFont());
    const QRect available = availableFor(box);
    const int chrome = titleBarAllowance(box) + 3 * metrics.height() + 40;
    BoxText::Room room = BoxText::largeRoom();
    room.lines = qBound(int(BoxText::kMinRoomLines), (available.height() - chrome) / qMax(1, metrics.lineSpacing()),
                        int(BoxText::kRoomLines));
    const int textWidth = qMin(available.width() / 2, 500) - 80;
    // Half a Chinese character a column; a tenth spare for lines a word
    // break ends early.
    const double column = qMax(1.0, metrics.horizontalAdvance(QChar(0x8def)) / 2.0);
    room.columns = qBound(16, int(textWidth * 0.9 / column), 120);
    return room;
}

// The characters of a box's details its own text field holds, the field
// Qt's box copies with its text (Ctrl+C on Windows): the details are shown
// by a DetailsView in the field's place.
constexpr int kFieldChars = 20000;

// A box's details, shown in the place of the box's own text field: up to
// BoxText::kDetailsChars (forty thousand paths), which the field took half
// a second and more to take in, before the box could appear. The view lays
// out only the lines in sight, and takes the text in once the details
// first open, a slice a turn (RowFeeder): the box appears at once, its
// details open at once, and their end follows while the user reads their
// start.
class DetailsView : public QPlainTextEdit
{
public:
    DetailsView(const QString &text, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_text(text)
        , m_feeder(new RowFeeder(this))
    {
        setReadOnly(true);
        // As the field it stands in for: Enter stays the default button's.
        setFocusPolicy(Qt::NoFocus);
        document()->setUndoRedoEnabled(false);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QPlainTextEdit::showEvent(event);
        if (m_started)
            return;
        m_started = true;
        m_end = QTextCursor(document());
        // Their start at once, more than the view shows; the rest from the
        // next turn on, so that the turn that opens them stays short.
        m_end.insertText(m_text.left(chunkStart(1)));
        const int chunks = (m_text.size() + kChunkChars - 1) / kChunkChars;
        QTimer::singleShot(0, m_feeder, [this, chunks]() {
            m_feeder->startRanges(
                chunks - 1,
                [this](int first, int end) {
                    const int from = chunkStart(first + 1);
                    m_end.insertText(m_text.mid(from, chunkStart(end + 1) - from));
                },
                [this]() { m_text.clear(); });
        });
    }

private:
    static constexpr int kChunkChars = 4096;

    // Where a chunk starts: never between the halves of a surrogate pair.
    int chunkStart(int chunk) const
    {
        int at = qMin(chunk * kChunkChars, int(m_text.size()));
        if (at > 0 && at < m_text.size() && m_text.at(at).isLowSurrogate())
            ++at;
        return at;
    }

    QString m_text;
    RowFeeder *m_feeder;
    QTextCursor m_end;
    bool m_started = false;
};

// A message box whose text keeps its shape (BoxText) and is never taller
// than its screen. Its text is shaped for the room estimated before it is
// shown; once the box has laid it out (QMessageBox sizes itself as it is
// shown, before its window appears), a box still taller than its screen
// shapes its text for fewer lines until it fits, then takes its place
// again.
class FittedBox : public QMessageBox
{
public:
    FittedBox(QMessageBox::Icon icon, const QString &title, const BoxText &text, QMessageBox::StandardButtons buttons,
              const QString &details, QWidget *parent)
        : QMessageBox(icon, title, QString(), buttons, parent)
        , m_text(text)
        , m_detailsGiven(!details.isEmpty())
    {
        setProperty(kShaped, true);
        m_room = estimatedRoom(this);
        setText(m_text.text(m_room));
        const QString shownDetails = m_detailsGiven ? details : m_text.details(m_room);
        if (!shownDetails.isEmpty())
            showDetails(shownDetails);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Qt's box copies what is selected in its own field, which the view
        // stands in for.
        if (event->matches(QKeySequence::Copy) && m_view && m_view->isVisible() && m_view->textCursor().hasSelection()) {
            m_view->copy();
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (fit())
            adjustPosition(parentWidget());
        // A box grows downwards when its details open: placed where they
        // would run past the screen's edge, it moves up as far as they need.
        const QRect available = availableFor(this);
        const int below = pos().y() + titleBarAllowance(this) + height() + detailsRoom() - (available.bottom() + 1);
        if (below > 0)
            move(pos().x(), qMax(available.top(), pos().y() - below));
    }

private:
    // The box's details, in a view in the place of its own field (which
    // brings the button that opens them).
    void showDetails(const QString &details)
    {
        setDetailedText(ServiceText::cut(details, kFieldChars));
        auto *field = findChild<QTextEdit *>();
        QWidget *holder = field ? field->parentWidget() : nullptr;
        if (!holder || !holder->layout()) {
            setDetailedText(details);
            return;
        }
        field->hide();
        m_view = new DetailsView(details, holder);
        m_view->setFixedHeight(field->maximumHeight());
        holder->layout()->addWidget(m_view);
    }

    // The part of the box the details button opens and closes.
    QWidget *detailsPart() const
    {
        const QTextEdit *field = findChild<QTextEdit *>();
        return field ? field->parentWidget() : nullptr;
    }

    // The room the details take when the user opens them: a box whose
    // details opened below its screen's edge hid its buttons.
    int detailsRoom() const
    {
        const QWidget *part = detailsPart();
        const QTextEdit *field = findChild<QTextEdit *>();
        if (!part || part->isVisible())
            return 0;
        return qMin(field->maximumHeight(), QFontMetrics(boxFont()).lineSpacing() * 8) + 20;
    }

    bool fit()
    {
        const int lineSpacing = qMax(1, QFontMetrics(boxFont()).lineSpacing());
        bool changed = false;
        const auto available = [this]() {
            return availableFor(this).height() - titleBarAllowance(this) - detailsRoom();
        };
        while (height() > available() && m_room.lines > BoxText::kMinRoomLines) {
            const int over = (height() - available() + lineSpacing - 1) / lineSpacing;
            m_room.lines = qMax(int(BoxText::kMinRoomLines), m_room.lines - qMax(1, over));
            if (!m_detailsGiven && detailedText().isEmpty()) {
                const QString details = m_text.details(m_room);
                if (!details.isEmpty()) {
                    showDetails(details);
                    // The details and their button are new parts of the box.
                    dressParts(this);
                }
            }
            // Lays the box out again at once: it is visible.
            setText(m_text.text(m_room));
            changed = true;
        }
        return changed;
    }

    BoxText m_text;
    BoxText::Room m_room;
    bool m_detailsGiven;
    QPointer<DetailsView> m_view;
};

} // namespace

int showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const BoxText &text,
                const QString &styleSheet, const QString &details)
{
    QPointer<QMessageBox> box = new FittedBox(icon, title, text, QMessageBox::Ok, details, parent);
    if (!styleSheet.isEmpty())
        box->setStyleSheet(styleSheet);
    const int result = exec(box);
    delete box.data();
    return result;
}

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const BoxText &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                const QString &details)
{
    QPointer<QMessageBox> box = new FittedBox(icon, title, text, buttons, details, parent);
    box->setDefaultButton(defaultButton);
    const int answer = exec(box);
    delete box.data();
    return static_cast<QMessageBox::StandardButton>(answer);
}

bool askYesNo(QWidget *parent, const QString &title, const BoxText &text, const QString &details)
{
    return ask(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, details)
        == QMessageBox::Yes;
}

QSize pickerSize(const QSize &textNeeds, const QSize &available)
{
    // Two thirds of the screen's width and 70 % of its height, no larger
    // than a picker needs on a large screen; never smaller than its text
    // needs, nor so large that the screen's edge cuts it.
    const QSize share = QSize(available.width() * 2 / 3, available.height() * 7 / 10).boundedTo(QSize(1280, 860));
    return textNeeds.expandedTo(share).boundedTo(available * 9 / 10);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &filter)
{
    QStringList picked;
    if (filesHook()) {
        picked = filesHook()(parent, caption, filter);
    } else {
        // Not on the caller's stack, as in pickFolder().
        QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, startFolder(), filter);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dressFileDialog(dialog);
        const int result = exec(dialog);
        if (dialog && result == QDialog::Accepted)
            picked = dialog->selectedFiles();
        delete dialog.data();
    }
    if (!picked.isEmpty())
        lastFolder() = QFileInfo(picked.first()).absolutePath();
    return picked;
}

void setFilesHook(FilesHook h)
{
    filesHook() = std::move(h);
}

QString pickFolder(QWidget *parent, const QString &caption)
{
    QString picked;
    if (folderHook()) {
        picked = folderHook()(parent, caption);
    } else {
        // Not on the caller's stack: the dialog goes with its parent, which
        // may be closed while it is open.
        QPointer<QFileDialog> dialog = new QFileDialog(parent, caption, startFolder());
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dressFileDialog(dialog);
        const int result = exec(dialog);
        if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            picked = dialog->selectedFiles().first();
        delete dialog.data();
    }
    if (!picked.isEmpty())
        lastFolder() = picked;
    return picked;
}

void setFolderHook(FolderHook h)
{
    folderHook() = std::move(h);
}

} // namespace ModalBox
