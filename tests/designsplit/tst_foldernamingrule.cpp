/*
 * Tests the folder naming rule editor: FolderNamingRule with its palette of draggable field
 * sources and its DropZone of field chips, each chip paired with a separator button. Every test
 * gets a fresh, shown editor from init, filled with the product-folder fields. Some tests replace
 * the global drag runner so that a chip drag runs its enter, move and drop inside the mouse move
 * that starts it; cleanup puts the runner back. The helpers build rule JSON, send drag events
 * straight to the zone, and wait until chip animations end. The checks cover loading and exporting
 * rules, palette drops, reordering, separators, wrapping, rendering, and a folder job driven by
 * the editor's rule.
 */
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QParallelAnimationGroup>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "base/k.h"
#include "designsplit/dropzone.h"
#include "designsplit/foldernamingrule.h"
#include "designsplit/jobs/fjdatathread.h"
#include "designsplit/jobs/fjnamingrule.h"
#include "designsplit/namingrulebuttons.h"
#include "tests/public/widgetrender.h"
#include "tests/support/jobreceiver.h"

namespace {

int px(int n)
{
    return K::instance()->scale(n);
}

// Each inner list holds a name, a key and an optional separator. A missing name or key becomes an
// empty string through value(), and "separator" is written only when a third item exists. For
// example, {"数量","goodnum"} gives {"name":"数量","key":"goodnum"}.
QJsonArray fields(const QList<QStringList> &list)
{
    QJsonArray rule;
    for (const QStringList &f : list) {
        QJsonObject o{{"name", f.value(0)}, {"key", f.value(1)}};
        if (f.size() > 2)
            o.insert("separator", f.at(2));
        rule.append(o);
    }
    return rule;
}

// Gives the chip keys in the zone's current order, which is what the reorder checks compare.
QStringList keys(const DropZone *zone)
{
    QStringList out;
    for (const DropZone::Entry &e : zone->entries())
        out << e.chip->key();
    return out;
}

// Sends one drag event of the given kind with data to the zone at pos.
bool sendDrag(DropZone *zone, QEvent::Type type, const QPoint &pos, QMimeData *data, Qt::DropAction action)
{
    // DragLeave carries no position or data, so it is always reported as accepted.
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(zone, &leave);
        return true;
    }
    if (type == QEvent::DragEnter) {
        QDragEnterEvent e(pos, action, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &e);
        return e.isAccepted();
    }
    if (type == QEvent::DragMove) {
        QDragMoveEvent e(pos, action, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &e);
        return e.isAccepted();
    }
    // Any other type is sent as a drop. The result says whether the zone accepted it.
    QDropEvent e(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &e);
    return e.isAccepted();
}

// A move with the left button held, as a drag gesture sends it.
void moveWithLeft(QWidget *widget, const QPoint &pos)
{
    // The button is NoButton while the held buttons are LeftButton, the pair a move made during a
    // press carries, so the chip sees the left button down and can start a drag.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// The caller owns the returned data, and the tests wrap it in QScopedPointer. The payload is
// "name|key" text in the custom format; the paletteDrop rows show that text without a bar adds
// nothing and that a third part is ignored.
QMimeData *fieldItem(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setData("application/x-field-item", text.toUtf8());
    return mime;
}

// Waits until the zone's chips stand where the last layout put them.
bool settled(DropZone *zone)
{
    QElapsedTimer timer;
    timer.start();
    // Any QParallelAnimationGroup still living under the zone counts as a layout still moving.
    // After five seconds the helper gives up and returns false, so a stuck animation fails the
    // QVERIFY instead of hanging the test.
    while (!zone->findChildren<QParallelAnimationGroup *>().isEmpty()) {
        if (timer.elapsed() > 5000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

class TestFolderNamingRule : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void availableFields();
    void paletteIsReplaced();
    void ruleForms_data();
    void ruleForms();
    void paletteDrop_data();
    void paletteDrop();
    void reorder_data();
    void reorder();
    void reorderDraggedOutRestoresChip();
    void separatorMenu();
    void wrapRaisesMinimumHeight();
    void longRuleLoadsInOnePass();
    void editorRuleNamesProductFolder();
    void render();

private:
    FolderNamingRule *m_editor = nullptr;
    // Holds the runner seen in init, so cleanup can undo whatever a test assigned through the
    // reference namingRuleDragRunner() returns.
    NamingRuleDragRunner m_defaultRunner;
};

void TestFolderNamingRule::init()
{
    m_defaultRunner = namingRuleDragRunner();
    m_editor = new FolderNamingRule;
    // The fields are set before show, so the palette already holds its nine sources when the
    // window appears.
    m_editor->setAvailableFields(FolderNamingRule::availableFields(QStringLiteral("产品文件夹")));
    m_editor->resize(480, 300);
    m_editor->show();
    // The editor must be exposed before tests read geometry, visibility or drop positions.
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
}

void TestFolderNamingRule::cleanup()
{
    namingRuleDragRunner() = m_defaultRunner;
    delete m_editor;
    m_editor = nullptr;
}

void TestFolderNamingRule::availableFields()
{
    // The product folder gives nine name=key pairs in a fixed order; the order-folder kind gives
    // none.
    const auto list = FolderNamingRule::availableFields(QStringLiteral("产品文件夹"));
    QStringList pairs;
    for (const auto &f : list)
        pairs << f.value("name") + "=" + f.value("key");
    QCOMPARE(pairs, QStringList({"产品ID=id", "产品名称=name", "客人姓名=customername", "订单号=orderpayforkey",
                                 "服务次=servicetimes", "数量=goodnum", "快递方式=isems", "取件时间=pickuptime",
                                 "产品类型=goodtype"}));
    QVERIFY(FolderNamingRule::availableFields(QStringLiteral("订单文件夹")).isEmpty());
}

void TestFolderNamingRule::paletteIsReplaced()
{
    m_editor->setAvailableFields(FolderNamingRule::availableFields(QStringLiteral("产品文件夹")));
    // The second call must replace the palette rather than add to it. A field with no "key" gives
    // a source whose key is empty.
    m_editor->setAvailableFields({{{"name", "只一个"}}});
    // The check waits up to five seconds because the old sources need not disappear at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_editor->palette()->findChildren<DraggableFieldSource *>().size(), 1, 5000);
    const auto *source = m_editor->palette()->findChild<DraggableFieldSource *>();
    QCOMPARE(source->text(), QStringLiteral("只一个"));
    QCOMPARE(source->key(), QString());
}

void TestFolderNamingRule::ruleForms_data()
{
    QTest::addColumn<QJsonArray>("rule");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QStringList>("buttonTexts");

    // Columns are the input rule, its compact JSON (keys sorted), the rule string, the rule parts,
    // and each chip's separator button text.
    QTest::newRow("empty") << QJsonArray() << "[]" << "" << QStringList() << QStringList();
    // The last field's separator is left out of the JSON and the string, but its button still
    // shows "-".
    QTest::newRow("one field drops its separator")
        << fields({{"产品ID", "id", "-"}}) << R"([{"key":"id","name":"产品ID"}])" << "{id}" << QStringList{"id"}
        << QStringList{"-"};
    QTest::newRow("two fields") << fields({{"产品ID", "id", "_"}, {"产品名称", "name"}})
                                << R"([{"key":"id","name":"产品ID","separator":"_"},{"key":"name","name":"产品名称"}])"
                                << "{id}_{name}" << QStringList{"id", "_", "name"} << QStringList{"_", ""};
    // A middle field with no separator exports "separator":"" and an empty part. A space is shown
    // as "␣" on its button. The blank name and the unknown key colour are kept as they are.
    QTest::newRow("middle without separator, blank, unknown key")
        << fields({{"产品ID", "id", " "}, {"数量", "goodnum"}, {"", "colour", "#"}})
        << R"([{"key":"id","name":"产品ID","separator":" "},{"key":"goodnum","name":"数量","separator":""},{"key":"colour","name":""}])"
        << "{id} {goodnum}{colour}" << QStringList{"id", " ", "goodnum", "", "colour"} << QStringList{"␣", "", "#"};
    // The non-object value 42 loads as a field with an empty key and an empty name, so the string
    // becomes "{}".
    QTest::newRow("not an object") << QJsonArray{42} << R"([{"key":"","name":""}])" << "{}" << QStringList{""}
                                   << QStringList{""};
}

void TestFolderNamingRule::ruleForms()
{
    QFETCH(QJsonArray, rule);
    QFETCH(QString, json);
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QFETCH(QStringList, buttonTexts);

    // setRule must report exactly once per load, carrying the whole rule rather than one report
    // per field.
    QSignalSpy spy(m_editor, &FolderNamingRule::ruleChangedJson);
    m_editor->setRule(rule);
    // Loaded in one pass: one report, with the whole rule.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.last().first().toJsonArray(), m_editor->ruleJson());
    QCOMPARE(QString::fromUtf8(QJsonDocument(m_editor->ruleJson()).toJson(QJsonDocument::Compact)), json);
    QCOMPARE(m_editor->ruleString(), text);
    QCOMPARE(m_editor->ruleParts(), parts);
    QStringList shown;
    for (const DropZone::Entry &e : m_editor->dropZone()->entries())
        shown << e.separatorButton->text();
    QCOMPARE(shown, buttonTexts);

    // Loading the same rule again gives the same rule.
    m_editor->setRule(m_editor->ruleJson());
    QCOMPARE(QString::fromUtf8(QJsonDocument(m_editor->ruleJson()).toJson(QJsonDocument::Compact)), json);
}

void TestFolderNamingRule::paletteDrop_data()
{
    QTest::addColumn<QStringList>("drops");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("emitted");

    QTest::newRow("first field") << QStringList{"产品ID|id"} << "{id}" << 1;
    QTest::newRow("same field twice") << QStringList{"产品ID|id", "产品ID|id"} << "{id}_{id}" << 2;
    QTest::newRow("no bar adds nothing") << QStringList{"产品ID"} << "" << 0;
    QTest::newRow("extra parts ignored") << QStringList{"数量|goodnum|x"} << "{goodnum}" << 1;
}

void TestFolderNamingRule::paletteDrop()
{
    QFETCH(QStringList, drops);
    QFETCH(QString, expected);
    QFETCH(int, emitted);
    DropZone *zone = m_editor->dropZone();
    QSignalSpy spy(zone, &DropZone::ruleChanged);
    // On an empty zone, a point near the top left inserts at index 0.
    QCOMPARE(zone->insertIndexAt(QPoint(5, 5)), 0);
    for (const QString &text : drops) {
        QScopedPointer<QMimeData> mime(fieldItem(text));
        // Dropping near the right edge appends after every chip already present. So in "same field
        // twice" the first id gains "_" when a second id follows it, and duplicates are allowed.
        const QPoint end(zone->width() - 10, zone->height() / 2);
        QVERIFY(sendDrag(zone, QEvent::DragEnter, end, mime.data(), Qt::CopyAction));
        QVERIFY(sendDrag(zone, QEvent::DragMove, end, mime.data(), Qt::CopyAction));
        // The drop indicator shows while the drag moves over the zone and hides once the drop
        // lands.
        QVERIFY(zone->dropIndicator()->isVisible());
        QVERIFY(sendDrag(zone, QEvent::Drop, end, mime.data(), Qt::CopyAction));
        QVERIFY(!zone->dropIndicator()->isVisible());
        QVERIFY(settled(zone));
    }
    QCOMPARE(zone->ruleString(), expected);
    QCOMPARE(spy.size(), emitted);

    // Data in neither format is refused.
    QMimeData plain;
    // Plain text with the same payload is not in the field format, so both enter and drop are
    // refused and the rule stays unchanged.
    plain.setText("产品ID|id");
    QVERIFY(!sendDrag(zone, QEvent::DragEnter, QPoint(10, 10), &plain, Qt::CopyAction));
    QVERIFY(!sendDrag(zone, QEvent::Drop, QPoint(10, 10), &plain, Qt::CopyAction));
    QCOMPARE(zone->ruleString(), expected);
}

void TestFolderNamingRule::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("emitted");

    // The where value picks the drop point: "end" is right of the last chip, "front" is at the
    // first chip's left edge, "self" is the dragged chip's own gap, and "before:N" is at chip N's
    // left edge. The last two rows leave the order alone and emit nothing.
    QTest::newRow("first to the end") << 0 << "end" << QStringList{"name", "goodnum", "id"} << 1;
    QTest::newRow("last to the front") << 2 << "front" << QStringList{"goodnum", "id", "name"} << 1;
    QTest::newRow("onto itself") << 1 << "self" << QStringList{"id", "name", "goodnum"} << 0;
    QTest::newRow("just after itself") << 0 << "before:1" << QStringList{"id", "name", "goodnum"} << 0;
}

void TestFolderNamingRule::reorder()
{
    QFETCH(int, from);
    QFETCH(QString, where);
    QFETCH(QStringList, expected);
    QFETCH(int, emitted);

    // Three fields with separators "_", "-" and none, so the test can follow which separators
    // move.
    m_editor->setRule(fields({{"产品ID", "id", "_"}, {"产品名称", "name", "-"}, {"数量", "goodnum"}}));
    DropZone *zone = m_editor->dropZone();
    QVERIFY(settled(zone));
    // entries is a copy taken before the drag, so the geometry lookups below read chips by their
    // original indexes.
    const QList<DropZone::Entry> entries = zone->entries();
    FieldButton *chip = entries.at(from).chip;

    QSignalSpy spy(zone, &DropZone::ruleChanged);
    bool hiddenDuringDrag = false;
    // The runner stands in for the blocking drag. It runs inside the move event, so every check
    // after moveWithLeft sees a finished drag.
    namingRuleDragRunner() = [&](QDrag *drag, Qt::DropAction action) {
        // Records whether the dragged chip was hidden when the drag started.
        hiddenDuringDrag = !chip->isVisible();
        // The other chips close up before the pointer moves.
        settled(zone);
        QPoint target;
        if (where == "end") {
            const QRect last = entries.last().chip->geometry();
            target = QPoint(last.right() + 3, last.center().y());
        } else if (where == "front") {
            const QRect first = entries.first().chip->geometry();
            target = QPoint(first.left() + 1, first.center().y());
        } else if (where == "self") {
            // Over the chip in front, right of its middle: the dragged
            // chip's own gap.
            const QRect before = entries.at(from - 1).chip->geometry();
            target = QPoint(before.right() - 1, before.center().y());
        } else {
            // For "before:1", section(':', 1) gives "1", so the target is the left edge of the
            // chip at index 1.
            const QRect next = entries.at(where.section(':', 1).toInt()).chip->geometry();
            target = QPoint(next.left() + 1, next.center().y());
        }
        sendDrag(zone, QEvent::DragEnter, target, drag->mimeData(), action);
        sendDrag(zone, QEvent::DragMove, target, drag->mimeData(), action);
        sendDrag(zone, QEvent::Drop, target, drag->mimeData(), action);
        return action;
    };
    // A press and a move past the drag distance start the reorder drag.
    QTest::mousePress(chip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The press is at x 5 and the move ends 2 px past the start drag distance, which is enough to
    // begin the reorder drag.
    moveWithLeft(chip, QPoint(5 + QApplication::startDragDistance() + 2, 5));
    QVERIFY(hiddenDuringDrag);
    QCOMPARE(keys(zone), expected);
    QCOMPARE(spy.size(), emitted);
    QVERIFY(chip->isVisible());
    QVERIFY(!zone->dropIndicator()->isVisible());
    // Separators travel with their fields.
    QCOMPARE(zone->ruleJson(), m_editor->ruleJson());
    // For "end", id moves last and its "_" is dropped, name keeps "-", and goodnum, now in the
    // middle, has an empty part.
    const QStringList parts = zone->ruleParts();
    if (where == "end")
        QCOMPARE(parts, QStringList({"name", "-", "goodnum", "", "id"}));
}

void TestFolderNamingRule::reorderDraggedOutRestoresChip()
{
    m_editor->setRule(fields({{"产品ID", "id", "_"}, {"产品名称", "name"}}));
    DropZone *zone = m_editor->dropZone();
    QVERIFY(settled(zone));
    FieldButton *chip = zone->entries().first().chip;
    const QPoint place = chip->pos();
    QSignalSpy spy(zone, &DropZone::ruleChanged);
    // The drag enters and then leaves without a drop, and returns IgnoreAction as a drag released
    // outside would.
    namingRuleDragRunner() = [&](QDrag *drag, Qt::DropAction action) {
        sendDrag(zone, QEvent::DragEnter, QPoint(10, 10), drag->mimeData(), action);
        sendDrag(zone, QEvent::DragLeave, QPoint(), drag->mimeData(), action);
        return Qt::IgnoreAction;
    };
    QTest::mousePress(chip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    moveWithLeft(chip, QPoint(5 + QApplication::startDragDistance() + 2, 5));
    // The order is unchanged and nothing is reported. The chip shows again and slides back to the
    // position it had before the drag.
    QCOMPARE(keys(zone), QStringList({"id", "name"}));
    QCOMPARE(spy.size(), 0);
    QVERIFY(chip->isVisible());
    QVERIFY(settled(zone));
    QCOMPARE(chip->pos(), place);
}

void TestFolderNamingRule::separatorMenu()
{
    m_editor->setRule(fields({{"产品ID", "id", "#"}, {"产品名称", "name"}}));
    DropZone *zone = m_editor->dropZone();
    // The first field's button is the one with a following field, so its separator appears in the
    // rule string.
    SeparatorButton *button = zone->entries().first().separatorButton;
    QSignalSpy spy(m_editor, &FolderNamingRule::ruleChangedJson);

    const auto choose = [&](const QString &separator, QStringList *checked) {
        // The handler is queued before the press so that it runs while the menu opened by the
        // press is showing. It records the checked actions and picks the action whose data matches
        // the wanted separator.
        QTimer::singleShot(0, [=] {
            auto *menu = button->findChild<QMenu *>();
            if (!menu)
                return;
            QAction *wanted = nullptr;
            for (QAction *a : menu->actions()) {
                // The checked actions show which separator the menu marks as current; the first
                // choice expects "#" and the second expects the space just chosen.
                if (a->isChecked())
                    checked->append(a->data().toString());
                if (a->data().toString() == separator)
                    wanted = a;
            }
            // Chosen as a user does, so the menu reports the action.
            menu->setActiveAction(wanted);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mousePress(button, Qt::LeftButton);
    };
    QStringList checked;
    choose(" ", &checked);
    QCOMPARE(checked, QStringList{"#"});
    QCOMPARE(button->text(), QStringLiteral("␣"));
    QCOMPARE(zone->ruleString(), QStringLiteral("{id} {name}"));
    // Changing the separator from "#" to a space gives one report.
    QCOMPARE(spy.size(), 1);
    // The same separator again still reports the rule.
    checked.clear();
    // Choosing the current separator again must still emit, which the second report proves.
    choose(" ", &checked);
    QCOMPARE(checked, QStringList{" "});
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().first().toJsonArray().first().toObject().value("separator").toString(), QStringLiteral(" "));
    // The menu lists the nine separators in order.
    QCOMPARE(button->choices(), QStringList({" ", ",", ".", "《", "》", "_", "-", "=", "#"}));
}

void TestFolderNamingRule::wrapRaisesMinimumHeight()
{
    // At a width of 300, five product fields no longer fit in one row.
    m_editor->resize(300, 300);
    DropZone *zone = m_editor->dropZone();
    QList<QStringList> many;
    for (const auto &f : FolderNamingRule::availableFields(QStringLiteral("产品文件夹")))
        many << QStringList{f.value("name"), f.value("key"), "_"};
    m_editor->setRule(fields(many.mid(0, 2)));
    // Two fields fit on one row, and the zone keeps its base minimum height of px(60).
    QCOMPARE(zone->minimumHeight(), px(60));
    m_editor->setRule(fields(many.mid(0, 5)));
    QVERIFY(settled(zone));
    // The five-field rule wraps, so the minimum height grows past the sum of these scaled sizes.
    QVERIFY(zone->minimumHeight() >= px(12) + px(6) + px(32) + px(32) + px(12));
    const int wrapped = zone->minimumHeight();
    // Chips of a later row sit below the first.
    QVERIFY(zone->entries().last().chip->y() > zone->entries().first().chip->y());
    // Back to one row: the zone does not shrink back.
    m_editor->setRule(fields(many.mid(0, 1)));
    // Going back to one field leaves the minimum height where the wrap put it.
    QCOMPARE(zone->minimumHeight(), wrapped);
}

// A shop's rule as long as one may be, loaded into the shown editor: one
// layout and one report, every chip already where it stays (a layout per
// field, each sliding every chip, held the window for seconds).
void TestFolderNamingRule::longRuleLoadsInOnePass()
{
    QList<QStringList> list;
    const auto available = FolderNamingRule::availableFields(QStringLiteral("产品文件夹"));
    // Builds kMaxFields fields by cycling through the nine available ones, with "_" after even
    // indexes and "-" after odd ones.
    for (int i = 0; i < FJNamingRule::kMaxFields; ++i) {
        const auto &f = available.at(i % available.size());
        list << QStringList{f.value("name"), f.value("key"), i % 2 ? "-" : "_"};
    }
    const QJsonArray rule = fields(list);
    DropZone *zone = m_editor->dropZone();
    // The second pass loads over a full rule already in place, and it too must give one report and
    // no animation.
    for (int pass = 0; pass < 2; ++pass) {
        QSignalSpy changed(zone, &DropZone::ruleChanged);
        m_editor->setRule(rule);
        QCOMPARE(changed.size(), 1);
        // No animation group exists right after setRule, so the chips were placed directly rather
        // than slid into place.
        QVERIFY(zone->findChildren<QParallelAnimationGroup *>().isEmpty());
        QCOMPARE(zone->entries().size(), rule.size());
        // The expected export is the input with only the last field's separator removed.
        QJsonArray expected = rule;
        QJsonObject last = expected.last().toObject();
        last.remove("separator");
        expected.replace(expected.size() - 1, last);
        QCOMPARE(m_editor->ruleJson(), expected);
        // Rows fill from the top left, each chip right of the one before
        // or first in a lower row.
        const auto &entries = zone->entries();
        // The first chip sits at the zone's scaled top-left offset of px(12) on both axes.
        QCOMPARE(entries.first().chip->pos(), QPoint(px(12), px(12)));
        for (int i = 1; i < entries.size(); ++i) {
            const QWidget *before = entries.at(i - 1).chip;
            const QWidget *chip = entries.at(i).chip;
            QVERIFY(chip->y() > before->y() || (chip->y() == before->y() && chip->x() > before->x()));
            QVERIFY(chip->isVisibleTo(zone));
        }
        // The zone must be tall enough to hold the lowest chip.
        QVERIFY(zone->minimumHeight() >= entries.last().chip->geometry().bottom());
    }
}

void TestFolderNamingRule::editorRuleNamesProductFolder()
{
    // A shop's rule built in the editor names the product folder.
    DropZone *zone = m_editor->dropZone();
    for (const QString &item : {QStringLiteral("产品名称|name"), QStringLiteral("数量|goodnum")}) {
        QScopedPointer<QMimeData> mime(fieldItem(item));
        // The drop point is near the right edge at y 20, so each field is appended. The first
        // field then gains "_", which gives "{name}_{goodnum}".
        const QPoint end(zone->width() - 10, 20);
        sendDrag(zone, QEvent::DragEnter, end, mime.data(), Qt::CopyAction);
        sendDrag(zone, QEvent::Drop, end, mime.data(), Qt::CopyAction);
    }
    QCOMPARE(zone->ruleString(), QStringLiteral("{name}_{goodnum}"));

    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    // The tree under the temporary root is created before the job runs.
    QDir().mkpath(root + QStringLiteral("其他/成品"));
    JobReceiver receiver;
    const QJsonObject order{{"mname", "张"}, {"wname", "李"}, {"pickuptime", "05-01"}};
    const QJsonObject good{{"goodname", "相册"}, {"goodamount", "2"}, {"factoryname", "厂A"}, {"isems", "快递"}};
    auto *job = new FJDataThread(QStringLiteral("创建产品"), order, good, root, &receiver);
    // The job uses the editor's exported rule, so the field order and separators come from the
    // drops above.
    job->namingRule = m_editor->ruleJson();
    QVERIFY(receiver.runOne(job).ok);
    // The product folder name "相册_2" follows the rule: goodname fills {name} and goodamount fills
    // {goodnum}, joined by "_".
    QVERIFY(QFileInfo(root + QStringLiteral("厂A 张-李 05-01取 快递/相册_2")).isDir());
}

void TestFolderNamingRule::render()
{
    m_editor->resize(420, 320);
    m_editor->setRule(fields({{"产品名称", "name", "_"}, {"数量", "goodnum", "-"}, {"客人姓名", "customername", " "},
                              {"取件时间", "pickuptime"}}));
    QVERIFY(settled(m_editor->dropZone()));
    const QImage image = renderWidget(m_editor, QStringLiteral("foldernamingrule"));
    QVERIFY(!image.isNull());
    // Chips keep their own light-blue background inside the zone.
    const FieldButton *chip = m_editor->dropZone()->entries().first().chip;
    // The point is 3 px inside the chip's left edge, halfway down. It is mapped into editor
    // coordinates and scaled by the device pixel ratio, because the image is in device pixels.
    const QPoint inChip = chip->mapTo(m_editor, QPoint(3, chip->height() / 2)) * image.devicePixelRatio();
    // A tolerance of 6 per channel allows for antialiasing and color rounding.
    QVERIFY(closeTo(image.pixel(inChip), QColor(QStringLiteral("#e8f4fd")), 6));
    // The palette shows all nine fields below the zone.
    QCOMPARE(m_editor->palette()->findChildren<DraggableFieldSource *>().size(), 9);
    // Every palette source must lie within the palette's width.
    for (DraggableFieldSource *s : m_editor->palette()->findChildren<DraggableFieldSource *>())
        QVERIFY(s->geometry().right() < m_editor->palette()->width());
}

QTEST_MAIN(TestFolderNamingRule)
#include "tst_foldernamingrule.moc"
