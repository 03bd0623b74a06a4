/*
 * Drives SimpleDialog through its static show functions and checks the windows it opens. It covers
 * the badge and buttons for each kind, answers given by mouse, by keyboard or by closing the
 * window, plain and rich message text, height limits and the rendered look. Each test finds its
 * dialog by scanning the visible top-level widgets, then picks buttons by their exact label and
 * the badge as the label that does not wrap. init sets g_uiScale to 1.0 so every test starts at
 * the same UI scale. cleanup deletes any dialog still open, so the next test's openDialogs count
 * starts from zero.
 */
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QtTest>

#include "base/globals.h"
#include "base/k.h"
#include "public/simpledialog.h"
#include "tests/public/widgetrender.h"
#include "tests/support/keywalk.h"

namespace {

// The dialogs a test opened (they are top-level windows that delete themselves).
QList<SimpleDialog *> openDialogs()
{
    // Only visible dialogs are kept, so a dialog that has closed but still waits for its deferred
    // deletion is not counted. Callers use value(0), which gives null on an empty list; the
    // following QVERIFY(d) turns that into a failure rather than a crash.
    QList<SimpleDialog *> result;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<SimpleDialog *>(w)) {
            if (d->isVisible())
                result.append(d);
        }
    }
    return result;
}

// Returns the first child push button whose text matches exactly, or null. Callers dereference the
// result directly, so a changed label crashes the test instead of failing a comparison.
QPushButton *buttonNamed(SimpleDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Takes the first child label that does not wrap its words as the badge; the tests rely on the
// dialog's other labels wrapping.
QLabel *badgeOf(SimpleDialog *dialog)
{
    for (QLabel *l : dialog->findChildren<QLabel *>()) {
        if (!l->wordWrap())
            return l;
    }
    return nullptr;
}

} // namespace

class TestSimpleDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void kinds_data();
    void kinds();
    void questionAnswers_data();
    void questionAnswers();
    void questionByKeys_data();
    void questionByKeys();
    void noticeClosesOnEnter_data();
    void noticeClosesOnEnter();
    void callbackThatDestroysParent();
    void plainAndRichMessage();
    void messageHeightBounds();
    void entriesReturnAtOnce();
    void renderKinds();
    void buttonTextReadable();
};

void TestSimpleDialog::init()
{
    g_uiScale = 1.0f;
}

void TestSimpleDialog::cleanup()
{
    // Deletes rather than closes, so no deferred deletion of a dialog from one test is still
    // pending when the next test counts open dialogs.
    for (SimpleDialog *d : openDialogs())
        delete d;
}

void TestSimpleDialog::kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("cancelShown");

    // Kinds 0 to 3 each pair a badge symbol with the colour expected in the OK button's style.
    // Only kind 3 shows 取消. Kind 9 expects an empty badge and 取消 shown, and its empty colour skips
    // the style check.
    QTest::newRow("success") << 0 << QStringLiteral("i") << QStringLiteral("#3b82f6") << false;
    QTest::newRow("info") << 1 << QStringLiteral("!") << QStringLiteral("#f59e0b") << false;
    QTest::newRow("error") << 2 << QStringLiteral("×") << QStringLiteral("#ef4444") << false;
    QTest::newRow("question") << 3 << QStringLiteral("?") << QStringLiteral("#10b981") << true;
    QTest::newRow("unknown") << 9 << QString() << QString() << true;
}

void TestSimpleDialog::kinds()
{
    QFETCH(int, kind);
    QFETCH(QString, symbol);
    QFETCH(QString, colour);
    QFETCH(bool, cancelShown);

    SimpleDialog::showDialog(nullptr, QStringLiteral("温馨提示"), QStringLiteral("内容"), kind, nullptr, false);
    const QList<SimpleDialog *> dialogs = openDialogs();
    // Exactly one dialog must be open, which depends on cleanup having removed the previous row's
    // dialog.
    QCOMPARE(dialogs.size(), 1);
    SimpleDialog *d = dialogs.first();
    QCOMPARE(badgeOf(d)->text(), symbol);
    QCOMPARE(buttonNamed(d, QStringLiteral("取消"))->isVisible(), cancelShown);
    QVERIFY(buttonNamed(d, QStringLiteral("确定"))->isVisible());
    // The colour is found by searching the OK button's style sheet for the literal text
    // "background: " followed by the colour. A style written with other spacing or another colour
    // notation would fail here.
    if (!colour.isEmpty())
        QVERIFY(buttonNamed(d, QStringLiteral("确定"))->styleSheet().contains(QStringLiteral("background: ") + colour));
    QVERIFY(d->isModal());
    // The dialog deletes itself on close, which is why the other tests watch it through a QPointer
    // instead of a flag.
    QVERIFY(d->testAttribute(Qt::WA_DeleteOnClose));
}

void TestSimpleDialog::questionAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("expected");

    // Of the four ways to end a question, only the OK button answers true; 取消, Esc and closing the
    // window all answer false.
    QTest::newRow("ok") << QStringLiteral("ok") << true;
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("escape") << QStringLiteral("escape") << false;
    QTest::newRow("window closed") << QStringLiteral("close") << false;
}

void TestSimpleDialog::questionAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, expected);

    QWidget window;
    window.resize(600, 400);
    window.show();
    QList<bool> answers;
    // The callback appends every call, and the list is later compared with a single element, so
    // the callback must run exactly once per dialog.
    SimpleDialog::showQuestion(&window, QStringLiteral("确认删除"), QStringLiteral("确定删除这 3 张照片吗？"),
                               [&answers](bool ok) { answers.append(ok); });
    // A QPointer becomes null when the dialog deletes itself, and that is the test's only sign
    // that the dialog has gone.
    QPointer<SimpleDialog> d = openDialogs().value(0);
    QVERIFY(d);
    QVERIFY(QTest::qWaitForWindowExposed(d));

    // The last branch closes the window without pressing any button; that path must still reach
    // the callback, with false.
    if (how == QLatin1String("ok"))
        QTest::mouseClick(buttonNamed(d, QStringLiteral("确定")), Qt::LeftButton);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(buttonNamed(d, QStringLiteral("取消")), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(d, Qt::Key_Escape);
    else
        d->close();

    // Deletion after close is deferred to the event loop, so the check polls for up to 2000 ms
    // instead of testing right after the input.
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 2000);
    QCOMPARE(answers, QList<bool>{expected});
}

// A question answered at the keyboard: Return and Enter do what the
// focused button does (Enter on 取消 never says yes), as Space does; Esc
// says no. Where no button has the focus (the message), Enter says no.
void TestSimpleDialog::questionByKeys_data()
{
    // Each key is one int with its modifier bits ORed in. Backtab carries ShiftModifier and keypad
    // Enter carries KeypadModifier, so the key walk can replay them exactly.
    QTest::addColumn<KeyWalk::Keys>("keys");
    QTest::addColumn<bool>("expected");

    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab | Qt::ShiftModifier;
    const int ret = Qt::Key_Return;
    const int keypadEnter = Qt::Key_Enter | Qt::KeypadModifier;
    // The rows imply this focus order: the dialog opens on the message, one Tab reaches 取消, a
    // second reaches 确定, and a third moves on again. For example, "tab tab, return" presses Return
    // on 确定 and answers true, while "shift-tab, return" steps backwards from the message straight
    // to 确定.
    QTest::newRow("return where it opens") << KeyWalk::Keys{ret} << false;
    QTest::newRow("keypad enter where it opens") << KeyWalk::Keys{keypadEnter} << false;
    QTest::newRow("escape") << KeyWalk::Keys{Qt::Key_Escape} << false;
    QTest::newRow("tab, return") << KeyWalk::Keys{tab, ret} << false;
    QTest::newRow("tab, space") << KeyWalk::Keys{tab, Qt::Key_Space} << false;
    QTest::newRow("tab tab, return") << KeyWalk::Keys{tab, tab, ret} << true;
    QTest::newRow("tab tab, keypad enter") << KeyWalk::Keys{tab, tab, keypadEnter} << true;
    QTest::newRow("tab tab, escape") << KeyWalk::Keys{tab, tab, Qt::Key_Escape} << false;
    QTest::newRow("tab tab tab, return") << KeyWalk::Keys{tab, tab, tab, ret} << false;
    QTest::newRow("shift-tab, return") << KeyWalk::Keys{backtab, ret} << true;
    QTest::newRow("shift-tab twice, return") << KeyWalk::Keys{backtab, backtab, ret} << false;
}

void TestSimpleDialog::questionByKeys()
{
    QFETCH(KeyWalk::Keys, keys);
    QFETCH(bool, expected);

    QWidget window;
    window.resize(600, 400);
    window.show();
    QList<bool> answers;
    SimpleDialog::showQuestion(&window, QStringLiteral("确认删除"), QStringLiteral("确定删除这 3 张照片吗？"),
                               [&answers](bool ok) { answers.append(ok); });
    QPointer<SimpleDialog> d = openDialogs().value(0);
    QVERIFY(d);
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // It opens with the focus on the message, not on a button.
    QVERIFY(!qobject_cast<QPushButton *>(d->focusWidget()));
    // The keys go to the dialog in order; the dialog must then close itself, and its answer is the
    // single value recorded by the callback.
    KeyWalk::walk(d, keys);
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 2000);
    QCOMPARE(answers, QList<bool>{expected});
}

// A notice closes on Return or Enter wherever the focus is.
void TestSimpleDialog::noticeClosesOnEnter_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("key");
    // Kinds 0 to 2 are notices with no 取消 button. Return and keypad Enter are both covered across
    // the rows.
    QTest::newRow("success, return") << 0 << int(Qt::Key_Return);
    QTest::newRow("info, keypad enter") << 1 << int(Qt::Key_Enter | Qt::KeypadModifier);
    QTest::newRow("error, return") << 2 << int(Qt::Key_Return);
}

void TestSimpleDialog::noticeClosesOnEnter()
{
    QFETCH(int, kind);
    QFETCH(int, key);
    SimpleDialog::showDialog(nullptr, QStringLiteral("温馨提示"), QStringLiteral("本地文件删除失败"), kind, nullptr, false);
    QPointer<SimpleDialog> d = openDialogs().value(0);
    QVERIFY(d);
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // The key int is wrapped as a one-element list, with any modifier bits already folded in, so
    // the same walker replays both keys.
    KeyWalk::walk(d, {key});
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 2000);
}

void TestSimpleDialog::callbackThatDestroysParent()
{
    // The window is made on the heap so the callback can delete it. In Qt, deleting a parent
    // deletes its child widgets, so the dialog goes with it during the click.
    auto *window = new QWidget;
    window->resize(500, 300);
    window->show();
    int calls = 0;
    SimpleDialog::showQuestion(window, QStringLiteral("关闭窗口"), QStringLiteral("关闭后无法恢复"), [&](bool) {
        ++calls;
        delete window; // takes the dialog with it
    });
    QPointer<SimpleDialog> d = openDialogs().value(0);
    QVERIFY(d);
    // The dialog must already be gone right after the click, with no event processing between. A
    // single recorded call shows the callback did not run a second time while the dialog was torn
    // down with its parent.
    QTest::mouseClick(buttonNamed(d, QStringLiteral("确定")), Qt::LeftButton);
    QVERIFY(d.isNull());
    QCOMPARE(calls, 1);
}

void TestSimpleDialog::plainAndRichMessage()
{
    // With the last argument false the message is shown as plain text. The '<', the newline and
    // '%' must come back unchanged from the browser.
    SimpleDialog::showError(nullptr, QStringLiteral("导入失败"), QStringLiteral("a<b\n第二行 100%"), false);
    SimpleDialog *plain = openDialogs().value(0);
    QTextBrowser *browser = plain->findChild<QTextBrowser *>();
    QCOMPARE(browser->toPlainText(), QStringLiteral("a<b\n第二行 100%"));
    // The first dialog is deleted before the second opens, so value(0) finds the rich one.
    delete plain;

    // With true the message is read as markup, so the browser's plain text keeps only the tag's
    // content.
    SimpleDialog::showError(nullptr, QStringLiteral("导入失败"), QStringLiteral("<b>粗体</b>"), true);
    SimpleDialog *rich = openDialogs().value(0);
    QCOMPARE(rich->findChild<QTextBrowser *>()->toPlainText(), QStringLiteral("粗体"));
}

void TestSimpleDialog::messageHeightBounds()
{
    K *k = K::instance();
    SimpleDialog::showSuccess(nullptr, QStringLiteral("完成"), QStringLiteral("一行"));
    SimpleDialog *one = openDialogs().value(0);
    // Even a single line of message gets a browser at least scale(60) tall.
    QVERIFY(one->findChild<QTextBrowser *>()->height() >= k->scale(60));
    delete one;

    QStringList lines;
    // Two hundred lines are far more than the capped browser can show, which forces the maximum
    // height.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("第 %1 个文件复制失败").arg(i);
    SimpleDialog::showError(nullptr, QStringLiteral("失败列表"), lines.join(QLatin1Char('\n')));
    SimpleDialog *many = openDialogs().value(0);
    // The cap comes from half the primary screen's available height. For example, with 1040 px
    // available, half is 520, and the browser's maximum is 520 − scale(200) unless that falls
    // below scale(80), in which case scale(80) is used.
    const int half = QGuiApplication::primaryScreen()->availableGeometry().height() / 2;
    QCOMPARE(many->findChild<QTextBrowser *>()->maximumHeight(), qMax(half - k->scale(200), k->scale(80)));
    // The whole dialog, not only its browser, must fit within half the screen.
    QVERIFY(many->height() <= half);
}

void TestSimpleDialog::entriesReturnAtOnce()
{
    // Both calls return at once without waiting for an answer, so two dialogs can be open side by
    // side.
    SimpleDialog::showSuccess(nullptr, QStringLiteral("一"), QStringLiteral("第一个"));
    SimpleDialog::showSuccess(nullptr, QStringLiteral("二"), QStringLiteral("第二个"));
    QCOMPARE(openDialogs().size(), 2);
}

void TestSimpleDialog::renderKinds()
{
    // The names and colours are index-aligned with kinds 0 to 3, and the colours match the ones
    // kinds_data expects in the OK button's style.
    const char *const names[] = {"success", "info", "error", "question"};
    const char *const colours[] = {"#3b82f6", "#f59e0b", "#ef4444", "#10b981"};
    for (int kind = 0; kind < 4; ++kind) {
        SimpleDialog::showDialog(nullptr, QStringLiteral("温馨提示"),
                                 QStringLiteral("订单 20240518-001 的 12 张照片已经导入完成。"), kind, nullptr, false);
        SimpleDialog *d = openDialogs().value(0);
        QVERIFY(QTest::qWaitForWindowExposed(d));
        const QImage image = renderWidget(d, QStringLiteral("simpledialog_") + QLatin1String(names[kind]));
        // Transparent outside the rounded corner, white inside the card.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(closeTo(image.pixel(image.width() / 2, 12), Qt::white, 4));
        // The OK button carries the kind's colour.
        QPushButton *ok = buttonNamed(d, QStringLiteral("确定"));
        // Sampling 4 px in from the OK button's left edge at mid height hits the button's face
        // rather than its label; mapTo converts the point into the dialog's image coordinates.
        const QPoint p = ok->mapTo(d, QPoint(4, ok->height() / 2));
        QVERIFY2(closeTo(image.pixel(p), QColor(QLatin1String(colours[kind]))), names[kind]);
        // The dialog is deleted each round, so the next round's value(0) picks the newly opened
        // one.
        delete d;
    }
}

// The button labels are drawn as large as the message text, not as a few
// pixels high smudge.
void TestSimpleDialog::buttonTextReadable()
{
    SimpleDialog::showQuestion(nullptr, QStringLiteral("确认删除"), QStringLiteral("确定要删除选中的 2 张照片吗？"), [](bool) {});
    SimpleDialog *d = openDialogs().value(0);
    QVERIFY(QTest::qWaitForWindowExposed(d));
    const QImage image = renderWidget(d, QStringLiteral("simpledialog_buttons"));
    for (const QString &text : {QStringLiteral("确定"), QStringLiteral("取消")}) {
        QPushButton *button = buttonNamed(d, text);
        const QRect area(button->mapTo(d, QPoint(0, 0)), button->size());
        // The button's face colour is taken 3 px in from its left edge on the centre row, where no
        // label ink lies.
        const QRgb face = image.pixel(area.left() + 3, area.center().y());
        int firstRow = -1;
        int lastRow = -1;
        // The scan stays 2 to 3 px inside the button so its border is not mistaken for text.
        for (int y = area.top() + 2; y < area.bottom() - 1; ++y) {
            for (int x = area.left() + 3; x < area.right() - 2; ++x) {
                const QRgb p = image.pixel(x, y);
                // A pixel counts as text when its red, green and blue differences from the face
                // add up to more than 150. For example, black ink on a white face differs by 765.
                if (qAbs(qRed(p) - qRed(face)) + qAbs(qGreen(p) - qGreen(face)) + qAbs(qBlue(p) - qBlue(face)) > 150) {
                    if (firstRow < 0)
                        firstRow = y;
                    lastRow = y;
                }
            }
        }
        // The text height spans the first to the last row holding ink. For example, ink on rows 20
        // to 31 gives 12; no ink at all gives 0 and fails the check.
        const int textHeight = firstRow < 0 ? 0 : lastRow - firstRow + 1;
        QVERIFY2(textHeight >= K::instance()->scale(9), qPrintable(text + QLatin1Char(' ') + QString::number(textHeight)));
    }
    delete d;
}

// QTEST_MAIN supplies main(), and the moc include is needed because a Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestSimpleDialog)
#include "tst_simpledialog.moc"
