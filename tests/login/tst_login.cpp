/*
 * Tests the older Login window against a fake order service over HTTP: its remembered-login file,
 * the path from a click or Enter to the login globals and the photo-transfer window, failure
 * handling, and its look. initTestCase points Login's config folder, g_dataDir and g_indexUrl at
 * per-run temporary folders and the fake service. init wipes the file, the fake service's
 * requests, failure modes and handlers, and the login globals before each test. cleanup deletes
 * every window made through newWindow and every tfhome window. The BoxRecorder member answers
 * modal boxes so that failures show up as recorded texts instead of blocking the run.
 */
#include <cmath>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/k.h"
#include "login/login.h"
#include "tests/fakeservice/fakeorderservice.h"
#include "tests/login/loginfixture.h"
#include "tests/public/widgetrender.h"
#include "tests/support/widgetprobe.h"
#include "transferphotos/tfhome.h"

namespace {

// Query suffix of the login call: requestsFor and setFault on the fake service match requests by
// it.
const QString kLogin = QStringLiteral("&m=public&a=dologin");

// The older window's parts, found the way a user sees them.
struct OldForm
{
    // Same lookup as LoginForm, but with the older window's placeholders and its CustomCheckBox; a
    // part not found stays null, which complete() reports.
    explicit OldForm(Login *window)
    {
        const auto edits = window->findChildren<QLineEdit *>(QStringLiteral("inputField"));
        for (QLineEdit *edit : edits) {
            if (edit->placeholderText() == QStringLiteral("账号"))
                account = edit;
            else if (edit->placeholderText() == QStringLiteral("密码"))
                password = edit;
        }
        button = window->findChild<QPushButton *>(QStringLiteral("loginButton"));
        remember = window->findChild<CustomCheckBox *>(QStringLiteral("rememberPasswordBox"));
    }
    bool complete() const { return account && password && button && remember; }

    QLineEdit *account = nullptr;
    QLineEdit *password = nullptr;
    QPushButton *button = nullptr;
    CustomCheckBox *remember = nullptr;
};

// Expected file bytes go through the locale codec, the encoding these tests expect Login to write,
// so rows with Chinese names compare byte for byte on any locale.
QByteArray local(const QString &text)
{
    return QTextCodec::codecForLocale()->fromUnicode(text);
}

} // namespace

// The older login window: its remembered-login file, its login road and its
// look.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Each _data slot adds rows for the test of the same name, which QTest runs once per row.
    void passwordObfuscation_data();
    void passwordObfuscation();
    void readingRules_data();
    void readingRules();
    void fileNeverTouchesProgramFolder();
    void successOpensPhotoTransfer_data();
    void successOpensPhotoTransfer();
    void refusalRestoresButton();
    void networkFailureRestoresButton_data();
    void networkFailureRestoresButton();
    void incompleteFormTurnsRed();
    void enterLogsIn_data();
    void enterLogsIn();
    void uncheckingForgetsAccount();
    void windowGoneBeforeTimers();
    void renderWindow();
    void placeholdersLookEmpty();
    void centredWithItsRealSize();

private:
    Login *newWindow();
    // Must equal Login::configFilePath(); initTestCase checks this before any test runs.
    QString filePath() const { return m_configDir.path() + QStringLiteral("/login_config.txt"); }
    bool writeFile(const QByteArray &content);
    QByteArray readFile() const;
    void closeTransferWindows();

    // Declared first, so its hook is in place before any window exists and is removed only after
    // every other member is gone.
    BoxRecorder m_boxes;
    FakeOrderService m_fake;
    QTemporaryDir m_configDir;
    QTemporaryDir m_dataDir;
    // QPointer, so a window a test deletes itself turns null and cleanup's delete becomes a no-op.
    QList<QPointer<Login>> m_windows;
};

void TestLogin::initTestCase()
{
    // Runs before anything asks QStandardPaths for a folder.
    useOwnConfigFolder();
    QVERIFY(m_configDir.isValid());
    QVERIFY(m_dataDir.isValid());
    Login::setConfigFolder(m_configDir.path());
    QCOMPARE(Login::configFilePath(), filePath());
    // The trailing slash lets file names be appended directly, as successOpensPhotoTransfer does
    // with "loginData".
    g_dataDir = m_dataDir.path() + QStringLiteral("/");
    QVERIFY(m_fake.start(FakeOrderService::Mode::Http));
    g_indexUrl = m_fake.indexUrl();
    // A stalled request gives up after 2000 ms, well inside the 5000 ms waits of the failure
    // tests.
    BaseReq::setTransferTimeout(2000);
}

void TestLogin::init()
{
    // The recorder lives across tests, so boxes from an earlier test would otherwise be counted.
    m_boxes.boxes.clear();
    // Each test starts with no remembered login unless it writes one itself.
    QFile::remove(filePath());
    m_fake.clearRequests();
    m_fake.clearFaults();
    m_fake.clearHandlers();
    // The model supplies the user, enterprise and shop values that successOpensPhotoTransfer
    // checks (501, 9001, 7001, two shops).
    m_fake.loadModel(FakeModel::testData());
    // Cleared so that a check on g_userId cannot pass on an earlier test's login.
    g_userId.clear();
    g_superId.clear();
    g_enterpriseId.clear();
    g_currentShopId.clear();
    g_shopList.clear();
}

void TestLogin::cleanup()
{
    for (const QPointer<Login> &window : qAsConst(m_windows))
        delete window.data();
    m_windows.clear();
    // Successful logins open tfhome windows that m_windows does not track.
    closeTransferWindows();
}

void TestLogin::closeTransferWindows()
{
    for (tfhome *window : WidgetProbe::topLevels<tfhome>())
        delete window;
}

Login *TestLogin::newWindow()
{
    auto *window = new Login;
    m_windows.append(window);
    // Shown at once so that key, mouse and paint events reach the form.
    window->show();
    return window;
}

bool TestLogin::writeFile(const QByteArray &content)
{
    QFile file(filePath());
    // False when the file cannot be opened or fewer bytes were written than given; the temporary
    // folder already exists, so no mkpath is needed.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray TestLogin::readFile() const
{
    QFile file(filePath());
    // A missing file reads as empty; tests use QFile::exists where the difference matters.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows cover zero bytes, one byte, input longer than the key, URL form characters with blanks, and
// multi-byte UTF-8.
void TestLogin::passwordObfuscation_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << "";
    QTest::newRow("one byte") << "a";
    QTest::newRow("longer than the key") << "0123456789abcdefghijklmnopqrstuvwxyz";
    QTest::newRow("form characters and blanks") << " p&a+s=s%#1 ";
    QTest::newRow("chinese") << QStringLiteral("密码口令");
}

void TestLogin::passwordObfuscation()
{
    QFETCH(QString, password);
    const QString stored = Login::encryptPassword(password);
    const int bytes = password.toUtf8().size();
    // The stored text must be as long as Base64 of the UTF-8 bytes, 4 * ceil(n / 3): "a" is 1 byte
    // and gives 4 characters, the 36-character row gives 48, and the four Chinese characters are
    // 12 bytes and give 16.
    QCOMPARE(stored.size(), 4 * int(std::ceil(bytes / 3.0)));
    QCOMPARE(Login::decryptPassword(stored), password);
    // Skipped for the empty row, where plain Base64 and the stored text are both empty.
    if (!password.isEmpty()) {
        // Not readable as plain Base64 of the password.
        QVERIFY(stored != QString::fromLatin1(password.toUtf8().toBase64()));
    }
}

void TestLogin::readingRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("remembered");

    // A password with blanks, form characters and Chinese, to show the stored value comes back
    // unchanged.
    const QByteArray secret = Login::encryptPassword(QStringLiteral(" p&w 密 ")).toLatin1();
    // Built through local() because the Chinese name must be in the locale's bytes.
    QTest::newRow("as written") << local(QStringLiteral("username=张三\npassword=") + QString::fromLatin1(secret)
                                         + QStringLiteral("\nremember=1\n"))
                                << QStringLiteral("张三") << QStringLiteral(" p&w 密 ") << true;
    // remember=0 leaves the box unticked, yet the account and password are still filled.
    QTest::newRow("remember 0 still fills the password")
        << ("username=a\npassword=" + secret + "\nremember=0\n") << "a" << QStringLiteral(" p&w 密 ") << false;
    // Repeated keys are read in order, so the last value of each wins: b, 2, unticked.
    QTest::newRow("last occurrence wins")
        << ("username=a\nusername=b\npassword=" + Login::encryptPassword("1").toLatin1() + "\npassword="
            + Login::encryptPassword("2").toLatin1() + "\nremember=1\nremember=0\n")
        << "b" << "2" << false;
    QTest::newRow("empty password value") << QByteArray("username=a\npassword=\nremember=1\n") << "a" << "" << true;
    // No key matches, so every field stays empty and the box unticked.
    QTest::newRow("keys are case-sensitive") << QByteArray("USERNAME=a\nPassword=x\nRemember=1\n") << "" << ""
                                             << false;
    // Values are not trimmed: "1 " is not "1", so the box stays unticked.
    QTest::newRow("remember must be exactly 1") << QByteArray("username=a\nremember=1 \n") << "a" << "" << false;
    // The CR is removed before values are read; otherwise remember would read "1\r" and fail like
    // the row above.
    QTest::newRow("CR LF line ends") << ("username=a\r\npassword=" + secret + "\r\nremember=1\r\n") << "a"
                                     << QStringLiteral(" p&w 密 ") << true;
    // Characters outside the Base64 alphabet are skipped: the window still
    // opens and shows what the rest decodes to.
    QByteArray broken = secret;
    // Two characters outside the Base64 alphabet go in after the second byte of the stored
    // password.
    broken.insert(2, "!*");
    QTest::newRow("lenient Base64") << ("username=a\npassword=" + broken + "\nremember=1\n") << "a"
                                    << QStringLiteral(" p&w 密 ") << true;
    // The blank after "a" is kept; absent password and remember lines leave an empty field and an
    // unticked box.
    QTest::newRow("trailing blank stays") << QByteArray("username=a \n") << "a " << "" << false;
}

void TestLogin::readingRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, remembered);

    // Written before the window exists, because the fields are already filled when newWindow
    // returns.
    QVERIFY(writeFile(content));
    OldForm form(newWindow());
    QVERIFY(form.complete());
    QCOMPARE(form.account->text(), account);
    QCOMPARE(form.password->text(), password);
    QCOMPARE(form.remember->isChecked(), remembered);
    // Reading changes nothing.
    QCOMPARE(readFile(), content);
}

void TestLogin::fileNeverTouchesProgramFolder()
{
    // The program's folder is where the real file would go; tests keep out.
    QVERIFY(Login::configFilePath().startsWith(m_configDir.path()));
    // Being under the temporary folder is not enough if that folder were inside the program's
    // folder.
    QVERIFY(!Login::configFilePath().startsWith(QCoreApplication::applicationDirPath()));
}

void TestLogin::successOpensPhotoTransfer_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remembered") << true;
    QTest::newRow("not remembered") << false;
}

void TestLogin::successOpensPhotoTransfer()
{
    QFETCH(bool, remember);
    Login *window = newWindow();
    OldForm form(window);
    form.account->setText(QStringLiteral("tester"));
    form.password->setText(QStringLiteral("secret"));
    form.remember->setChecked(remember);
    // The busy text and the disabled button appear at once, before any reply arrives.
    QTest::mouseClick(form.button, Qt::LeftButton);
    QCOMPARE(form.button->text(), QStringLiteral("登录中..."));
    QVERIFY(!form.button->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(form.button->text(), QStringLiteral("✓ 登录成功"), 5000);
    QCOMPARE(g_userId, QStringLiteral("501"));
    QCOMPARE(g_superId, QStringLiteral("9001"));
    QCOMPARE(g_enterpriseId, QStringLiteral("7001"));
    QCOMPARE(g_shopList.size(), 2);
    QCOMPARE(g_shopList.at(1).name, QStringLiteral("二号店"));
    QVERIFY(!g_shopList.at(1).goodsfoldernamerule.isEmpty());
    QCOMPARE(g_currentShopId, QStringLiteral("11"));

    // value(0) yields an empty request when none was sent, so the field checks fail instead of
    // crashing.
    const auto request = m_fake.requestsFor(kLogin).value(0);
    QCOMPARE(request.field(QStringLiteral("username")), QStringLiteral("tester"));
    QCOMPARE(request.field(QStringLiteral("password")), QStringLiteral("secret"));

    // One second later the photo-transfer window opens with the login data
    // (less "code") and this window fades out and closes.
    QTRY_COMPARE_WITH_TIMEOUT(WidgetProbe::topLevels<tfhome>().size(), 1, 4000);
    // The transfer window deletes itself on close, so it owns its own lifetime.
    tfhome *transfer = WidgetProbe::topLevels<tfhome>().first();
    QVERIFY(transfer->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(transfer->loginData.value(QStringLiteral("UID")).toString(), QStringLiteral("501"));
    QVERIFY(!transfer->loginData.contains(QStringLiteral("code")));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 3000);

    // The older window writes no login data and opens no chooser.
    QVERIFY(!QFile::exists(g_dataDir + QStringLiteral("loginData")));
    if (remember) {
        // Only the password is stored encrypted; the whole file is locale-encoded.
        QCOMPARE(readFile(), local(QStringLiteral("username=tester\npassword=") + Login::encryptPassword("secret")
                                   + QStringLiteral("\nremember=1\n")));
        const QFileDevice::Permissions permissions = QFile::permissions(filePath());
        // The file must not be readable by group or others.
        QVERIFY(!(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        // Written through a temporary file that is renamed, none left behind.
        QCOMPARE(QDir(m_configDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("login_config.txt")});
        // The next window reads back what this one wrote.
        OldForm next(newWindow());
        QCOMPARE(next.account->text(), QStringLiteral("tester"));
        QCOMPARE(next.password->text(), QStringLiteral("secret"));
        QVERIFY(next.remember->isChecked());
    } else {
        // Without a tick nothing is written at all.
        QVERIFY(!QFile::exists(filePath()));
    }
    // A successful login shows no box.
    QVERIFY(m_boxes.boxes.isEmpty());
}

void TestLogin::refusalRestoresButton()
{
    Login *window = newWindow();
    OldForm form(window);
    form.account->setText(QStringLiteral("tester"));
    form.password->setText(QStringLiteral("wrong"));
    QTest::mouseClick(form.button, Qt::LeftButton);
    // Exactly one box, with the refusal text, must appear.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts(), QStringList{QStringLiteral("账号或密码错误")}, 5000);
    QCOMPARE(m_boxes.boxes.first().title, QStringLiteral("温馨提示"));
    // The button returns to its idle text, is enabled, and its stylesheet no longer carries
    // #95a5a6; no user id is set and no transfer window opens.
    QCOMPARE(form.button->text(), QStringLiteral("登录"));
    QVERIFY(form.button->isEnabled());
    QVERIFY(!form.button->styleSheet().contains(QStringLiteral("#95a5a6")));
    QVERIFY(g_userId.isEmpty());
    QVERIFY(WidgetProbe::topLevels<tfhome>().isEmpty());
}

void TestLogin::networkFailureRestoresButton_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");
    // Transport failures share one message; a reply that arrived but cannot be parsed gets the
    // other.
    const QString network = QStringLiteral("网络连接失败，请稍后重试");
    QTest::newRow("http 500") << int(FakeOrderService::Fault::Http500) << network;
    // The line worked, but what came back is no answer of the service.
    QTest::newRow("not json") << int(FakeOrderService::Fault::InvalidJson) << QStringLiteral("服务器回复无法识别");
    QTest::newRow("html page") << int(FakeOrderService::Fault::HtmlPage) << QStringLiteral("服务器回复无法识别");
    QTest::newRow("connection closed") << int(FakeOrderService::Fault::CloseConnection) << network;
}

void TestLogin::networkFailureRestoresButton()
{
    QFETCH(int, fault);
    QFETCH(QString, text);
    m_fake.setFault(kLogin, FakeOrderService::Fault(fault));
    Login *window = newWindow();
    OldForm form(window);
    form.account->setText(QStringLiteral("tester"));
    form.password->setText(QStringLiteral("secret"));
    QTest::mouseClick(form.button, Qt::LeftButton);
    // Exactly one box, with the text expected for this row.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts(), QStringList{text}, 5000);
    QCOMPARE(form.button->text(), QStringLiteral("登录"));
    QVERIFY(form.button->isEnabled());

    // The button works again.
    m_fake.clearFaults();
    // With failures cleared, a second click must log in, so the failed attempt left no busy state
    // behind.
    QTest::mouseClick(form.button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form.button->text(), QStringLiteral("✓ 登录成功"), 5000);
    QCOMPARE(g_userId, QStringLiteral("501"));
}

void TestLogin::incompleteFormTurnsRed()
{
    Login *window = newWindow();
    OldForm form(window);
    form.account->setText(QStringLiteral("tester"));
    QElapsedTimer clock;
    clock.start();
    // The password is empty, so the click turns the button red with a prompt instead of sending.
    QTest::mouseClick(form.button, Qt::LeftButton);
    QCOMPARE(form.button->text(), QStringLiteral("请填写完整信息"));
    QVERIFY(form.button->styleSheet().contains(QStringLiteral("#e74c3c")));
    QTRY_COMPARE_WITH_TIMEOUT(form.button->text(), QStringLiteral("登录"), 5000);
    // The red state lasts close to two seconds; 1900 ms leaves room for coarse timers.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!form.button->styleSheet().contains(QStringLiteral("#e74c3c")));
    // The normal stylesheet, including its disabled rule, is restored.
    QVERIFY(form.button->styleSheet().contains(QStringLiteral("QPushButton:disabled")));
    QVERIFY(m_fake.requests().isEmpty());

    // Blanks count as text: they are sent as typed.
    form.account->setText(QStringLiteral(" tester "));
    // Only empty fields count as missing; blanks pass and are sent untrimmed.
    form.password->setText(QStringLiteral(" "));
    QTest::mouseClick(form.button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.requestsFor(kLogin).size(), 1, 5000);
    QCOMPARE(m_fake.requestsFor(kLogin).first().field(QStringLiteral("username")), QStringLiteral(" tester "));
    QCOMPARE(m_fake.requestsFor(kLogin).first().field(QStringLiteral("password")), QStringLiteral(" "));
}

void TestLogin::enterLogsIn_data()
{
    QTest::addColumn<bool>("inAccount");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("return in account") << true << int(Qt::Key_Return) << int(Qt::NoModifier);
    // A keypad Enter carries KeypadModifier, as real keypad events do.
    QTest::newRow("keypad enter in password") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestLogin::enterLogsIn()
{
    QFETCH(bool, inAccount);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The login reply is held back 600 ms, long enough for the second Enter to arrive while busy.
    m_fake.setFault(kLogin, FakeOrderService::Fault::Delay, QString(), 600);
    Login *window = newWindow();
    OldForm form(window);
    QVERIFY(form.complete());
    QLineEdit *field = inAccount ? form.account : form.password;

    // An incomplete form answers Enter as it answers a click.
    form.account->setText(QStringLiteral("tester"));
    // Enter with an empty password gives the same red prompt as a click and sends nothing.
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.button->text(), QStringLiteral("请填写完整信息"));
    QVERIFY(m_fake.requests().isEmpty());

    form.password->setText(QStringLiteral("secret"));
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.button->text(), QStringLiteral("登录中..."));
    // Busy: a second Enter sends nothing.
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE_WITH_TIMEOUT(form.button->text(), QStringLiteral("✓ 登录成功"), 5000);
    // Only one request despite two Enter presses with a full form.
    QCOMPARE(m_fake.requestsFor(kLogin).size(), 1);
    QCOMPARE(m_fake.requestsFor(kLogin).first().field(QStringLiteral("password")), QStringLiteral("secret"));
    QCOMPARE(g_userId, QStringLiteral("501"));
}

void TestLogin::uncheckingForgetsAccount()
{
    QVERIFY(writeFile("username=a\npassword=" + Login::encryptPassword("pw").toLatin1() + "\nremember=1\n"));
    Login *window = newWindow();
    OldForm form(window);
    QVERIFY(form.remember->isChecked());
    QVERIFY(QFile::exists(filePath()));
    // A user-style click, so the window's handlers run; the file is removed at once, not at the
    // next login.
    form.remember->click();
    QVERIFY(!form.remember->isChecked());
    QVERIFY(!QFile::exists(filePath()));
}

void TestLogin::windowGoneBeforeTimers()
{
    // The red state's and the success's timers belong to the window: a
    // window deleted within their delay runs neither.
    Login *red = newWindow();
    // An empty form starts the red state's timer; the temporary OldForm only supplies the button.
    QTest::mouseClick(OldForm(red).button, Qt::LeftButton);
    delete red;

    Login *window = newWindow();
    OldForm form(window);
    form.account->setText(QStringLiteral("tester"));
    form.password->setText(QStringLiteral("secret"));
    QTest::mouseClick(form.button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form.button->text(), QStringLiteral("✓ 登录成功"), 5000);
    // Deleted after success but before the one-second delay that opens the transfer window.
    delete window;

    // A second window logged in after it opens its photo-transfer window;
    // the first one's never comes.
    Login *second = newWindow();
    OldForm again(second);
    again.account->setText(QStringLiteral("tester"));
    again.password->setText(QStringLiteral("secret"));
    QTest::mouseClick(again.button, Qt::LeftButton);
    // Only the second window's transfer window appears.
    QTRY_COMPARE_WITH_TIMEOUT(WidgetProbe::topLevels<tfhome>().size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!second->isVisible(), 3000);
    // By the time the second window has hidden, the first one's delay has long passed, so a second
    // tfhome would already be there.
    QCOMPARE(WidgetProbe::topLevels<tfhome>().size(), 1);
}

// An empty field shows its placeholder in grey, typed text near black; the
// focused look restyles the field and keeps it so.
void TestLogin::placeholdersLookEmpty()
{
    Login *window = newWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    OldForm form(window);
    QVERIFY(form.complete());
    // The darkest pixel of the field's text area.
    const auto darkest = [](QLineEdit *field) {
        // Grabbed fresh each call, so it shows the current text, focus and style.
        const QImage image = field->grab().toImage();
        int least = 255;
        // Only the middle half of the height and three quarters of the width are scanned, away
        // from the frame.
        for (int y = field->height() / 4; y < field->height() * 3 / 4; ++y) {
            for (int x = field->width() / 8; x < field->width() * 7 / 8; ++x) {
                const QRgb rgb = image.pixel(x, y);
                // Each pixel counts by its brightest channel and the least is kept: grey
                // placeholder text stays above 100, while near-black typed text falls below 80.
                least = qMin(least, qMax(qRed(rgb), qMax(qGreen(rgb), qBlue(rgb))));
            }
        }
        return least;
    };
    QVERIFY2(darkest(form.account) > 100, qPrintable(QString::number(darkest(form.account))));
    QVERIFY2(darkest(form.password) > 100, qPrintable(QString::number(darkest(form.password))));
    // The focused style must not darken the placeholder.
    form.account->setFocus();
    QTRY_VERIFY(form.account->hasFocus());
    QVERIFY2(darkest(form.account) > 100, qPrintable(QString::number(darkest(form.account))));
    form.account->setText(QStringLiteral("tester"));
    QVERIFY2(darkest(form.account) < 80, qPrintable(QString::number(darkest(form.account))));
}

// The card is centred with the size it is shown with: its form needs more
// than the nominal height.
void TestLogin::centredWithItsRealSize()
{
    // Not through newWindow, because the geometry must be read before show.
    auto *window = new Login;
    m_windows.append(window);
    const QRect before = window->geometry();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Showing neither moves nor resizes the window, so its geometry is final at construction.
    QCOMPARE(window->geometry(), before);
    QVERIFY(window->height() > int(300 * g_uiScale));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QVERIFY(window->height() <= screen.height());
    // Within one pixel, allowing for integer halving of odd sizes.
    QVERIFY(qAbs(window->geometry().center().y() - screen.height() / 2) <= 1);
    QVERIFY(qAbs(window->geometry().center().x() - screen.width() / 2) <= 1);
}

void TestLogin::renderWindow()
{
    // A remembered file so the box is drawn ticked.
    QVERIFY(writeFile("username=tester\npassword=" + Login::encryptPassword("secret").toLatin1() + "\nremember=1\n"));
    Login *window = newWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The form's own minimum height wins over the card's nominal height.
    QCOMPARE(window->width(), int(250 * g_uiScale));
    QVERIFY(window->height() >= int(300 * g_uiScale));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Not deleted on close; tests and cleanup delete it themselves.
    QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
    const QImage image = renderWidget(window, QStringLiteral("login_older"));

    // The light card, transparent around it.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // Twelve pixels in from the left edge at mid height lies inside the card.
    const QRgb card = image.pixel(12, image.height() / 2);
    QVERIFY2(closeTo(card, QColor(250, 250, 252), 10), qPrintable(QColor(card).name()));
    // The login button: #007AFF.
    OldForm form(window);
    // Eight pixels into the button at its vertical middle, mapped into window coordinates to index
    // the rendered image.
    const QRgb button = image.pixel(form.button->mapTo(window, QPoint(8, form.button->height() / 2)));
    QVERIFY2(closeTo(button, QColor(0x00, 0x7a, 0xff), 16), qPrintable(QColor(button).name()));
    // The ticked box: a blue indicator with a white tick over it; unticked,
    // no blue at all.
    const auto indicatorColours = [](CustomCheckBox *box) {
        const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        bool blue = false;
        bool white = false;
        for (int y = 0; y < shot.height(); ++y) {
            // Only the leftmost 24 pixels, where the indicator is drawn, are scanned.
            for (int x = 0; x < qMin(shot.width(), 24); ++x) {
                const QRgb p = shot.pixel(x, y);
                blue = blue || closeTo(p, QColor(0x00, 0x7a, 0xff), 20);
                // White counts only once blue has been seen earlier in scan order, so white
                // elsewhere before the indicator is ignored.
                white = white || (blue && closeTo(p, QColor(Qt::white), 10));
            }
        }
        return QPair<bool, bool>(blue, white);
    };
    QVERIFY(form.remember->isChecked());
    QCOMPARE(indicatorColours(form.remember), qMakePair(true, true));
    form.remember->setChecked(false);
    QCOMPARE(indicatorColours(form.remember).first, false);
    // A second rendering records the unticked look.
    renderWidget(window, QStringLiteral("login_older_unticked"));
}

// Creates the application object and runs every private slot, each data row in turn.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
