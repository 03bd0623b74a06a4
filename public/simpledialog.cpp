/*
 * Builds and runs the program's rounded message dialog. buildUi lays out the badge, title,
 * scrolling message browser and the two buttons once; setKind then recolours the badge and OK
 * button and shows or hides Cancel, and setMessage fills the browser. Each static entry creates
 * its own self-deleting dialog and returns at once. OK, Cancel, Esc and closing the window all
 * pass through answer, which runs the stored callback at most once, with true for OK and false
 * otherwise. showEvent sizes the message against half the primary screen's height and centres the
 * dialog over its parent or the screen.
 */
#include "public/simpledialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "base/k.h"
#include "public/dialogkeys.h"
#include "public/popupsurface.h"
#include "public/theme.h"

namespace {

// The buttons' text at the size of the message text: at 4 or 5 points
// "确定" and "取消" could not be read.
QFont readableButtonFont(QFont font)
{
    // A pixel size, not a point size, so the buttons keep the same size whatever point size the
    // message text gets.
    font.setPixelSize(K::instance()->scale(12));
    font.setWeight(QFont::Medium);
    return font;
}

// The look of one dialog kind: the badge's symbol as UTF-8 bytes, its colour and background, and
// the OK button's three background colours. The last field says whether Cancel is shown.
struct KindLook
{
    const char *symbol;
    QString badge;
    QString badgeBackground;
    QString ok;
    QString okHover;
    QString okPressed;
    bool cancelVisible;
};

KindLook kindLook(int kind)
{
    // Kinds 0 to 3 are info, warning, error and question; only the question, and any unknown kind,
    // keeps Cancel. An unknown kind gets no symbol and empty colour names.
    switch (kind) {
    case 0:
        return {"i", Theme::dialogInfo.name(), Theme::dialogInfoTint.name(), Theme::dialogInfo.name(),
                Theme::dialogInfoHover.name(), Theme::dialogInfoPressed.name(), false};
    case 1:
        return {"!", Theme::dialogWarning.name(), Theme::dialogWarningTint.name(), Theme::dialogWarning.name(),
                Theme::dialogWarningHover.name(), Theme::dialogWarningPressed.name(), false};
    case 2:
        return {"\xc3\x97", Theme::dialogError.name(), Theme::dialogErrorTint.name(), Theme::dialogError.name(),
                Theme::dialogErrorHover.name(), Theme::dialogErrorPressed.name(), false};
    case 3:
        return {"?", Theme::dialogQuestion.name(), Theme::dialogQuestionTint.name(), Theme::dialogQuestion.name(),
                Theme::dialogQuestionHover.name(), Theme::dialogQuestionPressed.name(), true};
    default:
        return {"", QString(), QString(), QString(), QString(), QString(), true};
    }
}

} // namespace

SimpleDialog::SimpleDialog(QWidget *parent)
    : QDialog(parent)
{
    buildUi();
}

SimpleDialog::~SimpleDialog() = default;

void SimpleDialog::buildUi()
{
    K *k = K::instance();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    PopupSurface::prepare(this);
    // The static entries keep no pointer to the dialog; closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Modal while shown with show(): other windows take no input, yet the static entries return
    // before the user answers.
    setModal(true);

    // The width stays between 320 and 450 scaled units, and the height grows with the content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setMinimumSize(k->scale(320), k->scale(160));
    setMaximumWidth(k->scale(450));

    auto *mainLayout = new QVBoxLayout(this);
    const int margin = k->scale(32);
    mainLayout->setContentsMargins(margin, margin, margin, margin);
    mainLayout->setSpacing(k->scale(16));

    auto *header = new QWidget(this);
    // Transparent so the white card drawn in paintEvent shows behind the header.
    header->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(k->scale(10));

    iconLabel = new QLabel(header);
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setFixedSize(k->scale(32), k->scale(32));
    QFont iconFont = iconLabel->font();
    iconFont.setPointSize(k->scale(16));
    iconFont.setWeight(QFont::Bold);
    iconLabel->setFont(iconFont);

    titleLabel = new QLabel(header);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Wrapped, so a long title breaks within the maximum width instead of widening the dialog.
    titleLabel->setWordWrap(true);
    QFont titleFont = titleLabel->font();
    titleFont.setPointSize(k->scale(8));
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(Theme::sheet(QStringLiteral("color: @boxText;")));

    headerLayout->addWidget(iconLabel, 0);
    headerLayout->addWidget(titleLabel, 1);

    messageBrowser = new QTextBrowser(this);
    messageBrowser->setFrameShape(QFrame::NoFrame);
    messageBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    messageBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messageBrowser->setOpenExternalLinks(true);
    QFont messageFont = messageBrowser->font();
    messageFont.setPointSize(k->scale(11));
    messageBrowser->setFont(messageFont);
    messageBrowser->setStyleSheet(Theme::sheet(QStringLiteral("QTextBrowser {     background: transparent;     color: @textBlack;     border: none; }")));
    // The radius %2 is half the width %1, so the bar's ends are fully round; the zero-height
    // add-line and sub-line leave no arrow buttons.
    messageBrowser->verticalScrollBar()->setStyleSheet(
        Theme::sheet(QStringLiteral(
                       "QScrollBar:vertical {     background: @scrollTrack;     width: %1px;     margin: 0px;     border-radius: %2px; } "
                       "QScrollBar::handle:vertical {     background: @scrollHandle;     border-radius: %2px;     min-height: %3px; } "
                       "QScrollBar::handle:vertical:hover {     background: @scrollHandleHover; } "
                       "QScrollBar::handle:vertical:pressed {     background: @scrollHandlePressed; } "
                       "QScrollBar::add-line:vertical {     height: 0px;     subcontrol-position: bottom;     subcontrol-origin: margin; } "
                       "QScrollBar::sub-line:vertical {     height: 0px;     subcontrol-position: top;     subcontrol-origin: margin; } "
                       "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {     width: 0px;     height: 0px; } "
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {     background: none; }"))
            .arg(k->scaleText(10), k->scaleText(5), k->scaleText(30)));
    messageBrowser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Only a floor until showEvent replaces it with a height worked out from the document.
    messageBrowser->setMinimumHeight(k->scale(30));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(k->scale(8));
    buttonRow->addStretch();

    const QFont buttonFont = readableButtonFont(font());

    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setFixedHeight(k->scale(24));
    cancelButton->setMinimumWidth(k->scale(59));
    cancelButton->setCursor(Qt::PointingHandCursor);
    cancelButton->setFont(buttonFont);
    cancelButton->setStyleSheet(
        Theme::sheet(QStringLiteral("QPushButton {     background: @boxButtonFace;     border: 1px solid @dialogButtonFrame;     border-radius: %1px;     color: @dialogButtonText;     padding: 0px %2px; } "
                                    "QPushButton:hover {     background: @dialogButtonHover;     border-color: @dialogButtonHoverFrame; } "
                                    "QPushButton:pressed {     background: @dialogButtonPressed; }"))
            .arg(k->scaleText(4), k->scaleText(12)));
    connect(cancelButton, &QPushButton::clicked, this, &SimpleDialog::handleCancel);

    okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setFixedHeight(k->scale(24));
    okButton->setMinimumWidth(k->scale(59));
    okButton->setCursor(Qt::PointingHandCursor);
    okButton->setFont(buttonFont);
    // Starts in the info colours; setKind replaces this sheet with the colours of the chosen kind.
    okButton->setStyleSheet(
        Theme::sheet(QStringLiteral("QPushButton {     background: @dialogInfo;     border: none;     border-radius: %1px;     color: @textOnColour;     padding: 0px %2px; } "
                                    "QPushButton:hover {     background: @dialogInfoHover; } "
                                    "QPushButton:pressed {     background: @dialogInfoPressed; }"))
            .arg(k->scaleText(4), k->scaleText(12)));
    connect(okButton, &QPushButton::clicked, this, &SimpleDialog::handleOk);

    // Return and Enter are the dialog's (keyPressEvent), never a default
    // button's.
    for (QPushButton *button : {cancelButton, okButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // After the stretch, so both buttons sit at the right, with Cancel to the left of OK.
    buttonRow->addWidget(cancelButton);
    buttonRow->addWidget(okButton);

    mainLayout->addWidget(header);
    mainLayout->addWidget(messageBrowser, 1);
    mainLayout->addSpacing(k->scale(6));
    mainLayout->addLayout(buttonRow);
}

void SimpleDialog::setKind(int value)
{
    K *k = K::instance();
    kind = value;
    const KindLook look = kindLook(value);

    // Shown first, so a dialog given a new kind gets Cancel back before the look decides to hide
    // it.
    cancelButton->show();
    if (!look.cancelVisible)
        cancelButton->hide();

    iconLabel->setText(QString::fromUtf8(look.symbol));
    iconLabel->setStyleSheet(QStringLiteral("QLabel {     color: %1;     background: %2;     border-radius: %3px;     font-weight: bold; }")
                                 .arg(look.badge, look.badgeBackground, k->scaleText(16)));

    okButton->setFont(readableButtonFont(okButton->font()));
    okButton->setStyleSheet(Theme::sheet(QStringLiteral("QPushButton {     background: %1;     border: none;     border-radius: %2px;     color: @textOnColour;     padding: 0px %3px; } "
                                                        "QPushButton:hover {     background: %4; } "
                                                        "QPushButton:pressed {     background: %5; }"))
                                .arg(look.ok, k->scaleText(4), k->scaleText(12), look.okHover, look.okPressed));
}

void SimpleDialog::setTitle(const QString &title)
{
    titleLabel->setText(title);
}

void SimpleDialog::setMessage(const QString &message, bool richText)
{
    K *k = K::instance();
    QString body = message;
    // Plain text is escaped so that < and & appear as typed, and its line breaks become <br>,
    // since HTML would fold them into spaces.
    if (!richText)
        body = message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // Filled one placeholder at a time, so a "%" inside the message stays text.
    const QString html = Theme::sheet(QStringLiteral("<div style='line-height: %1px; color: @textBlack; font-size: %2px;'>%3</div>"))
                             .arg(k->scaleText(22))
                             .arg(k->scaleText(11))
                             .arg(body);
    messageBrowser->setHtml(html);
    // The dialog takes the new text's size at once; showEvent sizes it again against the screen.
    adjustSize();
}

void SimpleDialog::setOkCallback(std::function<void(bool)> callback)
{
    okCallback = std::move(callback);
}

void SimpleDialog::showDialog(QWidget *parent, const QString &title, const QString &message, int kind,
                              std::function<void(bool)> callback, bool richText)
{
    auto *dialog = new SimpleDialog(parent);
    dialog->setKind(kind);
    dialog->titleLabel->setText(title);
    dialog->setMessage(message, richText);
    // With no callback, okCallback stays empty and answer only lets the dialog close.
    if (callback)
        dialog->okCallback = std::move(callback);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void SimpleDialog::showSuccess(QWidget *parent, const QString &title, const QString &message, bool richText)
{
    showDialog(parent, title, message, 0, nullptr, richText);
}

void SimpleDialog::showInfo(QWidget *parent, const QString &title, const QString &message, bool richText)
{
    showDialog(parent, title, message, 1, nullptr, richText);
}

void SimpleDialog::showError(QWidget *parent, const QString &title, const QString &message, bool richText)
{
    showDialog(parent, title, message, 2, nullptr, richText);
}

void SimpleDialog::showQuestion(QWidget *parent, const QString &title, const QString &message,
                                std::function<void(bool)> callback, bool richText)
{
    showDialog(parent, title, message, 3, std::move(callback), richText);
}

bool SimpleDialog::answer(bool value)
{
    // Later calls return true without running the callback again, so each dialog answers once.
    if (answered)
        return true;
    answered = true;
    if (!okCallback)
        return true;
    // The callback may destroy our parent and with it this dialog: run a copy
    // and look at the guard before touching a member again.
    QPointer<SimpleDialog> guard(this);
    const std::function<void(bool)> callback = okCallback;
    callback(value);
    // Tells the caller whether it may still call accept or reject, which would touch a destroyed
    // dialog otherwise.
    return !guard.isNull();
}

void SimpleDialog::handleOk()
{
    // Accepted only if the dialog outlived the callback.
    if (!answer(true))
        return;
    accept();
}

void SimpleDialog::handleCancel()
{
    // Passes through reject, so Cancel, Esc and the window's close share one path and the callback
    // hears false.
    reject();
}

void SimpleDialog::reject()
{
    // QDialog::reject runs only while the dialog still exists.
    if (!answer(false))
        return;
    QDialog::reject();
}

void SimpleDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter on a button does what the button does. Elsewhere (the message)
    // it answers a question with no, and closes a notice.
    QPushButton *safe = cancelButton->isHidden() ? okButton : cancelButton;
    // Every other key, Esc among them, goes to QDialog, where Esc calls reject.
    if (!DialogKeys::pressOnEnter(this, event, safe))
        QDialog::keyPressEvent(event);
}

void SimpleDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    K *k = K::instance();

    QScreen *screen = QGuiApplication::primaryScreen();
    // Half the primary screen's free height bounds the dialog, or 400 when there is no screen.
    const int h = screen ? screen->availableGeometry().height() / 2 : 400;
    const int textMax = qMax(h - k->scale(200), k->scale(80));
    const int want = k->scale(20) + static_cast<int>(messageBrowser->document()->size().height());
    // The message area is the document's height plus 20, held between 60 and textMax. For example,
    // when h is 520 and scale returns its argument, textMax is 320. A document 500 high then wants
    // 520 and is held to 320 with a scroll bar, while one 20 high is raised to 60.
    const int textHeight = qMax(qMin(want, textMax), k->scale(60));
    messageBrowser->setMinimumHeight(textHeight);
    messageBrowser->setMaximumHeight(textMax);
    setMaximumHeight(h);
    adjustSize();

    if (QWidget *p = parentWidget()) {
        // Centred on the parent's geometry, else on the screen's free area; with neither, the
        // dialog stays where the window system put it.
        move(p->geometry().center() - rect().center());
    } else if (screen) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Raised again after the move, so the stay-on-top dialog comes up in front with the focus.
    raise();
    activateWindow();
}

void SimpleDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The mask follows the new size, with the same radius paintEvent rounds the card with.
    PopupSurface::updateMask(this, K::instance()->scale(12));
}

void SimpleDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = K::instance()->scale(12);
    QPainterPath path;
    // Drawn over the whole widget and then outlined one pixel wide in the frame colour; the header
    // and message browser are transparent, so this card is the dialog's only background.
    path.addRoundedRect(QRectF(0, 0, width(), height()), radius, radius, Qt::AbsoluteSize);
    painter.fillPath(path, Qt::white);
    painter.setPen(QPen(Theme::dialogFrame.color(), 1.0, Qt::SolidLine));
    painter.drawPath(path);
}
