// The photo-transfer window: idle, searched, a row picked, importing,
// finished, and its boxes, toast, calendar and drop-down list; closed
// mid-run and run again; opened by an account without a branch; a search
// that cannot reach the service.

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>

#include "base/globals.h"
#include "base/orderservice.h"
#include "base/ordersearch.h"
#include "tests/screenshots/scenes.h"
#include "tests/screenshots/shotrunner.h"
#include "tests/support/jpegfixture.h"
#include "transferphotos/tfhome.h"
#include "transferphotos/tfhomeorders.h"
#include "transferphotos/tfhomeorders_orderlistwidget.h"
#include "transferphotos/tfhomeorders_photodisplaywidget.h"
#include "transferphotos/tfhomephotos.h"

using namespace Screens;
using namespace SceneSteps;

namespace {

// Returns null when the tool is not open, so the helpers below depend on the scene having opened
// it.
tfhome *window()
{
    return qobject_cast<tfhome *>(topLevel("tfhome"));
}

tfhomeorders_OrderListWidget *table()
{
    tfhome *w = window();
    // Walks from the window through the orders panel to its order list. A missing window gives
    // null.
    return w ? w->ordersPanel()->orderListWidget() : nullptr;
}

// Compares the window title, not the text, for boxes whose title is fixed but whose body varies,
// such as "成功" and "全部导完".
bool boxTitled(const QString &title)
{
    QWidget *box = modalBox();
    return box && box->windowTitle() == title;
}

// Camera-sized photos, enough that an import lasts a few seconds and its
// progress can be seen.
QStringList cameraPhotos()
{
    // Writes 24 JPEGs of 3000×2000, named DSC_4001 to DSC_4024, in a folder under the home
    // directory. Files already there are reused, so only the first run pays for writing them.
    const QString folder = QDir::homePath() + QStringLiteral("/velquora_demo/截图样片");
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 1; i <= 24; ++i) {
        const QString path = folder + QStringLiteral("/DSC_%1.jpg").arg(4000 + i, 4, 10, QLatin1Char('0'));
        if (!QFile::exists(path))
            JpegFixture::writeUprightQuadrants(path, 3000, 2000, i % 8 + 1);
        paths << path;
    }
    return paths;
}

void pickCameraPhotos(int row)
{
    const QStringList photos = cameraPhotos();
    // Replaces the file picker with one that returns the 24 paths without opening a dialog. The
    // replacement stays set for later picks too.
    tfhomeorders_OrderListWidget::setFilePicker([photos](QWidget *, const QString &, const QString &) { return photos; });
    // The select button sits in the cell widget of column 6. If that cell has no widget, nothing
    // is clicked.
    QWidget *cell = table()->tableWidget()->cellWidget(row, 6);
    if (cell)
        click(cell->findChild<QPushButton *>(QStringLiteral("selectPhotosButton")));
}

void answerYes()
{
    // Clicks Yes only when the box is a QMessageBox that has a Yes button; otherwise the step has
    // no effect.
    if (auto *box = qobject_cast<QMessageBox *>(modalBox())) {
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            yes->click();
    }
}

void searchOrders(ShotRunner &r)
{
    r.act(QStringLiteral("搜索"), []() { click(window()->findChild<QPushButton *>(QStringLiteral("searchButton"))); });
    // At least two orders are required, because startSecondOrder works on row 1.
    r.wait(QStringLiteral("订单列表"), []() { return table() && table()->orderCount() > 1; });
}

// Picks the camera photos for the second order and starts.
void startSecondOrder(ShotRunner &r)
{
    r.act(QStringLiteral("为第二单选照片"), []() { pickCameraPhotos(1); });
    // Picking ends with a box titled "成功", which must be closed before "全部开始" can be clicked.
    r.wait(QStringLiteral("已选择的提示框"), []() { return boxTitled(QStringLiteral("成功")); });
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
    r.act(QStringLiteral("全部开始"), []() { click(table()->findChild<QPushButton *>(QStringLiteral("startAllButton"))); });
}

// Closed mid-run: the question, then 是; the next run of the order says
// what it does over.
void addResumeScene(ShotRunner &r)
{
    r.scene(QStringLiteral("transfer-resume"));
    loginToChooser(r);
    openTool(r, QStringLiteral("导片工具"), "tfhome");
    searchOrders(r);
    startSecondOrder(r);
    r.wait(QStringLiteral("导片进度"), []() {
        const QString progress = table()->cellText(1, tfhomeorders_OrderListWidget::Column::Selected);
        // The text must hold a percent sign and must not start with "0%", so the run has truly
        // begun before the window is closed.
        return progress.contains(QLatin1Char('%')) && !progress.startsWith(QLatin1String("0%"));
    }, 60000);
    r.act(QStringLiteral("导片中关闭窗口"), []() { window()->close(); });
    r.wait(QStringLiteral("关闭前的询问"), []() { return modalText().contains(QStringLiteral("确定要关闭吗")); });
    r.shot(QStringLiteral("box-close-mid-run"));
    r.act(QStringLiteral("是"), []() { answerYes(); });
    // Answering Yes to the close question is what lets the window close while the import is still
    // running.
    r.wait(QStringLiteral("窗口关闭"), []() { return !window(); }, 60000);

    // Only the tool window was closed and the chooser is still open, so the tool opens again
    // without another login.
    openTool(r, QStringLiteral("导片工具"), "tfhome");
    searchOrders(r);
    // The order cut short says so on its row.
    r.wait(QStringLiteral("中断的订单"), []() { return table()->orderAt(1).runState == OrderRunState::Interrupted; });
    r.shot(QStringLiteral("reopened-interrupted"), 300);
    startSecondOrder(r);
    r.wait(QStringLiteral("重新导入的提示"), []() { return topLevel("ToastWidget") != nullptr; }, 60000);
    r.shot(QStringLiteral("toast-resumed"), 300);
    r.wait(QStringLiteral("全部导完"), []() { return boxTitled(QStringLiteral("全部导完")); }, 120000);
    r.shot(QStringLiteral("box-all-done-resumed"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
}

// An account without a branch opens the tool.
void addNoShopScene(ShotRunner &r)
{
    r.scene(QStringLiteral("transfer-noshop"));
    loginToChooser(r, QStringLiteral("noshop"));
    openTool(r, QStringLiteral("导片工具"), "tfhome");
    // The expected text comes from OrderService::noShopText(), the same function the program uses,
    // so the check follows any change to that wording.
    r.wait(QStringLiteral("没有门店的提示框"), []() { return modalText() == OrderService::noShopText(); });
    r.shot(QStringLiteral("box-no-shop"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
}

// A search while the service cannot be reached: the box says so.
void addSearchFailedScene(ShotRunner &r)
{
    r.scene(QStringLiteral("transfer-search-failed"));
    loginToChooser(r);
    openTool(r, QStringLiteral("导片工具"), "tfhome");
    r.act(QStringLiteral("服务断开时搜索"), []() {
        // The current service address is saved so it can be put back once the click has sent the
        // request.
        const QString served = g_indexUrl;
        // A port that was free a moment ago: nothing listens there. The
        // request takes the address when it is sent, so the address is
        // put back at once and the next scenes find the service.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        g_indexUrl = QStringLiteral("http://127.0.0.1:%1/index.php?").arg(probe.serverPort());
        probe.close();
        click(window()->findChild<QPushButton *>(QStringLiteral("searchButton")));
        g_indexUrl = served;
    });
    // The expected text is built once from the same failureText call the search uses, with the
    // NetworkFailed kind and an empty detail, and is captured by value.
    const QString failed =
        OrderSearch::failureText({OrderSearch::FailureKind::NetworkFailed, QString()});
    r.wait(QStringLiteral("搜索失败的提示框"), [failed]() { return modalText() == failed; });
    r.shot(QStringLiteral("box-search-failed"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
}

} // namespace

// The main transfer scene comes first, with three more scenes added after it. Steps depend on
// their order: the search must come before any row is used, and the photos must be picked before
// the start.
void addTransferScenes(ShotRunner &r)
{
    toolScene(r, QStringLiteral("transfer"), QStringLiteral("导片工具"), "tfhome");

    r.act(QStringLiteral("打开分店列表"), []() {
        if (auto *combo = window()->findChild<QComboBox *>(QStringLiteral("m_branchCombo")))
            combo->showPopup();
    });
    r.shot(QStringLiteral("branch-list"), 500);
    r.act(QStringLiteral("关上分店列表"), []() {
        if (auto *combo = window()->findChild<QComboBox *>(QStringLiteral("m_branchCombo")))
            combo->hidePopup();
    });

    r.act(QStringLiteral("打开选片日期的日历"), []() {
        // Clicks every visible date edit; the calendar is then expected as a top-level
        // QCalendarWidget.
        for (QDateEdit *edit : window()->findChildren<QDateEdit *>()) {
            if (edit->isVisible())
                click(edit);
        }
    });
    r.wait(QStringLiteral("日历"), []() { return topLevel("QCalendarWidget") != nullptr; });
    r.shot(QStringLiteral("calendar"), 500);
    r.act(QStringLiteral("关上日历"), []() {
        if (QWidget *calendar = topLevel("QCalendarWidget"))
            calendar->close();
    });

    r.act(QStringLiteral("搜索"), []() { click(window()->findChild<QPushButton *>(QStringLiteral("searchButton"))); });
    // One order is enough here, unlike searchOrders, which needs two.
    r.wait(QStringLiteral("订单列表"), []() { return table() && table()->orderCount() > 0; });
    r.shot(QStringLiteral("searched"));

    r.act(QStringLiteral("选中第一行"), []() { table()->tableWidget()->selectRow(0); });
    r.shot(QStringLiteral("row-selected"));

    r.act(QStringLiteral("点订单号"), []() {
        QTableWidget *t = table()->tableWidget();
        const QRect cell = t->visualRect(t->model()->index(0, 0));
        // Item views take mouse events on their viewport, so the click goes there, at the centre
        // of row 0, column 0.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    });
    r.wait(QStringLiteral("提示"), []() { return topLevel("ToastWidget") != nullptr; });
    r.shot(QStringLiteral("toast-copied"), 300);

    r.act(QStringLiteral("为第一单选照片"), []() { pickCameraPhotos(0); });
    r.wait(QStringLiteral("已选择的提示框"), []() { return boxTitled(QStringLiteral("成功")); });
    r.shot(QStringLiteral("box-picked"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
    // Waits until the photos panel lists all 24 pictures and has stopped filling, so the shot does
    // not catch a half-filled list.
    r.wait(QStringLiteral("已选列表的卡片"), []() { return window()->photosPanel()->itemCount() == 24 && !window()->photosPanel()->isFilling(); }, 60000);
    r.shot(QStringLiteral("picked"));

    r.act(QStringLiteral("全部开始"), []() { click(table()->findChild<QPushButton *>(QStringLiteral("startAllButton"))); });
    r.wait(QStringLiteral("导片进度"), []() {
        const QString progress = table()->cellText(0, tfhomeorders_OrderListWidget::Column::Selected);
        return progress.contains(QLatin1Char('%')) && !progress.startsWith(QLatin1String("0%"));
    }, 60000);
    r.shot(QStringLiteral("importing"), 0);
    r.wait(QStringLiteral("全部导完"), []() { return boxTitled(QStringLiteral("全部导完")); }, 120000);
    r.shot(QStringLiteral("box-all-done"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });
    r.wait(QStringLiteral("已导入的照片"), []() {
        tfhomeorders_PhotoDisplayWidget *grid = window()->ordersPanel()->photoDisplayWidget();
        // The "finished" shot waits until the grid holds at least 24 items and the first photo has
        // loaded.
        return grid->itemCount() >= 24 && grid->isPhotoLoaded(0);
    }, 60000);
    r.shot(QStringLiteral("finished"), 1500);

    r.act(QStringLiteral("选中两张已导入的照片"), []() {
        tfhomeorders_PhotoDisplayWidget *grid = window()->ordersPanel()->photoDisplayWidget();
        // Selects the first two photos directly, without clicks, so the delete button has
        // something to act on.
        grid->setPhotoSelected(0, true);
        grid->setPhotoSelected(1, true);
    });
    r.shot(QStringLiteral("imported-selected"), 300);
    r.act(QStringLiteral("删除选中"), []() {
        click(window()->ordersPanel()->photoDisplayWidget()->findChild<QPushButton *>(QStringLiteral("deleteButton")));
    });
    r.wait(QStringLiteral("删除确认框"), []() { return modalBox() != nullptr; });
    r.shot(QStringLiteral("box-delete-confirm"));
    // Closing the confirmation without answering leaves the imported photos in place.
    r.act(QStringLiteral("不删除"), []() { closeModalBox(); });

    r.act(QStringLiteral("搜索没有的订单"), []() {
        auto *type = window()->findChild<QComboBox *>(QStringLiteral("m_searchTypeCombo"));
        // The search type is reset to index 0 before typing the keyword, so this search does not
        // depend on earlier choices.
        type->setCurrentIndex(0);
        typeInto(window()->findChild<QLineEdit *>(QStringLiteral("m_keywordEdit")), QStringLiteral("没有这个订单"));
        click(window()->findChild<QPushButton *>(QStringLiteral("searchButton")));
    });
    r.wait(QStringLiteral("未检索到订单的提示框"), []() { return modalText() == QStringLiteral("未检索到订单"); });
    r.shot(QStringLiteral("box-no-orders"));
    r.act(QStringLiteral("关闭提示框"), []() { closeModalBox(); });

    // The three scenes below run after the main scene, each starting again from loginToChooser.
    addResumeScene(r);
    addNoShopScene(r);
    addSearchFailedScene(r);
}
