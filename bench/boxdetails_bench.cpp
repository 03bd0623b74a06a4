// A long box's details: how long the GUI thread stalls while a box whose
// details hold N items of 200 characters is made, shown, its details
// opened and scrolled to their end.
//
//   boxdetails_bench [N ...]   default 1000 10000 40000
//
// Each box is made as the program makes a long box (BoxText, ModalBox) and
// shown for real, without a hook's answer; a 5 ms timer on the GUI thread
// measures every gap between turns of the event loop (GuiStall::Meter). It
// prints, in milliseconds: the time to make the box's text and details,
// the longest stall from the call to the box on screen, the longest stall
// while its details open and are laid out (three seconds), and the longest
// stall while they scroll to their end (one second). Each figure is the
// median of three runs.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>

#include "base/boxtext.h"
#include "base/heaptuning.h"
#include "base/k.h"
#include "base/modalbox.h"
#include "bench/guistall.h"

namespace {

QTextStream out(stdout);

QStringList paths(int count)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString item = QStringLiteral("订单 BD2024%1-1：//studio-nas/share/").arg(i, 5, 10, QLatin1Char('0'));
        while (item.size() < 200)
            item += QStringLiteral("婚纱摄影/外景/");
        list << item.left(200);
    }
    return list;
}

struct Figures
{
    qint64 make = 0;
    qint64 show = 0;
    qint64 open = 0;
    qint64 scroll = 0;
};

// Runs the event loop for ms, the meter ticking; the longest stall.
qint64 stallOver(GuiStall::Meter &meter, int ms)
{
    meter.start();
    GuiStall::runUntil([]() { return false; }, ms);
    return meter.longest;
}

Figures once(int count)
{
    Figures figures;
    GuiStall::Meter meter;
    const QStringList items = paths(count);
    QElapsedTimer clock;
    clock.start();
    BoxText text(QStringLiteral("以下 %1 个订单的目录不在分店的公共目录内：").arg(count));
    text.gap()
        .list(items, QStringLiteral("目录"))
        .gap()
        .line(QStringLiteral("这些目录由服务器设置，也可能确实放在别处。删除会清空这些目录中的文件。"))
        .line(QStringLiteral("选“是”一并删除；选“否”则这些订单不删除，其余订单照常删除。"));
    const QString shown = text.text();
    const QString details = text.details();
    figures.make = clock.elapsed();
    if (details.size() < count * 200)
        out << QStringLiteral("  详细信息不全: ") << details.size() << QStringLiteral(" 字\n");

    ModalBox::setHook([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        meter.start();
        box->show();
        GuiStall::runUntil([box]() { return box->isVisible(); }, 10000);
        figures.show = qMax(meter.longest, stallOver(meter, 500));
        QAbstractButton *more = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                more = button;
        }
        if (more) {
            meter.start();
            more->click();
            figures.open = qMax(meter.longest, stallOver(meter, 3000));
        }
        if (auto *edit = box->findChild<QTextEdit *>()) {
            meter.start();
            edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
            figures.scroll = qMax(meter.longest, stallOver(meter, 1000));
        }
        box->hide();
        return int(QMessageBox::No);
    });
    ModalBox::askYesNo(nullptr, QStringLiteral("批量删除"), text);
    ModalBox::setHook(nullptr);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    HeapTuning::apply();
    QApplication app(argc, argv);
    out.setCodec("UTF-8");
    K::instance()->loadFont();
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {1000, 10000, 40000};
    out << QStringLiteral("条目数 | 生成文字 ms | 显示时最长卡顿 ms | 展开详细信息最长卡顿 ms | 滚到末尾最长卡顿 ms\n");
    for (int count : counts) {
        QVector<qint64> make;
        QVector<qint64> show;
        QVector<qint64> open;
        QVector<qint64> scroll;
        for (int run = 0; run < 3; ++run) {
            const Figures figures = once(count);
            make << figures.make;
            show << figures.show;
            open << figures.open;
            scroll << figures.scroll;
        }
        out << count << " | " << GuiStall::median(make) << " | " << GuiStall::median(show) << " | " << GuiStall::median(open) << " | "
            << GuiStall::median(scroll) << "\n";
        out.flush();
    }
    return 0;
}
