// Every long box of the program, shown for real on a laptop's screen of
// 1366 x 768 (a private X server) at the program's text size and at 150 %:
// its frame and its buttons inside the screen, its own words shown, and
// every item it lists in its details. The boxes are made by the tools' own
// builders with the counts of long runs.

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include "base/boxtext.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "batchdelete/jobs/batchdeleterun.h"
#include "designsplit/jobs/fjendbox.h"
#include "importfiles/jobs/importrun.h"
#include "tests/support/xserver.h"
#include "transferphotos/jobs/tfrunsummary.h"

namespace {

// A box as a tool makes it: its text, the words it must show, the items
// its details must hold, and whether it asks 是 / 否.
struct Case
{
    BoxText text;
    QStringList ownWords;
    QStringList items;
    bool question = false;
};

QString repeated(const QString &piece, int chars)
{
    QString text;
    while (text.size() < chars)
        text += piece;
    return text.left(chars);
}

// "全部导完": orders of one batch, the first `failing` of them with
// `perOrder` files whose reports the service did not take.
Case transferSummary(int orders, int failing, int perOrder)
{
    Case c;
    QList<TfRunSummary::Order> ran;
    for (int i = 0; i < orders; ++i) {
        TfRunSummary::Order order;
        order.label = QStringLiteral("A2024%1-1").arg(i, 4, 10, QLatin1Char('0'));
        order.tally = {10, i < failing ? 9 : 10, i < failing ? 1 : 0};
        for (int k = 0; i < failing && k < perOrder; ++k)
            order.unreported << QStringLiteral("IMG_%1.jpg：服务器无响应").arg(k, 4, 10, QLatin1Char('0'));
        ran << order;
        for (const QString &failure : qAsConst(order.unreported))
            c.items << QStringLiteral("订单 %1：%2").arg(order.label, failure);
        c.items << TfRunSummary::line(order);
    }
    c.text = TfRunSummary::make(ran);
    if (failing > 1)
        c.ownWords << QStringLiteral("%1 个订单共有 %2 个文件未能上报：").arg(failing).arg(failing * perOrder);
    // The orders' totals, failures first, are always shown.
    c.ownWords << TfRunSummary::line(ran.first());
    return c;
}

BatchDeleteOrderInfo deleteOrder(int i)
{
    BatchDeleteOrderInfo order;
    order.orderpayforkey = QStringLiteral("BD2024%1").arg(i, 4, 10, QLatin1Char('0'));
    order.servicetimes = QStringLiteral("1");
    order.row = i;
    return order;
}

// Batch delete stopped: ten orders emptied, the service refused the next
// one's list with a reason of `reasonChars`, six never begun.
Case deleteStopped(int reasonChars)
{
    Case c;
    BatchDeleteRun::Outcome outcome;
    for (int i = 0; i < 17; ++i) {
        BatchDeleteOrderInfo order = deleteOrder(i);
        if (i < 10) {
            BatchDeleteFileInfo file;
            file.fileName = QStringLiteral("IMG_1.jpg");
            order.successFiles << file;
        }
        outcome.orders << order;
    }
    outcome.stopIndex = 10;
    const QString reason = repeated(QStringLiteral("服务器拒绝了文件清单，原因如下："), reasonChars);
    outcome.problems << BatchDeleteRun::Problem{outcome.orders.at(10).label(), reason};
    c.text = BatchDeleteRun::summaryOf(outcome);
    c.ownWords << QStringLiteral("批量删除已中止：订单 %1 的文件清单未提交成功").arg(outcome.orders.at(10).label())
               << QStringLiteral("以下订单未删除：")
               << QStringLiteral("订单 %1 未删除：服务器拒绝了文件清单").arg(outcome.orders.at(10).label())
               << QStringLiteral("以下 6 个订单没有开始删除：");
    c.items << QStringLiteral("订单 %1 未删除：%2").arg(outcome.orders.at(10).label(), reason);
    for (int i = 11; i < 17; ++i)
        c.items << QStringLiteral("订单 %1").arg(outcome.orders.at(i).label());
    return c;
}

// The question before emptying order folders outside the branch's folder.
Case outsideQuestion(int orders, int pathChars)
{
    Case c;
    QList<BatchDeleteOrderInfo> list;
    for (int i = 0; i < orders; ++i) {
        BatchDeleteOrderInfo order = deleteOrder(i);
        order.publicNetpath = QStringLiteral("//studio-nas/share");
        order.netpath = QStringLiteral("//other-nas/%1/").arg(i) + repeated(QStringLiteral("婚纱摄影/外景/"), pathChars);
        list << order;
        c.items << QStringLiteral("订单 %1：%2").arg(order.label(), order.netpath);
    }
    c.text = BatchDeleteRun::outsideQuestion(list);
    c.question = true;
    c.ownWords << QStringLiteral("删除会清空这些目录中的文件。")
               << QStringLiteral("选“是”一并删除；选“否”则这些订单不删除，其余订单照常删除。");
    return c;
}

// Import's end, every copy of every order failed.
Case importEnd(int orders)
{
    Case c;
    QList<ImportOrder> ran;
    for (int i = 0; i < orders; ++i) {
        ImportOrder order;
        order.orderpayforkey = QStringLiteral("DR2024%1").arg(i, 4, 10, QLatin1Char('0'));
        order.servicetimes = QStringLiteral("1");
        for (int k = 0; k < 12; ++k) {
            ImportFile file;
            file.status = Failed;
            order.files << file;
        }
        ran << order;
    }
    c.text = ImportRun::endText(ran, {});
    c.ownWords << QStringLiteral("导入完成！")
               << QStringLiteral("%1 个订单中有 %2 个文件导入失败").arg(orders).arg(orders * 12);
    for (const QString &line : c.text.whole().split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("订单 ")))
            c.items << line;
    }
    return c;
}

// Design split's end with a failure line each.
Case designSplitEnd(int failures)
{
    Case c;
    for (int i = 0; i < failures; ++i)
        c.items << QStringLiteral("订单 FJ%1 的照片 IMG_%2.jpg 下载失败：网络错误").arg(i / 10).arg(i);
    c.text = FJEndBox::make(20, 5, QStringLiteral("分件"), {}, c.items);
    c.ownWords << QStringLiteral("20个订单分件完成!") << QStringLiteral("5个订单未完成。");
    return c;
}

// A service message put in a box whole.
Case serviceMessage(int chars)
{
    Case c;
    const QString message = repeated(QStringLiteral("服务器维护中，请稍后再试。"), chars);
    c.text = BoxText(message + QStringLiteral("\n是否重新提交?"));
    c.ownWords << QStringLiteral("服务器维护中") << QStringLiteral("是否重新提交?");
    return c;
}

Case make(const QString &kind, int count)
{
    if (kind == QStringLiteral("全部导完"))
        return transferSummary(count, count, 1);
    if (kind == QStringLiteral("全部导完, 10 each"))
        return transferSummary(count, count, 10);
    if (kind == QStringLiteral("stop box"))
        return deleteStopped(count);
    if (kind == QStringLiteral("outside, 200 characters"))
        return outsideQuestion(count, 200);
    if (kind == QStringLiteral("outside, 60 characters"))
        return outsideQuestion(count, 60);
    if (kind == QStringLiteral("import end"))
        return importEnd(count);
    if (kind == QStringLiteral("design split end"))
        return designSplitEnd(count);
    return serviceMessage(count);
}

} // namespace

class TestBoxFit : public QObject
{
    Q_OBJECT

public:
    explicit TestBoxFit(bool onScreen)
        : m_onScreen(onScreen)
    {
    }

private slots:
    void initTestCase();
    void cleanup();
    void fits_data();
    void fits();

private:
    bool m_onScreen;
};

void TestBoxFit::initTestCase()
{
    if (!m_onScreen)
        QSKIP("Xvfb 无法启动（scripts/install-deps.sh 会安装）");
    K::instance()->loadFont();
}

void TestBoxFit::cleanup()
{
    ModalBox::setHook(nullptr);
    QFont font = QApplication::font();
    font.setPointSize(12);
    QApplication::setFont(font);
}

void TestBoxFit::fits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("scale");

    const QList<QPair<QString, int>> boxes{
        {QStringLiteral("全部导完"), 5},
        {QStringLiteral("全部导完"), 10},
        {QStringLiteral("全部导完"), 14},
        {QStringLiteral("全部导完"), 300},
        {QStringLiteral("全部导完, 10 each"), 300},
        {QStringLiteral("stop box"), 3000},
        {QStringLiteral("outside, 200 characters"), 500},
        {QStringLiteral("outside, 60 characters"), 300},
        {QStringLiteral("import end"), 1000},
        {QStringLiteral("design split end"), 2050},
        {QStringLiteral("service message"), 3000},
    };
    for (const auto &box : boxes) {
        for (int scale : {100, 150}) {
            QTest::addRow("%s, %d, %d %%", qPrintable(box.first), box.second, scale) << box.first << box.second << scale;
        }
    }
}

void TestBoxFit::fits()
{
    QFETCH(QString, kind);
    QFETCH(int, count);
    QFETCH(int, scale);

    // The program's text of 12 points at Windows' 96 dpi, or at 150 %.
    QFont font = QApplication::font();
    font.setPixelSize(16 * scale / 100);
    QApplication::setFont(font);
    const Case c = make(kind, count);

    QString shown;
    QString details;
    QRect frame;
    QRect opened;
    QList<QRect> buttons;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window manager's title bar above the box: Windows' at the scale.
    const int titleBar = 32 * scale / 100;
    ModalBox::setHook([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return 0;
        box->show();
        if (!QTest::qWaitForWindowExposed(box))
            return 0;
        shown = box->text();
        // Without a window manager the box's place is its frame's: the
        // title bar a window manager adds goes below it.
        frame = box->geometry().adjusted(0, 0, 0, titleBar);
        QAbstractButton *more = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (button->isVisible())
                buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                more = button;
        }
        // Its details open inside the screen too.
        if (more) {
            more->click();
            QCoreApplication::processEvents();
            opened = box->geometry().adjusted(0, 0, 0, titleBar);
            for (QAbstractButton *button : box->buttons())
                buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            // What the user reads there once the view has taken it all in.
            for (auto *view : box->findChildren<QPlainTextEdit *>()) {
                if (!view->isVisible())
                    continue;
                const QString last = c.text.whole().section(QLatin1Char('\n'), -1);
                if (!QTest::qWaitFor([view, &last]() { return view->document()->lastBlock().text() == last; }, 60000))
                    qWarning("详细信息没有填满");
                details = view->toPlainText();
            }
        }
        box->hide();
        return int(c.question ? QMessageBox::No : QMessageBox::Ok);
    });
    if (c.question)
        QVERIFY(!ModalBox::askYesNo(nullptr, QStringLiteral("批量删除"), c.text));
    else
        ModalBox::showMessage(nullptr, QMessageBox::Information, QStringLiteral("温馨提示"), c.text);

    const QString where = QStringLiteral("%1x%2 at (%3,%4) on %5x%6\n%7")
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(screen.width())
                              .arg(screen.height())
                              .arg(shown);
    QVERIFY2(screen.contains(frame), qPrintable(where));
    QVERIFY2(opened.isNull() || screen.contains(opened),
             qPrintable(QStringLiteral("详细信息展开后 %1x%2 at (%3,%4)\n").arg(opened.width()).arg(opened.height()).arg(opened.x()).arg(opened.y()) + where));
    QVERIFY(!buttons.isEmpty());
    for (const QRect &button : qAsConst(buttons))
        QVERIFY2(screen.contains(button), qPrintable(where));
    for (const QString &words : c.ownWords)
        QVERIFY2(shown.contains(words), qPrintable(words + QStringLiteral(" 不在框中：\n") + shown));
    // Every item the box lists is shown, or in its details, whole.
    const QStringList shownLines = shown.split(QLatin1Char('\n'));
    const QStringList detailLines = details.split(QLatin1Char('\n'));
    for (const QString &item : c.items)
        QVERIFY2(detailLines.contains(item) || shownLines.contains(item), qPrintable(item));
    if (c.items.isEmpty() && shown.contains(QStringLiteral("见详细信息")))
        QVERIFY(!details.isEmpty());
}

int main(int argc, char **argv)
{
    // Before the application object, which takes its screen from it.
    const XServer screen(QSize(1366, 768));
    QApplication app(argc, argv);
    TestBoxFit test(screen.isRunning());
    return QTest::qExec(&test, argc, argv);
}
#include "tst_boxfit.moc"
