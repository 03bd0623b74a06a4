// The note an order not finished keeps in its folder: a run without one
// writes it; the run records each copy it makes with what it came from; a
// run that finds a note keeps exactly the copies recorded there that are
// still the files recorded (real files, not links, not empty, not changed)
// and whose source is the photo picked now (not another card's photo of
// the same name), and counts what is left; neither the note's write nor its
// delete goes through a link.

#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/hostiletree.h"
#include "tests/support/transferorders.h"
#include "transferphotos/jobs/tfinterruptedscan.h"
#include "transferphotos/jobs/tfunfinished.h"
#include "transferphotos/jobs/tfunfinishednote.h"

namespace {

const QStringList kTags{QStringLiteral("all"), QStringLiteral("90"), QStringLiteral("190"), QStringLiteral("1920")};

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A camera file's bytes: a head and a tail that tell cards apart, with a
// middle longer than the digest's spans.
QByteArray cameraBytes(const QByteArray &card, const QByteArray &name)
{
    return card + ':' + name + ':' + QByteArray(3 * TfUnfinishedNote::kDigestSpan, 'x') + ':' + card;
}

} // namespace

class TestUnfinished : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstRunWritesTheNote();
    void cutRunKeepsItsCopies_data();
    void cutRunKeepsItsCopies();
    void keptCopiesStayRecorded();
    void earlierRunWritesNoMore();
    void noteWithoutRecordsKeepsNothing();
    void recordsReadBack_data();
    void recordsReadBack();
    void finishRemovesTheNote();
    void noteThatIsALink_data();
    void noteThatIsALink();
    void cutShortOrdersFound_data();
    void cutShortOrdersFound();

private:
    QString noteOf(const QString &folder) const { return folder + QLatin1Char('/') + TfUnfinished::fileName(); }
    QString sourceOf(const QString &name) const { return m_dir.path() + QStringLiteral("/camera/") + name; }
    QString copyOf(const QString &tag, const QString &name) const { return m_folder + QLatin1Char('/') + tag + QLatin1Char('/') + name; }
    // Two picked photos, A.jpg and B.jpg, four entries each.
    OrderInfo twoPhotos() const;
    // The camera's files as card writes them.
    bool insertCard(const QByteArray &card);
    // Each copy of name a cut run left, of the kinds in copies (see
    // cutRunKeepsItsCopies_data), those it made recorded in note.
    bool leaveCopies(const QString &name, const QStringList &copies, TfUnfinishedNote *note);

    QTemporaryDir m_dir;
    QString m_folder;
};

void TestUnfinished::init()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.path() + QStringLiteral("/order-") + QString::fromLatin1(QTest::currentTestFunction())
        + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(insertCard("card1"));
}

OrderInfo TestUnfinished::twoPhotos() const
{
    return TransferOrders::importOrder(QStringLiteral("U1"), m_folder,
                                       TransferOrders::photoEntries(sourceOf(QStringLiteral("A.jpg")))
                                           + TransferOrders::photoEntries(sourceOf(QStringLiteral("B.jpg"))));
}

bool TestUnfinished::insertCard(const QByteArray &card)
{
    for (const char *name : {"A.jpg", "B.jpg"}) {
        if (!writeFile(sourceOf(QString::fromLatin1(name)), cameraBytes(card, name)))
            return false;
    }
    return true;
}

bool TestUnfinished::leaveCopies(const QString &name, const QStringList &copies, TfUnfinishedNote *note)
{
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere.jpg");
    if (!writeFile(elsewhere, "elsewhere"))
        return false;
    for (int t = 0; t < kTags.size(); ++t) {
        const QString kind = copies.at(t);
        const QString path = copyOf(kTags.at(t), name);
        if (kind.isEmpty())
            continue;
        if (kind == QLatin1String("link")) {
            if (!QDir().mkpath(QFileInfo(path).path()) || !QFile::link(elsewhere, path))
                return false;
        } else if (!writeFile(path, kind == QLatin1String("empty") ? QByteArray() : QByteArray("copy"))) {
            return false;
        }
        if (kind != QLatin1String("unrecorded"))
            note->recordCopy(path, sourceOf(name));
        if (kind == QLatin1String("changed") && !writeFile(path, "changed since"))
            return false;
    }
    return note->write();
}

void TestUnfinished::firstRunWritesTheNote()
{
    OrderInfo order = twoPhotos();
    std::shared_ptr<TfUnfinishedNote> note;
    const TfUnfinished::Resume resume = TfUnfinished::begin(&order, m_folder, &note);
    QVERIFY(!resume.resumed);
    QVERIFY(resume.kept.isEmpty());
    QVERIFY(note);
    QVERIFY(note->copies().isEmpty());
    QVERIFY(QFileInfo(noteOf(m_folder)).isFile());
    for (const PhotoInfo &entry : qAsConst(order.selectedFiles))
        QCOMPARE(entry.importFlag, int(PhotoStatus::NotUploaded));
    // The note says what it is about, for the person who opens it.
    const QString text = QString::fromUtf8(readFile(noteOf(m_folder)));
    QVERIFY2(text.startsWith(QStringLiteral("这个订单的导片还没有完成（开始于 ")), qPrintable(text));
}

void TestUnfinished::cutRunKeepsItsCopies_data()
{
    // Each copy a cut run left: "made" (made and recorded), "unrecorded"
    // (made after the note's last write), "changed" (recorded, then written
    // over), "empty", "link" (a link to a real file), or missing. card: the
    // card the next run picks from, when it is not the cut run's.
    QTest::addColumn<QStringList>("copiesOfA");
    QTest::addColumn<QStringList>("copiesOfB");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<int>("redo");
    QTest::addColumn<int>("whole");
    const QStringList none{QString(), QString(), QString(), QString()};
    const QString made = QStringLiteral("made");
    const QStringList all{made, made, made, made};
    QTest::newRow("nothing made") << none << none << QString() << QList<int>() << 2 << 0;
    QTest::newRow("one whole photo, one half") << all << QStringList{made, QString(), made, QString()} << QString()
                                               << QList<int>{0, 1, 2, 3, 4, 6} << 1 << 1;
    QTest::newRow("every copy") << all << all << QString() << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 0 << 2;
    QTest::newRow("unrecorded and changed copies")
        << QStringList{QStringLiteral("unrecorded"), made, QStringLiteral("changed"), made} << none << QString()
        << QList<int>{1, 3} << 2 << 0;
    QTest::newRow("empty and linked copies")
        << QStringList{QStringLiteral("empty"), QStringLiteral("link"), made, made} << none << QString()
        << QList<int>{2, 3} << 2 << 0;
    // The same camera file names on another card: none of the copies is of
    // the photo picked now.
    QTest::newRow("another card") << all << all << QStringLiteral("card2") << QList<int>() << 2 << 0;
    // Another card whose files have the very sizes and times of the first:
    // only their contents tell them apart.
    QTest::newRow("another card, same sizes and times")
        << all << all << QStringLiteral("card9") << QList<int>() << 2 << 0;
    QTest::newRow("B taken again by the camera") << all << all << QStringLiteral("B only")
                                                 << QList<int>{0, 1, 2, 3} << 1 << 1;
}

void TestUnfinished::cutRunKeepsItsCopies()
{
    QFETCH(QStringList, copiesOfA);
    QFETCH(QStringList, copiesOfB);
    QFETCH(QString, card);
    QFETCH(QList<int>, kept);
    QFETCH(int, redo);
    QFETCH(int, whole);

    OrderInfo first = twoPhotos();
    std::shared_ptr<TfUnfinishedNote> note;
    QVERIFY(!TfUnfinished::begin(&first, m_folder, &note).resumed);
    QVERIFY(leaveCopies(QStringLiteral("A.jpg"), copiesOfA, note.get()));
    QVERIFY(leaveCopies(QStringLiteral("B.jpg"), copiesOfB, note.get()));
    note.reset();

    if (card == QLatin1String("B only")) {
        QVERIFY(writeFile(sourceOf(QStringLiteral("B.jpg")), cameraBytes("card1", "B.jpg") + "more"));
    } else if (!card.isEmpty()) {
        const QDateTime a = QFileInfo(sourceOf(QStringLiteral("A.jpg"))).lastModified();
        const QDateTime b = QFileInfo(sourceOf(QStringLiteral("B.jpg"))).lastModified();
        QVERIFY(insertCard(card.toLatin1()));
        if (card == QLatin1String("card9")) {
            QVERIFY(setModified(sourceOf(QStringLiteral("A.jpg")), a));
            QVERIFY(setModified(sourceOf(QStringLiteral("B.jpg")), b));
        }
    }

    // The next run of the order, its picks made afresh.
    OrderInfo next = twoPhotos();
    std::shared_ptr<TfUnfinishedNote> nextNote;
    const TfUnfinished::Resume resume = TfUnfinished::begin(&next, m_folder, &nextNote);
    QVERIFY(resume.resumed);
    QCOMPARE(resume.kept, kept);
    QCOMPARE(resume.redo, redo);
    QCOMPARE(resume.whole, whole);
    for (int i = 0; i < next.selectedFiles.size(); ++i)
        QCOMPARE(next.selectedFiles.at(i).importFlag,
                 int(kept.contains(i) ? PhotoStatus::Uploaded : PhotoStatus::NotUploaded));
    // The next run's note holds the kept copies only: the others are made
    // again and recorded when they are.
    QCOMPARE(nextNote->copies().size(), kept.size());
    QCOMPARE(TfUnfinishedNote::parse(readFile(noteOf(m_folder))).size(), kept.size());
}

// A run cut again before it made anything: the copies kept from the first
// one are still recorded, and kept by the third.
void TestUnfinished::keptCopiesStayRecorded()
{
    OrderInfo first = twoPhotos();
    std::shared_ptr<TfUnfinishedNote> note;
    TfUnfinished::begin(&first, m_folder, &note);
    const QString made = QStringLiteral("made");
    QVERIFY(leaveCopies(QStringLiteral("A.jpg"), QStringList{made, made, made, made}, note.get()));
    const QString headLine = QString::fromUtf8(readFile(noteOf(m_folder))).section(QLatin1Char('\n'), 0, 0);
    for (int run = 2; run <= 3; ++run) {
        OrderInfo next = twoPhotos();
        const TfUnfinished::Resume resume = TfUnfinished::begin(&next, m_folder);
        QCOMPARE(resume.kept, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(resume.redo, 1);
    }
    // The note still says when the order's import began.
    QCOMPARE(QString::fromUtf8(readFile(noteOf(m_folder))).section(QLatin1Char('\n'), 0, 0), headLine);
}

// A stopped run's copy in hand that ends after the next run of the order
// began writes nothing: not over the next run's note, nor after its
// delete.
void TestUnfinished::earlierRunWritesNoMore()
{
    OrderInfo first = twoPhotos();
    std::shared_ptr<TfUnfinishedNote> earlier;
    TfUnfinished::begin(&first, m_folder, &earlier);
    earlier->writeThrough();
    OrderInfo next = twoPhotos();
    std::shared_ptr<TfUnfinishedNote> later;
    QVERIFY(TfUnfinished::begin(&next, m_folder, &later).resumed);
    const QByteArray written = readFile(noteOf(m_folder));
    QVERIFY(writeFile(copyOf(QStringLiteral("all"), QStringLiteral("A.jpg")), "copy"));
    earlier->recordCopy(copyOf(QStringLiteral("all"), QStringLiteral("A.jpg")), sourceOf(QStringLiteral("A.jpg")));
    QCOMPARE(readFile(noteOf(m_folder)), written);
    TfUnfinished::finish(m_folder);
    earlier->recordCopy(copyOf(QStringLiteral("all"), QStringLiteral("A.jpg")), sourceOf(QStringLiteral("A.jpg")));
    QVERIFY(!QFileInfo::exists(noteOf(m_folder)));
}

// A note written before copies were recorded says nothing of where its
// copies came from: every one is made again.
void TestUnfinished::noteWithoutRecordsKeepsNothing()
{
    const QString older = QStringLiteral("这个订单的导片还没有完成（开始于 2026-01-02 03:04:05）。\n"
                                         "再次导片时，已导入的照片保留，只补齐未完成的照片；导片完成后本文件自动删除。\n");
    QVERIFY(writeFile(noteOf(m_folder), older.toUtf8()));
    QVERIFY(setModified(noteOf(m_folder), QDateTime::currentDateTime().addSecs(-3600)));
    for (const QString &tag : kTags)
        QVERIFY(writeFile(copyOf(tag, QStringLiteral("A.jpg")), "copy"));
    OrderInfo order = twoPhotos();
    const TfUnfinished::Resume resume = TfUnfinished::begin(&order, m_folder);
    QVERIFY(resume.resumed);
    QVERIFY(resume.kept.isEmpty());
    QCOMPARE(resume.redo, 2);
    QCOMPARE(resume.whole, 0);
    // Its first line stays; the records follow.
    const QString text = QString::fromUtf8(readFile(noteOf(m_folder)));
    QVERIFY2(text.startsWith(older.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n')), qPrintable(text));
}

void TestUnfinished::recordsReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("ending");
    QTest::newRow("plain") << QStringLiteral("IMG_0001.JPG") << QByteArray("\n");
    QTest::newRow("Chinese, space and percent") << QStringLiteral("婚纱 100%.jpg") << QByteArray("\n");
    QTest::newRow("tab and newline in the name") << QStringLiteral("a\tb\nc.jpg") << QByteArray("\n");
    QTest::newRow("lines ended by CR LF") << QStringLiteral("IMG_0002.JPG") << QByteArray("\r\n");
}

// What a note records reads back the same, also a name that holds the
// note's own separators, and a line cut short is no record.
void TestUnfinished::recordsReadBack()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, ending);
    TfUnfinishedNote::Copies copies;
    TfUnfinishedNote::Copy copy;
    copy.size = 1234;
    copy.modified = 1765500000123;
    copy.source.size = 25000000;
    copy.source.modified = 1765400000456;
    copy.source.digest = QByteArray(20, '\x5a');
    copies.insert(QStringLiteral("all/") + name, copy);
    copy.size = 99;
    copies.insert(QStringLiteral("90/") + name, copy);
    QByteArray text = TfUnfinishedNote::text(QStringLiteral("这个订单的导片还没有完成"), copies);
    text.replace("\n", ending);
    const TfUnfinishedNote::Copies read = TfUnfinishedNote::parse(text);
    QCOMPARE(read.keys(), copies.keys());
    for (const QString &key : copies.keys()) {
        QCOMPARE(read.value(key).size, copies.value(key).size);
        QCOMPARE(read.value(key).modified, copies.value(key).modified);
        QVERIFY(read.value(key).source == copies.value(key).source);
    }
    // The last record cut short, as a write broken off would leave it.
    QByteArray cut = TfUnfinishedNote::text(QString(), copies);
    cut.chop(12);
    QCOMPARE(TfUnfinishedNote::parse(cut).size(), 1);
}

void TestUnfinished::finishRemovesTheNote()
{
    OrderInfo order = twoPhotos();
    TfUnfinished::begin(&order, m_folder);
    QVERIFY(QFileInfo::exists(noteOf(m_folder)));
    TfUnfinished::finish(m_folder);
    QVERIFY(!QFileInfo::exists(noteOf(m_folder)));
    // Nothing there: nothing happens.
    TfUnfinished::finish(m_folder);
    OrderInfo again = twoPhotos();
    QVERIFY(!TfUnfinished::begin(&again, m_folder).resumed);
}

void TestUnfinished::noteThatIsALink_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a file outside") << false;
    QTest::newRow("dangling link") << true;
}

// A link where the note goes is no note: nothing is kept for it, nothing is
// written or deleted through it.
void TestUnfinished::noteThatIsALink()
{
    QFETCH(bool, dangling);
    HostileTree tree(m_folder + QStringLiteral("-tree"));
    QVERIFY(tree.linkToVictim(noteOf(m_folder), dangling));
    QVERIFY(writeFile(m_folder + QStringLiteral("/all/A.jpg"), "copy"));
    OrderInfo order = twoPhotos();
    std::shared_ptr<TfUnfinishedNote> note;
    const TfUnfinished::Resume resume = TfUnfinished::begin(&order, m_folder, &note);
    QVERIFY(!resume.resumed);
    QVERIFY(resume.kept.isEmpty());
    note->recordCopy(m_folder + QStringLiteral("/all/A.jpg"), sourceOf(QStringLiteral("A.jpg")));
    QVERIFY(!note->write());
    TfUnfinished::finish(m_folder);
    QVERIFY(QFileInfo(noteOf(m_folder)).isSymLink());
    QString what;
    QVERIFY2(tree.untouched(&what), qPrintable(what));
}

void TestUnfinished::cutShortOrdersFound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cutShort");
    QTest::newRow("note of a run cut short") << QStringLiteral("note") << true;
    QTest::newRow("no note") << QString() << false;
    QTest::newRow("link to a file outside") << QStringLiteral("link") << false;
    QTest::newRow("dangling link") << QStringLiteral("dangling") << false;
    QTest::newRow("folder of the note's name") << QStringLiteral("folder") << false;
    QTest::newRow("named pipe") << QStringLiteral("fifo") << false;
    QTest::newRow("order folder missing") << QStringLiteral("missing") << false;
}

// After a search, the orders whose folder holds the note of a run cut
// short are found, off the window's thread; anything else standing where
// the note goes is no note, and a pipe there is never opened.
void TestUnfinished::cutShortOrdersFound()
{
    QFETCH(QString, kind);
    QFETCH(bool, cutShort);
    HostileTree tree(m_folder + QStringLiteral("-tree"));
    const QString note = noteOf(m_folder);
    if (kind == QLatin1String("note")) {
        QVERIFY(writeFile(note, "导片未完成"));
    } else if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
        QVERIFY(tree.linkToVictim(note, kind == QLatin1String("dangling")));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(note));
    } else if (kind == QLatin1String("fifo")) {
        QString why;
        if (!HostileTree::plantSpecial(HostileTree::FifoAsTarget, note, &why))
            QSKIP(qPrintable(why));
    } else if (kind == QLatin1String("missing")) {
        QVERIFY(QDir(m_folder).removeRecursively());
    }
    // Beside it, an order whose run was cut short and one that never ran.
    const QString other = m_folder + QStringLiteral("-other");
    QVERIFY(writeFile(noteOf(other), "导片未完成"));
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("-fresh")));

    QList<OrderInfo> orders;
    for (const QString &folder : {m_folder, other, m_folder + QStringLiteral("-fresh")}) {
        OrderInfo order = TransferOrders::importOrder(QStringLiteral("S%1").arg(orders.size()), folder, {});
        order.order_photo_id = QString::number(700 + orders.size());
        order.row = orders.size();
        orders << order;
    }
    TfInterruptedScan scan;
    QSignalSpy found(&scan, &TfInterruptedScan::found);
    QSignalSpy finished(&scan, &TfInterruptedScan::finished);
    scan.start(orders);
    QVERIFY(scan.isRunning());
    QVERIFY(finished.wait(5000));
    QVERIFY(!scan.isRunning());
    QStringList ids;
    QList<int> rows;
    for (const QList<QVariant> &args : qAsConst(found)) {
        rows += args.at(0).value<QList<int>>();
        ids += args.at(1).toStringList();
    }
    QCOMPARE(ids, cutShort ? QStringList({QStringLiteral("700"), QStringLiteral("701")}) : QStringList{QStringLiteral("701")});
    QCOMPARE(rows, cutShort ? QList<int>({0, 1}) : QList<int>{1});
    QCOMPARE(TfUnfinished::wasCutShort(m_folder), cutShort);
    QString what;
    QVERIFY2(tree.untouched(&what), qPrintable(what));
}

QTEST_MAIN(TestUnfinished)
#include "tst_unfinished.moc"
