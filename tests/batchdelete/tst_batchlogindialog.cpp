/*
 * Drives BatchLoginDialog::verify against an in-process fake order service over HTTP, reaching the
 * dialog's widgets by their captions and placeholders and recording every callback in an Answer.
 * initTestCase points the program's globals at a temporary data folder and the fake. init reloads
 * the fake's model, adds the account "blank", sets the session to user 501, writes a credentials
 * file naming "tester" and shows an owner window; cleanup deletes the owner, any leftover dialogs
 * and the credentials file. The cases cover how the dialog ends, keyboard focus, refusals, UID
 * matching, network faults, one request at a time, late replies, parsing of the account field,
 * placement and drawing.
 */
#include <memory>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/k.h"
#include "batchdelete/batchlogindialog.h"
#include "public/glasswidgets.h"
#include "public/fullscreenloading.h"
#include "public/popupsurface.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/login/loginfixture.h"
#include "tests/public/widgetrender.h"
#include "tests/support/keywalk.h"
#include "tests/support/widgetprobe.h"

namespace {

// Key under which the fake records, faults and handles the login request; requestsFor(kLogin)
// counts how many checks the dialog really sent.
const QString kLogin = QStringLiteral("&m=public&a=dologin");
// A password with blanks around it and the characters that break a form.
const QString kPassword = QStringLiteral("  p&a+s=s%1 密 ");

// Filled by openDialog's callback: calls lets a case prove the callback ran exactly once or never,
// and the other fields keep the arguments of the last call.
struct Answer
{
    int calls = 0;
    bool ok = false;
    QString account;
    QString password;
};

// The dialog's parts, found the way a user sees them.
struct DialogForm
{
    // Searches every descendant by placeholder and caption text, so a caption change breaks the
    // lookup; a pointer stays null when nothing matches, which complete() reports.
    explicit DialogForm(BatchLoginDialog *dialog)
    {
        const auto edits = dialog->findChildren<GlassLineEdit *>();
        for (GlassLineEdit *edit : edits) {
            if (edit->placeholderText() == QStringLiteral("账号"))
                account = edit;
            else if (edit->placeholderText() == QStringLiteral("密码"))
                password = edit;
        }
        const auto buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->text() == QStringLiteral("登录"))
                login = button;
            else if (button->text() == QStringLiteral("取消"))
                cancel = button;
        }
    }
    bool complete() const { return account && password && login && cancel; }

    GlassLineEdit *account = nullptr;
    GlassLineEdit *password = nullptr;
    QPushButton *login = nullptr;
    QPushButton *cancel = nullptr;
};

// Sends a press with no release, straight to the widget through sendEvent, so it is handled before
// the call returns; the cases rely on the dialog acting on the press alone.
void pressKey(QWidget *widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

} // namespace

// The account re-verification dialog against the in-process order service.
class TestBatchLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void endings_data();
    void endings();
    void keyboardWalk_data();
    void keyboardWalk();
    void refusalKeepsDialogOpen();
    void otherAccountIsRefused();
    void uidOfAnyJsonType_data();
    void uidOfAnyJsonType();
    void networkFailureGivesButtonBack_data();
    void networkFailureGivesButtonBack();
    void oneRequestAtATime();
    void cancelWhileVerifying();
    void lateReplyAfterOverlayWentAway();
    void dialogClosedUnderRefusalBox();
    void accountField_data();
    void accountField();
    void noRememberedAccount();
    void emptyCallbackStillWorks();
    void centring();
    void renderDialog();
    void surfaceWithAndWithoutCompositing_data();
    void surfaceWithAndWithoutCompositing();
    void textsReadableAndPlaceholdersDim();

private:
    BatchLoginDialog *openDialog(QWidget *parent, Answer *answer);
    void typePassword(BatchLoginDialog *dialog, const QString &password);

    // Held by pointer so dialogClosedUnderRefusalBox, which installs its own box hook, can throw
    // this recorder away and build a fresh one.
    std::unique_ptr<BoxRecorder> m_boxes{new BoxRecorder};
    FakeOrderService m_fake;
    QTemporaryDir m_dataDir;
    // Recreated by every init at 100,80 with size 900x700 and shown; centring measures against
    // this geometry.
    QWidget *m_owner = nullptr;
};

void TestBatchLoginDialog::initTestCase()
{
    // The check after this guards that the credentials file each case writes and removes lies in
    // the test's own config folder.
    useOwnConfigFolder();
    QVERIFY(credentialsPath().contains(QStringLiteral(".qttest")));
    QVERIFY(m_dataDir.isValid());
    // Ends in a slash because paths are built by appending a name, as endings does with g_dataDir
    // + "loginData".
    g_dataDir = m_dataDir.path() + QStringLiteral("/");
    QVERIFY(m_fake.start(FakeOrderService::Mode::Http));
    g_indexUrl = m_fake.indexUrl();
    // 2000 ms lies above the 500 and 600 ms delays the slow cases inject and below the 5000 ms the
    // cases wait for an answer.
    BaseReq::setTransferTimeout(2000);
}

void TestBatchLoginDialog::init()
{
    // Every case starts from the same fake: boxes, requests, faults and custom handlers left by
    // the previous case are dropped and the test model reloaded.
    m_boxes->boxes.clear();
    m_fake.clearRequests();
    m_fake.clearFaults();
    m_fake.clearHandlers();
    m_fake.loadModel(FakeModel::testData());
    // A case that points the program elsewhere may have ended early.
    g_indexUrl = m_fake.indexUrl();
    // UID 502 differs from the session's user 501 set below, so otherAccountIsRefused can give the
    // right password and still not match; endings sets the session to 502 so this account does
    // match.
    m_fake.modelStore().append(QStringLiteral("accounts"),
                               QJsonObject{{QStringLiteral("username"), QStringLiteral("blank")},
                                           {QStringLiteral("password"), kPassword},
                                           {QStringLiteral("UID"), QStringLiteral("502")},
                                           {QStringLiteral("SUPERID"), QStringLiteral("9001")},
                                           {QStringLiteral("EID"), QStringLiteral("7001")},
                                           {QStringLiteral("shops"), QJsonArray{QStringLiteral("11")}}});
    // The session of the account the dialog confirms.
    g_userId = QStringLiteral("501");
    // Same SUPERID as the account above; endings checks this value is left as it is after a
    // confirmation.
    g_superId = QStringLiteral("9001");
    // Names "tester" with remember=1; the dialog's account field is read from this file, as
    // accountField shows line by line.
    QVERIFY(writeCredentials("username=tester\npassword=c2VjcmV0\nremember=1\n"));
    m_owner = new QWidget;
    m_owner->setGeometry(100, 80, 900, 700);
    m_owner->show();
}

void TestBatchLoginDialog::cleanup()
{
    // Resets the override in case surfaceWithAndWithoutCompositing stopped before its own reset.
    PopupSurface::setTranslucencyOverride(-1);
    delete m_owner;
    m_owner = nullptr;
    // Any dialog still listed after the owner is gone is deleted here, whether it was opened
    // without a parent, as in centring, or left open by a case that failed.
    for (BatchLoginDialog *dialog : WidgetProbe::topLevels<BatchLoginDialog>())
        delete dialog;
    // noRememberedAccount and the next init's write both depend on the file being removed between
    // cases.
    removeCredentials();
}

void TestBatchLoginDialog::cleanupTestCase()
{
    removeConfigFolder();
}

BatchLoginDialog *TestBatchLoginDialog::openDialog(QWidget *parent, Answer *answer)
{
    // The dialog is found by comparing the top-level BatchLoginDialogs before and after verify;
    // nullptr comes back if none appeared.
    const auto before = WidgetProbe::topLevels<BatchLoginDialog>();
    BatchLoginDialog::verify(parent, [answer](bool ok, const QString &account, const QString &password) {
        ++answer->calls;
        answer->ok = ok;
        answer->account = account;
        answer->password = password;
    });
    for (BatchLoginDialog *dialog : WidgetProbe::topLevels<BatchLoginDialog>()) {
        if (!before.contains(dialog))
            return dialog;
    }
    return nullptr;
}

void TestBatchLoginDialog::typePassword(BatchLoginDialog *dialog, const QString &password)
{
    DialogForm form(dialog);
    form.password->clear();
    // Each character goes as a key event carrying its text with Key_unknown, so characters such as
    // 密 or & are typed without a key code, as if by the user.
    for (const QChar c : password)
        QTest::sendKeyEvent(QTest::Click, form.password, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void TestBatchLoginDialog::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ok");

    // Three rows confirm and two cancel; each must reach the callback exactly once and leave the
    // session and credentials file untouched.
    QTest::newRow("login button") << "button" << true;
    QTest::newRow("return key") << "return" << true;
    QTest::newRow("enter key") << "enter" << true;
    QTest::newRow("cancel button") << "cancel" << false;
    QTest::newRow("escape") << "escape" << false;
}

void TestBatchLoginDialog::endings()
{
    QFETCH(QString, how);
    QFETCH(bool, ok);

    // Blanks around the account in the file are trimmed; the password is
    // sent and reported exactly as typed.
    QVERIFY(writeCredentials("username= blank \nremember=0\n"));
    // Matches the UID of "blank" added in init, so the fake's reply confirms the session's own
    // account.
    g_userId = QStringLiteral("502");
    // Compared at the end to prove the dialog reads the credentials file but never rewrites it.
    const QByteArray fileBefore = readCredentials();

    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->isVisible());
    DialogForm form(dialog);
    QVERIFY(form.complete());
    QCOMPARE(form.account->text(), QStringLiteral(" blank "));
    // The account comes only from the file; the user can type a password but not change who is
    // confirmed.
    QVERIFY(!form.account->isEnabled());
    QCOMPARE(form.password->echoMode(), QLineEdit::Password);
    // Enabled only once the password field has text, which typePassword provides.
    QVERIFY(!form.login->isEnabled());
    typePassword(dialog, kPassword);
    QVERIFY(form.login->isEnabled());

    if (how == QLatin1String("button"))
        QTest::mouseClick(form.login, Qt::LeftButton);
    else if (how == QLatin1String("return"))
        pressKey(dialog, Qt::Key_Return);
    else if (how == QLatin1String("enter"))
        pressKey(dialog, Qt::Key_Enter);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(form.cancel, Qt::LeftButton);
    else
        pressKey(dialog, Qt::Key_Escape);

    // Waits because a confirmation answers only when the fake's HTTP reply arrives; the cancelling
    // rows answer at once.
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 5000);
    QCOMPARE(answer.ok, ok);
    // A cancel reports empty account and password, while a confirmation reports the trimmed
    // account "blank" and the password untrimmed.
    QCOMPARE(answer.account, ok ? QStringLiteral("blank") : QString());
    QCOMPARE(answer.password, ok ? kPassword : QString());
    // Closed and deleted either way.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 3000);

    // Cancelling sends nothing at all, so the count is 0 rather than a refused request.
    const auto requests = m_fake.requestsFor(kLogin);
    QCOMPARE(requests.size(), ok ? 1 : 0);
    if (ok) {
        QCOMPARE(requests.first().field(QStringLiteral("username")), QStringLiteral("blank"));
        QCOMPARE(requests.first().field(QStringLiteral("password")), kPassword);
        // Form encoding traced: & becomes %26, + becomes %2B, = becomes %3D and % becomes %25,
        // while the blanks stay as typed; the prefix stops before 密, so its encoding is not fixed
        // here.
        QVERIFY(requests.first().body.startsWith("username=blank&password=  p%26a%2Bs%3Ds%251 "));
    }
    // No ending, confirmed or cancelled, raises a modal box.
    QVERIFY(m_boxes->boxes.isEmpty());
    // Nothing of the session changed, nothing written.
    QCOMPARE(g_userId, QStringLiteral("502"));
    QCOMPARE(g_superId, QStringLiteral("9001"));
    // No login data file appears in the data folder, so the check never stores a session.
    QVERIFY(!QFile::exists(g_dataDir + QStringLiteral("loginData")));
    QCOMPARE(readCredentials(), fileBefore);
    QCOMPARE(answer.calls, 1);
}

// The dialog that opens a delete, driven from the keyboard only: the keys
// go to whatever has the focus. Return and Enter do what the focused
// button does (Enter on 取消 cancels, as Space does); in the password field
// they check the password; Esc cancels wherever the focus is.
void TestBatchLoginDialog::keyboardWalk_data()
{
    QTest::addColumn<KeyWalk::Keys>("keys");
    QTest::addColumn<bool>("ok");

    const int tab = Qt::Key_Tab;
    const int ret = Qt::Key_Return;
    // A key and its modifier are packed into one int, as Qt allows; Backtab with ShiftModifier
    // below is packed the same way.
    const int keypadEnter = Qt::Key_Enter | Qt::KeypadModifier;
    QTest::newRow("return in the password") << KeyWalk::Keys{ret} << true;
    QTest::newRow("keypad enter in the password") << KeyWalk::Keys{keypadEnter} << true;
    QTest::newRow("escape in the password") << KeyWalk::Keys{Qt::Key_Escape} << false;
    // The rows trace the tab order password, cancel, login, then password again; Backtab walks it
    // backwards, so one Backtab lands on login and two on cancel.
    QTest::newRow("tab to cancel, return") << KeyWalk::Keys{tab, ret} << false;
    QTest::newRow("tab to cancel, keypad enter") << KeyWalk::Keys{tab, keypadEnter} << false;
    QTest::newRow("tab to cancel, space") << KeyWalk::Keys{tab, Qt::Key_Space} << false;
    QTest::newRow("tab to cancel, escape") << KeyWalk::Keys{tab, Qt::Key_Escape} << false;
    QTest::newRow("tab on to login, return") << KeyWalk::Keys{tab, tab, ret} << true;
    QTest::newRow("tab on to login, space") << KeyWalk::Keys{tab, tab, Qt::Key_Space} << true;
    QTest::newRow("round to the password again, return") << KeyWalk::Keys{tab, tab, tab, ret} << true;
    QTest::newRow("shift-tab to login, return") << KeyWalk::Keys{Qt::Key_Backtab | Qt::ShiftModifier, ret} << true;
    QTest::newRow("shift-tab twice to cancel, return")
        << KeyWalk::Keys{Qt::Key_Backtab | Qt::ShiftModifier, Qt::Key_Backtab | Qt::ShiftModifier, ret} << false;
}

void TestBatchLoginDialog::keyboardWalk()
{
    QFETCH(KeyWalk::Keys, keys);
    QFETCH(bool, ok);

    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    QVERIFY(dialog);
    // Activating the dialog makes its focus widget the application's focus widget, so keys sent to
    // whatever has the focus land inside it.
    QApplication::setActiveWindow(dialog);
    DialogForm form(dialog);
    QVERIFY(form.complete());
    // Typed where the dialog puts the focus.
    QCOMPARE(dialog->focusWidget(), form.password);
    // Typed into whatever has the focus rather than into form.password, so the case proves where
    // the dialog put the focus.
    QTest::keyClicks(dialog->focusWidget(), QStringLiteral("secret"));
    QCOMPARE(form.password->text(), QStringLiteral("secret"));

    KeyWalk::walk(dialog, keys);
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 5000);
    QCOMPARE(answer.ok, ok);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 3000);
    // Only a confirmed password was ever sent.
    QCOMPARE(m_fake.requestsFor(kLogin).size(), ok ? 1 : 0);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(answer.calls, 1);
}

void TestBatchLoginDialog::refusalKeepsDialogOpen()
{
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    DialogForm form(dialog);
    // The fake refuses this password for the remembered account, which yields the warning box
    // instead of an answer.
    typePassword(dialog, QStringLiteral("wrong"));
    QTest::mouseClick(form.login, Qt::LeftButton);
    // Waits for the box rather than the answer, since a refusal never calls the callback.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 5000);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("温馨提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("账号或密码错误"));
    QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Warning);

    // Still open with what was typed; no answer; the overlay is gone.
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(answer.calls, 0);
    QCOMPARE(form.password->text(), QStringLiteral("wrong"));
    // The loading overlay shown during the check must be gone after the refusal, or it would cover
    // the dialog the user must type into again.
    QTRY_VERIFY_WITH_TIMEOUT(!FullScreenLoading::instance(dialog), 3000);
    QVERIFY(form.login->isEnabled());

    // A second try is a new request.
    typePassword(dialog, QStringLiteral("secret"));
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 5000);
    QVERIFY(answer.ok);
    QCOMPARE(answer.password, QStringLiteral("secret"));
    // Two requests: the refused one and the accepted one, each sent by its own click.
    QCOMPARE(m_fake.requestsFor(kLogin).size(), 2);
}

void TestBatchLoginDialog::otherAccountIsRefused()
{
    // The remembered file now names another account of the service (written
    // by a second instance): its password is right, but it is not the
    // account of this session.
    QVERIFY(writeCredentials("username=blank\nremember=0\n"));
    // The file now names "blank" while the session is 501, so the right password still leaves the
    // UID 502 in the reply unmatched.
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    typePassword(dialog, kPassword);
    pressKey(dialog, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{QStringLiteral("账号不一致")}, 5000);
    QCOMPARE(m_fake.requestsFor(kLogin).size(), 1);
    QCOMPARE(answer.calls, 0);
    QVERIFY(dialog && dialog->isVisible());

    // A reply without "UID" is no confirmation either.
    m_fake.setHandler(kLogin, [](const FakeOrderService::Request &) {
        // A success code without a UID: the dialog must not treat code 1 alone as confirmation.
        return QJsonObject{{QStringLiteral("code"), QStringLiteral("1")}};
    });
    // Return works again because the dialog stayed open with the typed password after the first
    // mismatch.
    pressKey(dialog, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 2, 5000);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("账号不一致"));
    QCOMPARE(answer.calls, 0);
}

void TestBatchLoginDialog::uidOfAnyJsonType_data()
{
    QTest::addColumn<QJsonValue>("uid");
    QTest::addColumn<bool>("accepted");

    // The session's user is "501".
    QTest::newRow("text") << QJsonValue(QStringLiteral("501")) << true;
    // The number 501 and the text "501" both confirm; a number other than 501, or any other JSON
    // type, is refused.
    QTest::newRow("number") << QJsonValue(501) << true;
    QTest::newRow("other number") << QJsonValue(502) << false;
    // 501.5 is refused, so a fractional id is neither truncated nor rounded to 501.
    QTest::newRow("fraction") << QJsonValue(501.5) << false;
    QTest::newRow("true") << QJsonValue(true) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("array") << QJsonValue(QJsonArray{501}) << false;
}

// The service may send the account's id as a number or as text: either
// confirms the session's account, and nothing else does.
void TestBatchLoginDialog::uidOfAnyJsonType()
{
    QFETCH(QJsonValue, uid);
    QFETCH(bool, accepted);

    // Replaces the fake's own login handling, so any password gets a code 1 reply carrying this
    // row's UID.
    m_fake.setHandler(kLogin, [uid](const FakeOrderService::Request &) {
        return QJsonObject{{QStringLiteral("code"), QStringLiteral("1")}, {QStringLiteral("UID"), uid}};
    });
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    QVERIFY(dialog);
    typePassword(dialog, QStringLiteral("secret"));
    pressKey(dialog, Qt::Key_Return);
    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 5000);
        QVERIFY(answer.ok);
        QVERIFY(m_boxes->boxes.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{QStringLiteral("账号不一致")}, 5000);
        QCOMPARE(answer.calls, 0);
    }
}

void TestBatchLoginDialog::networkFailureGivesButtonBack_data()
{
    QTest::addColumn<int>("fault");
    // Each fault is set on the login request only; a negative value stands for the refused
    // connection built in the case itself.
    QTest::newRow("http 500") << int(FakeOrderService::Fault::Http500);
    QTest::newRow("not json") << int(FakeOrderService::Fault::InvalidJson);
    QTest::newRow("connection closed") << int(FakeOrderService::Fault::CloseConnection);
    // A redirect's page that reads as a success confirms nothing.
    QTest::newRow("302 with a success body") << int(FakeOrderService::Fault::Redirect);
    // Nothing listens where the service should be.
    QTest::newRow("connection refused") << -1;
}

void TestBatchLoginDialog::networkFailureGivesButtonBack()
{
    QFETCH(int, fault);
    // Listening on a free port and closing it at once leaves a local address where nothing
    // listens.
    QTcpServer closed;
    if (fault < 0) {
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        // After close() the port is kept only as a number; g_indexUrl then points at it, and init
        // restores the real address for the next case.
        closed.close();
        g_indexUrl = QStringLiteral("http://127.0.0.1:%1/index.php?").arg(port);
    } else {
        m_fake.setFault(kLogin, FakeOrderService::Fault(fault));
    }

    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    DialogForm form(dialog);
    typePassword(dialog, QStringLiteral("secret"));
    QTest::mouseClick(form.login, Qt::LeftButton);
    // The button is disabled as soon as the request leaves, before any reply.
    QVERIFY(!form.login->isEnabled());
    // A failed transport shows a short toast, not a modal box, and the dialog stays open for
    // another try.
    QTRY_COMPARE_WITH_TIMEOUT(WidgetProbe::toastTexts(dialog), QStringList{QStringLiteral("验证失败!")}, 5000);
    QVERIFY(form.login->isEnabled());
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(answer.calls, 0);
    QVERIFY(dialog->isVisible());

    // With faults cleared and the real address back, the same typed password succeeds on a second
    // click, with no reopening needed.
    m_fake.clearFaults();
    g_indexUrl = m_fake.indexUrl();
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 5000);
    QVERIFY(answer.ok);
}

void TestBatchLoginDialog::oneRequestAtATime()
{
    // The 600 ms delay keeps the first request open while every further attempt below is made.
    m_fake.setFault(kLogin, FakeOrderService::Fault::Delay, QString(), 600);
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    DialogForm form(dialog);
    typePassword(dialog, QStringLiteral("secret"));

    // Counts requests as they reach the server, a second measure beside the fake's stored list.
    QSignalSpy received(&m_fake, &FakeOrderService::requestReceived);
    pressKey(dialog, Qt::Key_Return);
    pressKey(dialog, Qt::Key_Return);
    QVERIFY(dialog->isVerifying());
    QVERIFY(!form.login->isEnabled());
    // A click on the disabled button and a direct handleOk call must both be ignored while
    // isVerifying() is true.
    QTest::mouseClick(form.login, Qt::LeftButton);
    dialog->handleOk();
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 5000);
    QVERIFY(answer.ok);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 3000);
    QCOMPARE(m_fake.requestsFor(kLogin).size(), 1);
    // Four attempts, one request: the spy and the stored list agree on a single login.
    QCOMPARE(received.count(), 1);
}

void TestBatchLoginDialog::cancelWhileVerifying()
{
    // A 500 ms delay leaves time to cancel after the request has reached the server.
    m_fake.setFault(kLogin, FakeOrderService::Fault::Delay, QString(), 500);
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    typePassword(dialog, QStringLiteral("secret"));
    QSignalSpy received(&m_fake, &FakeOrderService::requestReceived);
    pressKey(dialog, Qt::Key_Return);
    // Waiting for receipt makes sure the cancel happens with the request in flight, not before it
    // was sent.
    QVERIFY(received.wait(3000));
    pressKey(dialog, Qt::Key_Escape);
    // The cancel answers at once and synchronously, without waiting for the delayed reply.
    QCOMPARE(answer.calls, 1);
    QVERIFY(!answer.ok);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 3000);
    // The reply that comes later is not handled by anyone: a second request
    // with the same delay, sent after it, is answered after it.
    BaseReq barrier;
    // The barrier posts to the same login action, so it gets the same delay; only its arrival
    // matters, not its reply.
    bool barrierDone = false;
    barrier.post(kLogin, "username=tester&password=secret",
                 [&barrierDone](bool, const QJsonDocument &) { barrierDone = true; });
    // Once the barrier's reply is in, the cancelled request's earlier reply has arrived too, so
    // the unchanged call count proves it was ignored.
    QTRY_VERIFY_WITH_TIMEOUT(barrierDone, 5000);
    QCOMPARE(answer.calls, 1);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestBatchLoginDialog::lateReplyAfterOverlayWentAway()
{
    m_fake.setFault(kLogin, FakeOrderService::Fault::Delay, QString(), 500);
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    typePassword(dialog, QStringLiteral("secret"));
    pressKey(dialog, Qt::Key_Return);
    // Someone closes the overlay while the check is out: it deletes itself.
    QPointer<FullScreenLoading> overlay = FullScreenLoading::instance(dialog);
    // The overlay exists only while the check is out, so finding it confirms the request has
    // started.
    QVERIFY(overlay);
    overlay->closeOverlay();
    QTRY_VERIFY_WITH_TIMEOUT(overlay.isNull(), 3000);
    // The reply still confirms after the overlay deleted itself, so the dialog's handling does not
    // depend on the overlay.
    QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, 5000);
    QVERIFY(answer.ok);
}

void TestBatchLoginDialog::dialogClosedUnderRefusalBox()
{
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    typePassword(dialog, QStringLiteral("wrong"));
    // While the refusal box is open, the dialog goes (its owner window
    // closes it for good).
    int shown = 0;
    // The hook stands in for showing the box: it deletes the box's parent, the dialog, while the
    // box is up, and answers Ok as if the user had pressed it.
    ModalBox::setHook([&shown](QDialog *box) {
        ++shown;
        // Deleting the parent takes the box with it, so the dialog must cope with both being gone
        // when the box returns.
        delete box->parentWidget();
        return int(QMessageBox::Ok);
    });
    pressKey(dialog, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
    // reset() destroys the old recorder before the new one is built, so the two never coexist and
    // the next case starts with a fresh recorder.
    m_boxes.reset();
    m_boxes.reset(new BoxRecorder);
    QCOMPARE(shown, 1);
    // The dialog went away under the refusal without ever calling the callback.
    QCOMPARE(answer.calls, 0);
}

void TestBatchLoginDialog::accountField_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("account");

    // Each line is read in turn and a later username line overrides an earlier one; other keys are
    // skipped.
    QTest::newRow("last username line wins") << QByteArray("username=first\nremember=0\nusername=second\n") << "second";
    // Key matching is case-sensitive: only the lower-case username line counts.
    QTest::newRow("other letter case does not match") << QByteArray("Username=upper\nusername=lower\nUSERNAME=x\n")
                                                      << "lower";
    // The field shows the raw value, trailing blank included, while username() gives it trimmed:
    // "tester " becomes "tester".
    QTest::newRow("trailing blank kept in the field") << QByteArray("username=tester \n") << "tester ";
    QTest::newRow("CR LF line ends") << QByteArray("username=tester\r\nremember=1\r\n") << "tester";
    QTest::newRow("empty value") << QByteArray("username=\n") << "";
}

void TestBatchLoginDialog::accountField()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, account);

    QVERIFY(writeCredentials(content));
    Answer answer;
    BatchLoginDialog *dialog = openDialog(m_owner, &answer);
    QCOMPARE(DialogForm(dialog).account->text(), account);
    // username() is the trimmed account; for the empty row both are empty.
    QCOMPARE(dialog->username(), account.trimmed());
}

void TestBatchLoginDialog::noRememberedAccount()
{
    // Removed after init wrote it, so the dialog opens with no remembered account.
    removeCredentials();
    Answer answer;
    QPointer<BatchLoginDialog> dialog = openDialog(m_owner, &answer);
    DialogForm form(dialog);
    QVERIFY(form.account->text().isEmpty());
    typePassword(dialog, QStringLiteral("secret"));
    // Without an account the button never enables and Return sends nothing.
    QVERIFY(!form.login->isEnabled());
    pressKey(dialog, Qt::Key_Return);
    pressKey(dialog, Qt::Key_Enter);
    QVERIFY(dialog);
    QVERIFY(!dialog->isVerifying());
    // requests() counts every request to the fake, not just logins, so nothing at all was sent.
    QCOMPARE(m_fake.requests().size(), 0);
    pressKey(dialog, Qt::Key_Escape);
    // Escape still answers once, with ok false, even though no check could be made.
    QCOMPARE(answer.calls, 1);
    QVERIFY(!answer.ok);
}

void TestBatchLoginDialog::emptyCallbackStillWorks()
{
    // A null callback must still let the dialog check the password and close itself.
    BatchLoginDialog::verify(m_owner, nullptr);
    // Exactly one dialog is listed because cleanup deleted every dialog of earlier cases.
    const auto dialogs = WidgetProbe::topLevels<BatchLoginDialog>();
    QCOMPARE(dialogs.size(), 1);
    QPointer<BatchLoginDialog> dialog = dialogs.first();
    typePassword(dialog, QStringLiteral("secret"));
    pressKey(dialog, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
    QCOMPARE(m_fake.requestsFor(kLogin).size(), 1);
}

void TestBatchLoginDialog::centring()
{
    Answer answer;
    BatchLoginDialog *over = openDialog(m_owner, &answer);
    const QRect owner = m_owner->geometry();
    // Centred with integer halves, as QRect::center rounds: with the requested 100,80 and 900x700,
    // right is 999 and bottom 779, so the centre is 549,429, and a dialog 280 wide would sit at x
    // = 549 - 139 = 410.
    QCOMPARE(over->pos(), QPoint((owner.left() + owner.right()) / 2 - (over->width() - 1) / 2,
                                 (owner.top() + owner.bottom()) / 2 - (over->height() - 1) / 2));

    // With no parent the dialog is centred on the primary screen's available area instead, and
    // must be deleted by hand since no owner takes it.
    BatchLoginDialog *alone = openDialog(nullptr, &answer);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(alone->pos(), QPoint((screen.left() + screen.right()) / 2 - (alone->width() - 1) / 2,
                                  (screen.top() + screen.bottom()) / 2 - (alone->height() - 1) / 2));
    // The parentless dialog is a frameless window kept on top, with a translucent background.
    QVERIFY(alone->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(alone->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(alone->testAttribute(Qt::WA_TranslucentBackground));
    delete alone;
}

void TestBatchLoginDialog::renderDialog()
{
    Answer answer;
    BatchLoginDialog *dialog = openDialog(m_owner, &answer);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Waits for the fade to finish at opacity 1.0, so the render shows the final colours.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->windowOpacity(), 1.0, 2000);
    K *k = K::instance();
    QCOMPARE(dialog->size(), QSize(k->scale(280), k->scale(220)));
    const QImage empty = renderWidget(dialog, QStringLiteral("batchlogindialog"));

    // Outside the card: transparent; in the card's middle: the light panel.
    QCOMPARE(qAlpha(empty.pixel(0, empty.height() / 2)), 0);
    // 14 scaled pixels in from the left is inside the card, past its shadow margin; the light
    // panel must be within 8 of 250,250,252 and nearly opaque.
    const QRgb panel = empty.pixel(k->scale(14), empty.height() / 2);
    QVERIFY2(closeTo(panel, QColor(250, 250, 252), 8) && qAlpha(panel) > 200, qPrintable(QColor(panel).name()));

    // The disabled login button: a pale blue; once a password is typed it
    // turns to the full blue gradient.
    DialogForm form(dialog);
    // Left of the caption, half way down.
    const QPoint middle = form.login->mapTo(dialog, QPoint(6, form.login->height() / 2));
    // Sampled at the same point in both renders, so the only change between them is the button's
    // enabled state.
    const QRgb disabled = empty.pixel(middle);
    typePassword(dialog, QStringLiteral("secret"));
    const QImage filled = renderWidget(dialog, QStringLiteral("batchlogindialog_filled"));
    const QRgb enabled = filled.pixel(middle);
    QVERIFY2(qBlue(enabled) > 200 && qRed(enabled) < 80, qPrintable(QColor(enabled).name()));
    // The disabled blue must be paler, its red at least 60 above the enabled one.
    QVERIFY2(qRed(disabled) > qRed(enabled) + 60, qPrintable(QColor(disabled).name()));
}

void TestBatchLoginDialog::surfaceWithAndWithoutCompositing_data()
{
    QTest::addColumn<int>("translucency");
    QTest::newRow("compositing window system") << 1;
    QTest::newRow("X11 without compositing manager") << 0;
}

// Where a translucent window is not shown as painted, its see-through
// shadow margin came out black around the card: the card is then an
// opaque window cut to its shape, with an edge of its own.
void TestBatchLoginDialog::surfaceWithAndWithoutCompositing()
{
    QFETCH(int, translucency);
    // The override holds only while the dialog is built and is set back to -1 right after, so the
    // surface is chosen when the dialog is made.
    PopupSurface::setTranslucencyOverride(translucency);
    Answer answer;
    BatchLoginDialog *dialog = openDialog(m_owner, &answer);
    // cleanup resets it too, for a case that stops before this line.
    PopupSurface::setTranslucencyOverride(-1);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Width of the margin around the card, in scaled pixels; the mask checks below sit just
    // outside and just inside it.
    const int m = K::instance()->scale(10);
    const int middle = dialog->height() / 2;
    if (translucency == 1) {
        QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(dialog->mask().isEmpty());
        return;
    }
    QVERIFY(!dialog->testAttribute(Qt::WA_TranslucentBackground));
    const QRegion mask = dialog->mask();
    // Without compositing the mask leaves out the shadow margin and the rounded corners, so none
    // of these three points shows.
    QVERIFY(!mask.contains(QPoint(m / 2, middle)));
    QVERIFY(!mask.contains(QPoint(m + 1, m)));
    QVERIFY(!mask.contains(QPoint(dialog->width() - m - 2, dialog->height() - m - 1)));
    // One pixel inside the margin at mid height and the card's centre are both shown.
    QVERIFY(mask.contains(QPoint(m + 1, middle)));
    QVERIFY(mask.contains(QPoint(dialog->width() / 2, middle)));
    const QImage card = dialog->grab().toImage();
    // The card draws its own darker edge at the margin line, with the inside above grey 240, so
    // its outline stays visible without a shadow.
    const QRgb edge = card.pixel(m, middle);
    QVERIFY2(qGray(edge) < 225, qPrintable(QColor(edge).name()));
    const QRgb inside = card.pixel(m + 4, middle);
    QVERIFY2(qGray(inside) > 240, qPrintable(QColor(inside).name()));
}

// The captions were some eight pixels high, and the empty password field
// showed its placeholder in the colour of typed text.
void TestBatchLoginDialog::textsReadableAndPlaceholdersDim()
{
    Answer answer;
    BatchLoginDialog *dialog = openDialog(m_owner, &answer);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The first label and both buttons carry the dialog's captions; each needs a font at least 11
    // pixels high.
    const QList<QWidget *> texts = {dialog->findChild<QLabel *>(), DialogForm(dialog).login,
                                    DialogForm(dialog).cancel};
    for (QWidget *widget : texts) {
        QVERIFY(widget);
        // The message names the class and the actual pixel size when a caption is too small.
        QVERIFY2(QFontInfo(widget->font()).pixelSize() >= 11,
                 qPrintable(QStringLiteral("%1: %2 px").arg(widget->metaObject()->className()).arg(QFontInfo(widget->font()).pixelSize())));
    }
    const QList<GlassLineEdit *> fields = dialog->findChildren<GlassLineEdit *>();
    QCOMPARE(fields.size(), 2);
    for (GlassLineEdit *field : fields) {
        const QColor text = field->palette().color(QPalette::Text);
        const QColor placeholder = field->palette().color(QPalette::PlaceholderText);
        // Each field's placeholder must be at least 60 lighter than its typed text, so an empty
        // field does not look filled.
        QVERIFY2(placeholder.lightness() > text.lightness() + 60,
                 qPrintable(QStringLiteral("%1: %2 on %3").arg(field->placeholderText(), placeholder.name(), text.name())));
    }
}

QTEST_MAIN(TestBatchLoginDialog)
#include "tst_batchlogindialog.moc"
