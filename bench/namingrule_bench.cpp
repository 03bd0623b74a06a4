// Design-split naming rule: how long the options panel holds the GUI thread
// while it loads a shop's product-folder naming rule of N fields, as the
// window opens and when the shop is switched to it while the window shows.
//
//   namingrule_bench [N ...]   default 9 100 2000
//
// For each N the rule is a JSON text of N fields (the nine keys in turn,
// every separator of the menu in turn), the form the service stores. It
// prints the text's size and, in milliseconds, the time to build and show
// the panel with that shop first, and the time of the switch to that shop
// from one with a one-field rule (the call and the events it leaves, without
// the 150 ms slide of the chips), and the time the editor alone, shown,
// takes to load the rule (what the panel would take if it loaded it), up
// to 5,000 fields: Qt paints a widget's children recursively, one level per
// child, and a hundred thousand chips overflow the stack.
// Each figure is the median of three runs.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTextStream>

#include "base/globals.h"
#include "base/heaptuning.h"
#include "base/modalbox.h"
#include "designsplit/fjrightpanel.h"
#include "bench/guistall.h"
#include "designsplit/foldernamingrule.h"

namespace {

QTextStream out(stdout);

constexpr int kEditorFields = 5000;

QString ruleText(int fields)
{
    const QList<QMap<QString, QString>> available = FolderNamingRule::availableFields(QStringLiteral("产品文件夹"));
    const QStringList separators{QStringLiteral(" "), QStringLiteral(","), QStringLiteral("."),
                                 QStringLiteral("《"), QStringLiteral("》"), QStringLiteral("_"),
                                 QStringLiteral("-"), QStringLiteral("="), QStringLiteral("#")};
    QJsonArray rule;
    for (int i = 0; i < fields; ++i) {
        const QMap<QString, QString> &field = available.at(i % available.size());
        QJsonObject object{{QStringLiteral("name"), field.value(QStringLiteral("name"))},
                           {QStringLiteral("key"), field.value(QStringLiteral("key"))}};
        if (i + 1 < fields)
            object.insert(QStringLiteral("separator"), separators.at(i % separators.size()));
        rule.append(object);
    }
    return QString::fromUtf8(QJsonDocument(rule).toJson(QJsonDocument::Compact));
}

// Runs what the call left for the event loop (deferred deletions, layouts),
// not the chips' slide, which runs on its own timer after it.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv)
{
    HeapTuning::apply();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    // A box (a refused rule's message) is answered at once: it would wait
    // for a click.
    ModalBox::setHook([](QDialog *) { return int(QMessageBox::Ok); });
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {9, 100, 2000};

    out << "fields\ttext KB\topen ms\tswitch ms\tfields shown\teditor ms\n";
    for (const int fields : sizes) {
        const QString text = ruleText(fields);
        QList<double> opens;
        QList<double> switches;
        QList<double> editorLoads;
        int shown = 0;
        for (int round = 0; round < 3; ++round) {
            g_shopList = {ShopInfo{QStringLiteral("11"), QStringLiteral("一号店"), text},
                          ShopInfo{QStringLiteral("12"), QStringLiteral("二号店"), ruleText(1)}};
            QElapsedTimer timer;
            timer.start();
            auto *panel = new FJRightPanel;
            panel->setSplitType(0);
            panel->resize(1000, 700);
            panel->show();
            settle();
            opens << timer.nsecsElapsed() / 1e6;
            shown = panel->namingRuleEditor->ruleJson().size();

            panel->shopCombo->setCurrentIndex(1);
            settle();
            timer.restart();
            panel->shopCombo->setCurrentIndex(0);
            settle();
            switches << timer.nsecsElapsed() / 1e6;
            delete panel;
            settle();

            if (fields > kEditorFields)
                continue;
            FolderNamingRule editor;
            editor.setAvailableFields(FolderNamingRule::availableFields(QStringLiteral("产品文件夹")));
            editor.resize(1000, 400);
            editor.show();
            settle();
            const QJsonArray rule = QJsonDocument::fromJson(text.toUtf8()).array();
            timer.restart();
            editor.setRule(rule);
            settle();
            editorLoads << timer.nsecsElapsed() / 1e6;
        }
        out << fields << '\t' << QString::number(text.toUtf8().size() / 1024.0, 'f', 1) << '\t'
            << QString::number(GuiStall::median(opens), 'f', 1) << '\t'
            << QString::number(GuiStall::median(switches), 'f', 1) << '\t'
            << shown << '\t'
            << (editorLoads.isEmpty() ? QStringLiteral("-") : QString::number(GuiStall::median(editorLoads), 'f', 1)) << '\n';
        out.flush();
    }
    return 0;
}
