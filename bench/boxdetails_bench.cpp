// A long box: how long the GUI thread stalls from the call that opens a box
// with a huge list to the box's first painted frame, and while its details
// open, fill and scroll to their end.
//
//   boxdetails_bench                       every case below
//   boxdetails_bench CASE N [CASE N ...]   the cases named
//
// Cases (each made by the program's own builder of that box):
//   items    N items of 40 characters (ModalBox::showMessage)
//   folders  batch delete's question before it empties N folders of 200
//            characters outside the branch's folder (askYesNo)
//   summary  "全部导完" of N / 101 orders with 100 unreported files each:
//            N items with the orders' lines (showMessage)
//
// The box runs for real (its own event loop, no hook's answer). A 5 ms
// timer on the GUI thread measures every gap between turns of the event
// loop (GuiStall::Meter); the meter starts just before the call. It prints,
// in milliseconds: the time from the call to the box's first paint event,
// the longest stall from the call until 200 ms after that paint, the
// longest stall from the click on the details button until they hold their
// last line and 300 ms after, the time until they hold it, and the longest
// stall while they scroll to their end (half a second). Each figure is the
// median of three runs.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include "base/boxtext.h"
#include "base/heaptuning.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "batchdelete/jobs/batchdeleterun.h"
#include "bench/guistall.h"
#include "transferphotos/jobs/tfrunsummary.h"

namespace {

QTextStream out(stdout);

QString repeated(const QString &piece, int chars)
{
    QString text;
    while (text.size() < chars)
        text += piece;
    return text.left(chars);
}

struct Box
{
    QString title;
    BoxText text;
    bool question = false;
};

Box items(int count)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("IMG_%1.jpg：").arg(i, 6, 10, QLatin1Char('0')) + repeated(QStringLiteral("服务器无响应，"), 25);
    BoxText text(QStringLiteral("以下 %1 个文件未能上报：").arg(count));
    text.list(list, QStringLiteral("文件")).line(QStringLiteral("请稍后重新导入这些文件。"));
    return {QStringLiteral("温馨提示"), text, false};
}

Box folders(int count)
{
    QList<BatchDeleteOrderInfo> orders;
    orders.reserve(count);
    for (int i = 0; i < count; ++i) {
        BatchDeleteOrderInfo order;
        order.orderpayforkey = QStringLiteral("BD2024%1").arg(i, 6, 10, QLatin1Char('0'));
        order.servicetimes = QStringLiteral("1");
        order.row = i;
        order.publicNetpath = QStringLiteral("//studio-nas/share");
        order.netpath = QStringLiteral("//other-nas/%1/").arg(i) + repeated(QStringLiteral("婚纱摄影/外景/"), 200);
        orders << order;
    }
    return {QStringLiteral("批量删除"), BatchDeleteRun::outsideQuestion(orders), true};
}

Box summary(int count)
{
    const int orders = qMax(1, count / 101);
    QList<TfRunSummary::Order> ran;
    for (int i = 0; i < orders; ++i) {
        TfRunSummary::Order order;
        order.label = QStringLiteral("A2024%1-1").arg(i, 5, 10, QLatin1Char('0'));
        order.tally = {100, 0, 100};
        for (int k = 0; k < 100; ++k)
            order.unreported << QStringLiteral("IMG_%1.jpg：服务器无响应").arg(k, 4, 10, QLatin1Char('0'));
        ran << order;
    }
    return {QStringLiteral("全部导完"), TfRunSummary::make(ran), false};
}

struct Figures
{
    qint64 toPaint = -1;
    qint64 show = 0;
    qint64 open = 0;
    qint64 filled = -1;
    qint64 scroll = 0;
};

// The widget that shows a box's details: the one visible text view.
QAbstractScrollArea *detailsView(QMessageBox *box)
{
    for (auto *view : box->findChildren<QAbstractScrollArea *>()) {
        if (view->isVisible() && (qobject_cast<QPlainTextEdit *>(view) || qobject_cast<QTextEdit *>(view)))
            return view;
    }
    return nullptr;
}

QString lastLineOf(QAbstractScrollArea *view)
{
    QTextDocument *document = nullptr;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(view))
        document = plain->document();
    else if (auto *rich = qobject_cast<QTextEdit *>(view))
        document = rich->document();
    return document ? document->lastBlock().text() : QString();
}

// Runs the event loop for ms, the meter ticking; the longest stall.
qint64 stallOver(GuiStall::Meter &meter, int ms)
{
    GuiStall::runUntil([]() { return false; }, ms);
    return meter.longest;
}

// Drives the box once it has painted: its details opened until they hold
// lastLine, scrolled to their end, then the box answered.
void drive(QMessageBox *box, GuiStall::Meter &meter, const QString &lastLine, Figures &figures)
{
    figures.show = stallOver(meter, 200);
    QAbstractButton *more = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole)
            more = button;
    }
    if (more) {
        meter.start();
        QElapsedTimer clock;
        clock.start();
        more->click();
        const bool full = GuiStall::runUntil(
            [box, &lastLine]() {
                QAbstractScrollArea *view = detailsView(box);
                return view && lastLineOf(view) == lastLine;
            },
            60000);
        figures.filled = full ? clock.elapsed() : -1;
        figures.open = stallOver(meter, 300);
    }
    if (QAbstractScrollArea *view = detailsView(box)) {
        meter.start();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        figures.scroll = stallOver(meter, 500);
    }
    box->done(box->standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok);
}

// Notes the first paint event of a message box's window.
class PaintWatch : public QObject
{
public:
    std::function<void(QMessageBox *)> onFirstPaint;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && onFirstPaint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (auto *box = widget ? qobject_cast<QMessageBox *>(widget->window()) : nullptr) {
                const auto call = std::move(onFirstPaint);
                onFirstPaint = nullptr;
                call(box);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

Figures once(const QString &kind, int count)
{
    const Box made = kind == QLatin1String("folders") ? folders(count)
                     : kind == QLatin1String("summary") ? summary(count)
                                                         : items(count);
    const QStringList whole = made.text.whole().split(QLatin1Char('\n'));
    const QString lastLine = whole.isEmpty() ? QString() : whole.last();
    Figures figures;
    GuiStall::Meter meter;
    QElapsedTimer clock;
    PaintWatch watch;
    watch.onFirstPaint = [&](QMessageBox *box) {
        figures.toPaint = clock.elapsed();
        QPointer<QMessageBox> guard(box);
        QTimer::singleShot(0, box, [&, guard]() {
            if (guard)
                drive(guard, meter, lastLine, figures);
        });
    };
    qApp->installEventFilter(&watch);
    meter.start();
    clock.start();
    if (made.question)
        ModalBox::askYesNo(nullptr, made.title, made.text);
    else
        ModalBox::showMessage(nullptr, QMessageBox::Information, made.title, made.text);
    qApp->removeEventFilter(&watch);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    HeapTuning::apply();
    QApplication app(argc, argv);
    out.setCodec("UTF-8");
    K::instance()->loadFont();
    QList<QPair<QString, int>> runs;
    for (int i = 1; i + 1 < argc; i += 2)
        runs.append({QString::fromLocal8Bit(argv[i]), QString::fromLocal8Bit(argv[i + 1]).toInt()});
    if (runs.isEmpty()) {
        runs = {{QStringLiteral("items"), 10000},
                {QStringLiteral("items"), 100000},
                {QStringLiteral("folders"), 40000},
                {QStringLiteral("folders"), 45000},
                {QStringLiteral("summary"), 101000}};
    }
    out << QStringLiteral("框 | 条目数 | 到首次绘制 ms | 到绘制后最长卡顿 ms | 展开详细信息最长卡顿 ms | 详细信息填满 ms | 滚到末尾最长卡顿 ms\n");
    for (const auto &run : qAsConst(runs)) {
        QVector<qint64> toPaint;
        QVector<qint64> show;
        QVector<qint64> open;
        QVector<qint64> filled;
        QVector<qint64> scroll;
        for (int i = 0; i < 3; ++i) {
            const Figures figures = once(run.first, run.second);
            toPaint << figures.toPaint;
            show << figures.show;
            open << figures.open;
            filled << figures.filled;
            scroll << figures.scroll;
        }
        out << run.first << " | " << run.second << " | " << GuiStall::median(toPaint) << " | " << GuiStall::median(show)
            << " | " << GuiStall::median(open) << " | " << GuiStall::median(filled) << " | " << GuiStall::median(scroll)
            << "\n";
        out.flush();
    }
    return 0;
}
