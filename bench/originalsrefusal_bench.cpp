// The originals view deleting N photos whose delete the service refuses: the
// longest GUI stall from the press of 删除 to the box that lists what the
// service still holds, and how long until that box shows.
//
//   originalsrefusal_bench [N ...]   default 5000 20000 40000
//
// N originals of a few bytes are written to a folder of /tmp and listed by
// the in-process fake order service (plain HTTP on loopback); the view
// shows them, all are selected and deleted, and the service answers the
// delete with code 0 ("无权删除"). A 5 ms timer on the GUI thread measures
// every gap of its event loop from the press until the box is on screen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextStream>

#include "base/basereq.h"
#include "base/globals.h"
#include "base/heaptuning.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "bench/guistall.h"
#include "importfiles/originalview.h"
#include "public/elementbutton.h"
#include "public/simpledialog.h"
#include "public/thumbnailtableview.h"
#include "tests/fakeservice/fakeorderservice.h"

namespace {

QTextStream out(stdout);

const QString kDelete = QStringLiteral("&m=order&a=delete_pics");

SimpleDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<SimpleDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void once(FakeOrderService &fake, int count)
{
    QTemporaryDir dir;
    QJsonArray originals;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("jpeg") != 4) {
            out << QStringLiteral("写文件失败: ") << path << "\n";
            return;
        }
        originals.append(QJsonObject{{QStringLiteral("id"), QString::number(i + 1)},
                                     {QStringLiteral("img_name"), name},
                                     {QStringLiteral("localpath"), path},
                                     {QStringLiteral("isdownload"), QStringLiteral("0")}});
    }
    fake.loadModel(FakeModel::testData());
    FakeModel &model = fake.modelStore();
    const int index = model.orderIndex(QStringLiteral("301"));
    QJsonObject order = model.list(QStringLiteral("orders")).at(index).toObject();
    order.insert(QStringLiteral("images_yuanpian"), originals);
    order.insert(QStringLiteral("images_yuanshidang"), QJsonArray());
    model.replaceAt(QStringLiteral("orders"), index, order);
    fake.setFault(kDelete, FakeOrderService::Fault::CodeZeroMessage, QStringLiteral("无权删除"));

    auto *view = new OriginalView;
    view->initUi();
    view->resize(1000, 700);
    view->show();
    view->setOrder({{QStringLiteral("order_photo_id"), QStringLiteral("301")},
                    {QStringLiteral("importPath"), dir.path()},
                    {QStringLiteral("shopid"), QStringLiteral("11")},
                    {QStringLiteral("orderpayforkey"), QStringLiteral("A1")},
                    {QStringLiteral("servicetimes"), QStringLiteral("1")},
                    {QStringLiteral("delyp"), QStringLiteral("1")}});
    if (!GuiStall::waitFor([view, count]() { return view->grid()->photoCount() == count && view->isIdle(); }, 120000)) {
        out << count << QStringLiteral(" | 原片没有列出\n");
        delete view;
        return;
    }
    GuiStall::Meter meter;
    QElapsedTimer clock;
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    meter.start();
    clock.start();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    const bool shown = GuiStall::runUntil([]() { return shownDialog() != nullptr; }, 600000);
    const qint64 toBox = clock.elapsed();
    const qint64 longest = meter.longest;
    int listed = 0;
    if (SimpleDialog *dialog = shownDialog()) {
        if (auto *browser = dialog->findChild<QTextBrowser *>())
            listed = browser->toPlainText().count(QStringLiteral("IMG_"));
        delete dialog;
    }
    out << count << " | " << (shown ? QString::number(toBox) : QStringLiteral("没有出现")) << " | " << longest << " | "
        << listed << "\n";
    out.flush();
    delete view;
    fake.clearFaults();
}

} // namespace

int main(int argc, char **argv)
{
    HeapTuning::apply();
    QApplication app(argc, argv);
    out.setCodec("UTF-8");
    FakeOrderService fake;
    if (!fake.start())
        return 1;
    g_indexUrl = fake.indexUrl();
    BaseReq::setTransferTimeout(60000);
    // The view's own boxes are answered at once.
    ModalBox::setHook([](QDialog *) { return 0; });
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {5000, 20000, 40000};
    out << QStringLiteral("照片数 | 按删除到提示框 ms | 最长卡顿 ms | 提示框列出的照片\n");
    for (int count : counts)
        once(fake, count);
    return 0;
}
