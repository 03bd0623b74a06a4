// The originals view deleting N photos whose delete the service refuses: the
// longest GUI stall from the press of 删除 to the first painted frame of
// the notice that lists what the service still holds, how long until that
// frame, and the longest stall while the notice's whole list is brought
// into view.
//
//   originalsrefusal_bench [N ...]   default 5000 20000 40000
//
// N originals of a few bytes are written to a folder of /tmp and listed by
// the in-process fake order service (plain HTTP on loopback); the view
// shows them, all are selected and deleted, and the service answers the
// delete with code 0 ("无权删除"). A 5 ms timer on the GUI thread measures
// every gap of its event loop from the press until 200 ms after the
// notice's first paint event (the list the view asks for again comes in
// meanwhile, and is laid out then); then, where the notice keeps its list in its
// details, from the click on the details button until they hold the last
// name. The notice runs for real; other boxes are answered at once.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextStream>
#include <QTimer>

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

// The notice: the program's own dialog, or a message box titled as it.
QWidget *noticeOf(QObject *watched)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *window = widget ? widget->window() : nullptr;
    if (qobject_cast<SimpleDialog *>(window))
        return window;
    auto *box = qobject_cast<QMessageBox *>(window);
    return box && box->windowTitle() == QStringLiteral("温馨提示") ? box : nullptr;
}

// Notes the first paint event of the notice.
class PaintWatch : public QObject
{
public:
    std::function<void(QWidget *)> onFirstPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onFirstPaint) {
            if (QWidget *notice = noticeOf(watched)) {
                const auto call = std::move(onFirstPaint);
                onFirstPaint = nullptr;
                call(notice);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QString documentText(QWidget *notice)
{
    for (auto *plain : notice->findChildren<QPlainTextEdit *>()) {
        if (plain->isVisible())
            return plain->toPlainText();
    }
    if (auto *browser = notice->findChild<QTextBrowser *>())
        return browser->toPlainText();
    return QString();
}

struct Figures
{
    qint64 toPaint = -1;
    // The longest stall the meter had read when the notice painted.
    qint64 beforePaint = 0;
    qint64 longest = 0;
    qint64 open = 0;
    int listed = 0;
};

// Once the notice has painted: the stall until then, and for a box, its
// details opened until they hold the last name.
void drive(QWidget *notice, GuiStall::Meter &meter, int count, Figures &figures)
{
    GuiStall::runUntil([]() { return false; }, 200);
    figures.longest = meter.longest;
    const QString last = QStringLiteral("IMG_%1.jpg").arg(count - 1, 6, 10, QLatin1Char('0'));
    if (auto *box = qobject_cast<QMessageBox *>(notice)) {
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                meter.start();
                button->click();
                GuiStall::runUntil([notice, &last]() { return documentText(notice).endsWith(last); }, 60000);
                GuiStall::runUntil([]() { return false; }, 300);
                figures.open = meter.longest;
            }
        }
    }
    figures.listed = documentText(notice).count(QStringLiteral("IMG_"));
    if (auto *box = qobject_cast<QMessageBox *>(notice))
        box->done(QMessageBox::Ok);
    else
        notice->close();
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
    Figures figures;
    bool done = false;
    PaintWatch watch;
    watch.onFirstPaint = [&](QWidget *notice) {
        figures.toPaint = clock.elapsed();
        figures.beforePaint = meter.longest;
        QPointer<QWidget> guard(notice);
        QTimer::singleShot(0, notice, [&, guard]() {
            if (guard)
                drive(guard, meter, count, figures);
            done = true;
        });
    };
    qApp->installEventFilter(&watch);
    view->findChild<ElementButton *>(QStringLiteral("selectAllButton"))->click();
    meter.start();
    clock.start();
    view->findChild<ElementButton *>(QStringLiteral("deleteButton"))->click();
    GuiStall::runUntil([&done]() { return done; }, 600000);
    qApp->removeEventFilter(&watch);
    out << count << " | " << (figures.toPaint >= 0 ? QString::number(figures.toPaint) : QStringLiteral("没有出现")) << " | "
        << figures.beforePaint << " | " << figures.longest << " | " << figures.open << " | " << figures.listed << "\n";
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
    // The view's own boxes are answered at once; the notice runs for real.
    ModalBox::setHook([](QDialog *dialog) { return noticeOf(dialog) ? dialog->exec() : 0; });
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {5000, 20000, 40000};
    out << QStringLiteral("照片数 | 按删除到提示首次绘制 ms | 绘制时已读到的最长卡顿 ms | 到绘制后 200 ms 的最长卡顿 ms | 展开详细信息最长卡顿 ms | 提示中可见的照片\n");
    for (int count : counts)
        once(fake, count);
    return 0;
}
