// The login windows and the tool chooser.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "base/k.h"
#include "choosetools/choosetools.h"
#include "choosetools/toolcardwidget.h"
#include "login/login.h"
#include "login/loginnew.h"
#include "tests/screenshots/scenes.h"
#include "tests/screenshots/shotrunner.h"

using namespace Screens;
using namespace SceneSteps;

namespace {

// Finds a line edit by its placeholder text, not by object name. It returns the first match in
// findChildren order. It returns null when the window is null or when no edit has that exact
// placeholder, so every caller must accept null, as typeInto does.
QLineEdit *field(QWidget *window, const QString &placeholder)
{
    // A null window gives a null result instead of a crash, so a step on a window that is not open
    // has no effect.
    if (!window)
        return nullptr;
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == placeholder)
            return edit;
    }
    return nullptr;
}

QPushButton *loginButton(QWidget *window)
{
    // Both the new and the old login window are searched for a button with the object name
    // "loginButton", so each scene here depends on that name.
    return window ? window->findChild<QPushButton *>(QStringLiteral("loginButton")) : nullptr;
}

} // namespace

namespace SceneSteps {

// Each scene starts with these three recorded steps so that no window or hover state left from the
// previous scene appears in its shots.
void cleanStart(ShotRunner &r)
{
    r.act(QStringLiteral("关闭上一场景的窗口"), []() { closeAll(); });
    // The wait stops the next step from finding a window that is still closing.
    r.wait(QStringLiteral("所有窗口已关闭"), []() { return allClosed(); });
    // The mouse pointer rests where no window reacts to it.
    r.act(QStringLiteral("鼠标移到角落"), []() { QCursor::setPos(1, 1); });
}

// Replaces a field's contents as a user would: focus, select all, backspace, then type. A null
// edit is ignored.
void typeInto(QLineEdit *edit, const QString &text)
{
    if (!edit)
        return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    // Clearing first removes anything already in the field, such as a remembered account, so the
    // field ends up holding exactly the given text.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Key events exist for Latin-1 only; other text comes as an input
    // method would commit it.
    bool latin = true;
    // One character at or above 0x80 sends the whole text through insert. For example, "demo123"
    // is typed key by key, but "没有这个订单" is inserted in one call.
    for (const QChar c : text)
        latin = latin && c.unicode() < 0x80;
    if (latin)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

void click(QWidget *widget)
{
    // A null widget is skipped, so a button that was not found makes the step do nothing.
    if (widget)
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Starts the login window through K::instance()->start(0), logs in with the given account and the
// password "demo123", then waits for the chooser.
void loginToChooser(ShotRunner &r, const QString &account)
{
    cleanStart(r);
    r.act(QStringLiteral("打开登录窗口"), []() { K::instance()->start(0); });
    r.wait(QStringLiteral("登录窗口"), []() { return shown(topLevel("LoginNew")); });
    // The account is captured by value because the lambda runs later, when the runner reaches this
    // step, after this function has returned.
    r.act(QStringLiteral("登录 ") + account, [account]() {
        QWidget *login = topLevel("LoginNew");
        typeInto(field(login, QStringLiteral("请输入账号")), account);
        typeInto(field(login, QStringLiteral("请输入密码")), QStringLiteral("demo123"));
        click(loginButton(login));
    });
    // The chooser must be shown and the login window must be gone, so the scene never captures
    // both windows on screen together.
    r.wait(QStringLiteral("工具选择窗口"), []() { return shown(topLevel("ChooseTools")) && !topLevel("LoginNew"); });
}

// Double-clicks the chooser card with the given title, then waits until a top-level window of
// windowClass is shown. If the chooser is missing, the act does nothing and only the wait shows
// it.
void openTool(ShotRunner &r, const QString &cardTitle, const char *windowClass)
{
    r.act(QStringLiteral("双击卡片 ") + cardTitle, [cardTitle]() {
        auto *chooser = qobject_cast<ChooseTools *>(topLevel("ChooseTools"));
        if (!chooser)
            return;
        // Every card whose title matches gets a double-click, not only the first one.
        for (ToolCardWidget *card : chooser->cards()) {
            if (card->title() == cardTitle)
                QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, card->rect().center());
        }
    });
    r.wait(QStringLiteral("工具窗口 ") + cardTitle, [windowClass]() { return shown(topLevel(windowClass)); });
}

// Names the scene, logs in with loginToChooser's default account, opens the tool and takes an
// "idle" shot. The caller adds the rest of the scene's steps after it.
void toolScene(ShotRunner &r, const QString &scene, const QString &cardTitle, const char *windowClass)
{
    r.scene(scene);
    loginToChooser(r);
    openTool(r, cardTitle, windowClass);
    r.shot(QStringLiteral("idle"));
}

} // namespace SceneSteps

// Registers five scenes in order. "login-remembered" takes its shot without typing anything, so it
// depends on the remember box ticked during the "login" scene.
void addLoginScenes(ShotRunner &r)
{
    r.scene(QStringLiteral("login"));
    cleanStart(r);
    r.act(QStringLiteral("打开登录窗口"), []() { K::instance()->start(0); });
    r.wait(QStringLiteral("登录窗口"), []() { return shown(topLevel("LoginNew")); });
    r.shot(QStringLiteral("empty"));
    r.act(QStringLiteral("输入账号"), []() {
        typeInto(field(topLevel("LoginNew"), QStringLiteral("请输入账号")), QStringLiteral("demo"));
    });
    r.shot(QStringLiteral("account-typed"));
    // An account with no password must bring up a box whose whole text equals "请输入密码". Any other
    // wording fails the wait.
    r.act(QStringLiteral("不填密码就登录"), []() { click(loginButton(topLevel("LoginNew"))); });
    r.wait(QStringLiteral("提示框"), []() { return modalText() == QStringLiteral("请输入密码"); });
    r.shot(QStringLiteral("box-password-missing"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
    r.act(QStringLiteral("错误的密码"), []() {
        QWidget *login = topLevel("LoginNew");
        // Only the password is typed here; the account "demo" stays from the earlier step.
        typeInto(field(login, QStringLiteral("请输入密码")), QStringLiteral("wrong"));
        click(loginButton(login));
    });
    // Any non-empty box text counts, because the refusal text comes from the service.
    r.wait(QStringLiteral("服务拒绝的提示框"), []() { return !modalText().isEmpty(); });
    r.shot(QStringLiteral("box-refused"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
    r.act(QStringLiteral("正确的密码，记住密码"), []() {
        QWidget *login = topLevel("LoginNew");
        typeInto(field(login, QStringLiteral("请输入密码")), QStringLiteral("demo123"));
        // If the checkbox is not found, the step still types the password and goes on.
        if (auto *remember = login->findChild<QCheckBox *>(QStringLiteral("rememberPasswordBox")))
            remember->setChecked(true);
    });
    r.shot(QStringLiteral("filled"));
    r.act(QStringLiteral("登录"), []() { click(loginButton(topLevel("LoginNew"))); });
    // Success is detected from the login button's text, not from the chooser opening, so the shot
    // shows the login window in that state.
    r.wait(QStringLiteral("登录成功"), []() {
        QPushButton *button = loginButton(topLevel("LoginNew"));
        return button && button->text().contains(QStringLiteral("登录成功"));
    });
    r.shot(QStringLiteral("success"), 100);

    // The service turns an account away with a message of megabytes,
    // markup and links: the box shows the start of it, as text.
    r.scene(QStringLiteral("login-long-message"));
    cleanStart(r);
    r.act(QStringLiteral("打开登录窗口"), []() { K::instance()->start(0); });
    r.wait(QStringLiteral("登录窗口"), []() { return shown(topLevel("LoginNew")); });
    r.act(QStringLiteral("登录被停用的账号"), []() {
        QWidget *login = topLevel("LoginNew");
        typeInto(field(login, QStringLiteral("请输入账号")), QStringLiteral("stopped"));
        typeInto(field(login, QStringLiteral("请输入密码")), QStringLiteral("demo123"));
        click(loginButton(login));
    });
    // Only the start of the text is compared, because the box shows just the beginning of the long
    // message.
    r.wait(QStringLiteral("长消息的提示框"), []() { return modalText().startsWith(QStringLiteral("账号已停用")); });
    r.shot(QStringLiteral("box-long-message"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });

    r.scene(QStringLiteral("chooser"));
    loginToChooser(r);
    r.shot(QStringLiteral("idle"));
    r.act(QStringLiteral("鼠标停在卡片上"), []() {
        auto *chooser = qobject_cast<ChooseTools *>(topLevel("ChooseTools"));
        // Hovers the third card (index 2) so the shot shows a card's hover look.
        if (chooser && !chooser->cards().isEmpty())
            hover(chooser->cards().at(2));
    });
    r.shot(QStringLiteral("card-hover"));

    r.scene(QStringLiteral("login-remembered"));
    cleanStart(r);
    // Nothing is typed, so the shot shows only what the window fills in by itself.
    r.act(QStringLiteral("再次打开登录窗口"), []() { K::instance()->start(0); });
    r.wait(QStringLiteral("登录窗口"), []() { return shown(topLevel("LoginNew")); });
    r.shot(QStringLiteral("filled-from-file"));

    r.scene(QStringLiteral("older-login"));
    cleanStart(r);
    r.act(QStringLiteral("打开旧登录窗口"), []() {
        // The old window is built directly with no parent and is not opened through K.
        auto *login = new Login(nullptr);
        login->show();
    });
    // This wait only checks that the window exists, not that it is shown.
    r.wait(QStringLiteral("旧登录窗口"), []() { return topLevel("Login") != nullptr; });
    r.shot(QStringLiteral("idle"));
    r.act(QStringLiteral("空表单登录"), []() { click(loginButton(topLevel("Login"))); });
    r.shot(QStringLiteral("incomplete"), 300);
    r.act(QStringLiteral("错误的密码"), []() {
        QWidget *login = topLevel("Login");
        // The old window's placeholders are "账号" and "密码", not the new window's, so field needs
        // those exact strings.
        typeInto(field(login, QStringLiteral("账号")), QStringLiteral("demo"));
        typeInto(field(login, QStringLiteral("密码")), QStringLiteral("wrong"));
    });
    r.pause(2000);
    r.act(QStringLiteral("登录"), []() { click(loginButton(topLevel("Login"))); });
    r.wait(QStringLiteral("服务拒绝的提示框"), []() { return !modalText().isEmpty(); });
    r.shot(QStringLiteral("box-refused"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
}
