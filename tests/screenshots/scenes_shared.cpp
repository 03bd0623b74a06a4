// The shared widgets of every tool: toasts, the loading overlay in its
// states, the program's own dialog in its four kinds, message boxes and the
// popup menu, shown over the photo-transfer window.

#include <QAbstractButton>
#include <QMessageBox>

#include "base/modalbox.h"
#include "batchdelete/jobs/batchdeleterun.h"
#include "public/contextmenu.h"
#include "public/fullscreenloading.h"
#include "public/simpledialog.h"
#include "public/toastwidget.h"
#include "tests/screenshots/scenes.h"
#include "tests/screenshots/shotrunner.h"
#include "transferphotos/jobs/tfrunsummary.h"

using namespace Screens;
using namespace SceneSteps;

namespace {

// All shared widgets are placed over the photo-transfer window, found by its class name. This
// returns null until the scene has opened that tool.
QWidget *host()
{
    return topLevel("tfhome");
}

FullScreenLoading *overlay()
{
    // The steps that follow call showSuccess, showError and closeOverlay on whatever this returns,
    // after a static show call has put the overlay up.
    return FullScreenLoading::instance(host());
}

// A multi-line error text with a long network path, used for the long error dialog.
const char kLongText[] =
    "以下照片没有导入成功，请检查共享文件夹是否可以访问，然后重新导入：\n"
    "DSC_4001.jpg  目标文件夹不可写\n"
    "DSC_4002.jpg  目标文件夹不可写\n"
    "DSC_4003.jpg  源文件已损坏，无法读取\n"
    "DSC_4004.jpg  文件名重复\n"
    "DSC_4005.jpg  网络路径不可达：\\\\nas-studio\\导片\\2024-06-01\\DR20240601002-张三\\all\n"
    "DSC_4006.jpg  目标文件夹不可写\n"
    "DSC_4007.jpg  目标文件夹不可写\n"
    "DSC_4008.jpg  目标文件夹不可写\n"
    "DSC_4009.jpg  目标文件夹不可写\n"
    "DSC_4010.jpg  目标文件夹不可写\n"
    "DSC_4011.jpg  目标文件夹不可写\n"
    "DSC_4012.jpg  目标文件夹不可写\n"
    "DSC_4013.jpg  目标文件夹不可写\n"
    "DSC_4014.jpg  目标文件夹不可写\n"
    "DSC_4015.jpg  目标文件夹不可写\n"
    "DSC_4016.jpg  目标文件夹不可写\n"
    "DSC_4017.jpg  目标文件夹不可写\n"
    "DSC_4018.jpg  目标文件夹不可写";

// "全部导完" of a morning of 300 orders whose reports the service stopped
// taking: ten files an order.
BoxText longSummary()
{
    // Builds 300 orders, each with tally {10, 9, 1} and ten unreported lines, so the summary
    // carries 3,000 unreported files in total.
    QList<TfRunSummary::Order> ran;
    for (int i = 0; i < 300; ++i) {
        TfRunSummary::Order order;
        // The index is zero-padded to four digits; for example, i = 7 gives "A20240007-1".
        order.label = QStringLiteral("A2024%1-1").arg(i, 4, 10, QLatin1Char('0'));
        order.tally = {10, 9, 1};
        for (int k = 0; k < 10; ++k)
            order.unreported << QStringLiteral("IMG_%1.jpg：服务器无响应").arg(k, 4, 10, QLatin1Char('0'));
        ran << order;
    }
    return TfRunSummary::make(ran);
}

// Batch delete stopped by a refusal of 3,000 characters.
BoxText longStop()
{
    // Builds 17 orders. Only the first ten (indices 0–9) get one success file each, and the run
    // stops at index 10, the first order without one.
    BatchDeleteRun::Outcome outcome;
    for (int i = 0; i < 17; ++i) {
        BatchDeleteOrderInfo order;
        order.orderpayforkey = QStringLiteral("BD2024%1").arg(i, 4, 10, QLatin1Char('0'));
        order.servicetimes = QStringLiteral("1");
        if (i < 10)
            order.successFiles << BatchDeleteFileInfo();
        outcome.orders << order;
    }
    outcome.stopIndex = 10;
    QString reason;
    // The 19-character phrase is repeated until the text reaches at least 3,000 characters. That
    // takes 158 repeats, so the reason is 3,002 characters long.
    while (reason.size() < 3000)
        reason += QStringLiteral("订单正在由另一台电脑处理，请稍后再试。");
    // The problem is filed under the label of the order at stopIndex, so the summary ties the
    // refusal to the order where the run stopped.
    outcome.problems << BatchDeleteRun::Problem{outcome.orders.at(10).label(), reason};
    return BatchDeleteRun::summaryOf(outcome);
}

// The question before emptying 500 folders outside the branch's folder.
BoxText longQuestion()
{
    // Each of the 500 orders has a netpath on a different share from its publicNetpath, so every
    // one of them falls into the question outsideQuestion builds.
    QList<BatchDeleteOrderInfo> orders;
    for (int i = 0; i < 500; ++i) {
        BatchDeleteOrderInfo order;
        order.orderpayforkey = QStringLiteral("BD2024%1").arg(i, 4, 10, QLatin1Char('0'));
        order.servicetimes = QStringLiteral("1");
        order.publicNetpath = QStringLiteral("\\\\nas-studio\\导片");
        order.netpath = QStringLiteral("\\\\nas-old\\2023\\婚纱摄影\\外景组\\%1-张伟").arg(order.orderpayforkey);
        orders << order;
    }
    return BatchDeleteRun::outsideQuestion(orders);
}

// A box of 100,000 files the service did not take: it appears at once,
// and its details fill as they open.
BoxText hugeList()
{
    // The 100,000 lines are built before the box exists. The list is given the label "文件", and a
    // closing line is chained after it.
    QStringList files;
    for (int i = 0; i < 100000; ++i)
        files << QStringLiteral("IMG_%1.jpg：服务器无响应，请稍后重新导入").arg(i, 6, 10, QLatin1Char('0'));
    BoxText text(QStringLiteral("以下 100000 个文件未能上报："));
    text.list(files, QStringLiteral("文件")).line(QStringLiteral("请稍后重新导入这些文件。"));
    return text;
}

// Import's question after a refusal of 500 characters (the service's cut):
// the question stays a line of its own.
BoxText longRefusal()
{
    // The text grows by 27-character pieces from a 23-character start: 17 pieces give 482
    // characters and 18 give 509. left(500) then cuts it to exactly 500.
    QString page = QStringLiteral("Internal Server Error: ");
    while (page.size() < 500)
        page += QStringLiteral("request failed at gateway; ");
    // The question is added with line, so it stays on a line of its own after the 500 characters.
    return BoxText(page.left(500)).line(QStringLiteral("是否重新提交?"));
}

// The originals view after the service refused the delete of 40,000
// photos.
BoxText refusedOriginals()
{
    // Builds 40,000 names padded to six digits, such as "IMG_000042.jpg".
    QStringList names;
    for (int i = 0; i < 40000; ++i)
        names << QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
    BoxText text(QStringLiteral("以下 40000 张照片的文件已从本地删除，但服务器没有更新："));
    text.line(QStringLiteral("无权删除"))
        .line(QStringLiteral("请点击“刷新”，再删除一次这些照片："))
        .list(names, [](int left) { return QStringLiteral("……另有 %1 张照片").arg(left); });
    return text;
}

void openDetails()
{
    // Clicks every button with ActionRole on the box, so the details toggle is expected to be the
    // only button with that role. If the modal is not a QMessageBox, nothing happens.
    if (auto *box = qobject_cast<QMessageBox *>(modalBox())) {
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        }
    }
}

} // namespace

// Everything runs in one scene over the transfer window. Each step closes what it opened, because
// the waits below only check that modalBox() is non-null, and a box left open would satisfy them
// at once.
void addSharedWidgetScenes(ShotRunner &r)
{
    r.scene(QStringLiteral("shared"));
    loginToChooser(r);
    SceneSteps::openTool(r, QStringLiteral("导片工具"), "tfhome");

    r.act(QStringLiteral("长提示"), []() {
        ToastWidget::showToast(host(), QStringLiteral("共享文件夹 \\\\nas-studio\\导片 暂时无法访问，请检查网络连接后重试"), 3000);
    });
    r.wait(QStringLiteral("提示"), []() { return topLevel("ToastWidget") != nullptr; });
    r.shot(QStringLiteral("toast-long"), 300);
    // Waiting for the toast to disappear keeps later toast checks from finding this one.
    r.wait(QStringLiteral("提示消失"), []() { return topLevel("ToastWidget") == nullptr; });

    r.act(QStringLiteral("加载层"), []() { FullScreenLoading::showLoading(host(), QStringLiteral("正在加载订单..."), true); });
    r.shot(QStringLiteral("overlay-loading"));
    r.act(QStringLiteral("可取消的加载层"), []() {
        FullScreenLoading::showWithCancel(host(), QStringLiteral("正在扫描订单文件夹，文件较多时需要几分钟，请稍候..."),
                                          QStringLiteral("取消"), true);
    });
    // The overlay-cancel shot differs from overlay-loading only in the call used, showWithCancel
    // with a button text.
    r.shot(QStringLiteral("overlay-cancel"));
    r.act(QStringLiteral("成功"), []() { overlay()->showSuccess(QStringLiteral("删除成功"), 0); });
    r.shot(QStringLiteral("overlay-success"));
    r.act(QStringLiteral("失败"), []() {
        overlay()->showError(QStringLiteral("账号验证失败：密码错误，请重新输入"), 0);
    });
    r.shot(QStringLiteral("overlay-error"));
    r.act(QStringLiteral("不变暗的加载层"), []() {
        // The overlay is closed first, so the second showLoading starts with no overlay present.
        // This shot differs from overlay-loading only in the last argument, false instead of true.
        overlay()->closeOverlay();
        FullScreenLoading::showLoading(host(), QStringLiteral("加载中..."), false);
    });
    r.shot(QStringLiteral("overlay-clear"));
    r.act(QStringLiteral("关上加载层"), []() { overlay()->closeOverlay(); });
    // The overlay counts as gone only when no FullScreenLoading child remains under the host, so
    // the dialogs after it are not captured beneath it.
    r.wait(QStringLiteral("加载层关上"), []() { return !host()->findChild<FullScreenLoading *>(); });

    r.act(QStringLiteral("成功对话框"), []() {
        SimpleDialog::showSuccess(host(), QStringLiteral("导入完成"), QStringLiteral("共导入 24 张照片，全部成功。"));
    });
    r.wait(QStringLiteral("对话框"), []() { return modalBox() != nullptr; });
    r.shot(QStringLiteral("dialog-success"));
    r.act(QStringLiteral("关闭对话框"), []() { closeModalBox(); });
    r.act(QStringLiteral("提醒对话框"), []() {
        SimpleDialog::showInfo(host(), QStringLiteral("温馨提示"), QStringLiteral("请先选择要导入的订单"));
    });
    r.wait(QStringLiteral("对话框"), []() { return modalBox() != nullptr; });
    r.shot(QStringLiteral("dialog-info"));
    r.act(QStringLiteral("关闭对话框"), []() { closeModalBox(); });
    r.act(QStringLiteral("长错误对话框"), []() {
        SimpleDialog::showError(host(), QStringLiteral("部分照片导入失败"), QString::fromUtf8(kLongText));
    });
    r.wait(QStringLiteral("对话框"), []() { return modalBox() != nullptr; });
    r.shot(QStringLiteral("dialog-error-long"));
    r.act(QStringLiteral("关闭对话框"), []() { closeModalBox(); });
    r.act(QStringLiteral("询问对话框"), []() {
        // The answer callback ignores its argument, and closeModalBox closes the box without
        // answering.
        SimpleDialog::showQuestion(host(), QStringLiteral("确认删除"),
                                   QStringLiteral("确定要删除选中的 2 张照片吗？删除后无法恢复。"), [](bool) {});
    });
    r.wait(QStringLiteral("对话框"), []() { return modalBox() != nullptr; });
    r.shot(QStringLiteral("dialog-question"));
    r.act(QStringLiteral("关闭对话框"), []() { closeModalBox(); });

    r.act(QStringLiteral("带详情的错误框"), []() {
        // Unlike the SimpleDialog calls above, this box is built with ModalBox::showMessage and a
        // critical icon.
        ModalBox::showMessage(host(), QMessageBox::Critical, QStringLiteral("启动失败"),
                              QStringLiteral("无法启动程序：velquora_print.exe"),
                              QString(), QStringLiteral("进程退出代码 2\n找不到所需的 DLL 文件"));
    });
    r.wait(QStringLiteral("错误框"), []() { return modalBox() != nullptr; });
    r.shot(QStringLiteral("box-critical"));
    r.act(QStringLiteral("关闭错误框"), []() { closeModalBox(); });

    // The long boxes of long runs: each fits the screen, and its details
    // hold every item.
    const QList<QPair<QString, BoxText (*)()>> longBoxes{{QStringLiteral("box-long-summary"), &longSummary},
                                                          {QStringLiteral("box-long-stop"), &longStop},
                                                          {QStringLiteral("box-long-question"), &longQuestion},
                                                          {QStringLiteral("box-huge-list"), &hugeList},
                                                          {QStringLiteral("box-long-refusal"), &longRefusal},
                                                          {QStringLiteral("box-refused-originals"), &refusedOriginals}};
    for (const auto &longBox : longBoxes) {
        // The function pointer is copied into the lambda, because the loop reference is gone by
        // the time the runner calls the lambda.
        const auto make = longBox.second;
        r.act(QStringLiteral("长框"), [make]() {
            ModalBox::showMessage(host(), QMessageBox::Information, QStringLiteral("温馨提示"), make());
        });
        r.wait(QStringLiteral("长框"), []() { return modalBox() != nullptr; });
        r.shot(longBox.first);
        r.act(QStringLiteral("详细信息"), []() { openDetails(); });
        // The "-details" shot repeats the same name with a suffix, so each long box gives a pair
        // of shots: closed and with its details open.
        r.shot(longBox.first + QStringLiteral("-details"), 300);
        r.act(QStringLiteral("关闭长框"), []() { closeModalBox(); });
        // Waiting for the box to close before the next round stops the next wait from passing on
        // the box that is still open.
        r.wait(QStringLiteral("长框已关闭"), []() { return !modalBox(); });
    }

    r.act(QStringLiteral("右键菜单"), []() {
        ContextMenu *menu = ContextMenu::create(host());
        menu->addItem(QStringLiteral("打开文件夹"), []() {});
        menu->addItem(QStringLiteral("复制订单号"), []() {});
        menu->addItem(QStringLiteral("重新上传"), []() {}, QString(), false);
        menu->addSeparator();
        menu->addItem(QStringLiteral("删除照片"), []() {}, QString(), true, true);
        // mapToGlobal turns the host's centre into screen coordinates, which is where popup places
        // the menu.
        menu->popup(host()->mapToGlobal(host()->rect().center()));
    });
    r.wait(QStringLiteral("菜单"), []() { return topLevel("ContextMenu") != nullptr; });
    r.shot(QStringLiteral("context-menu"), 400);
    r.act(QStringLiteral("关上菜单"), []() {
        // The menu is closed only if it is found; no wait follows because this is the scene's last
        // step.
        if (auto *menu = qobject_cast<ContextMenu *>(topLevel("ContextMenu")))
            menu->close();
    });
}
