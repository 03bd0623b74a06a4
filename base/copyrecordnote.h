#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QMap>
#include <QString>

// The unfinished-run note of one run of an order that copies files into the
// order's folder, and what it records: every copy the run has finished, with
// what it came from. A copy found at a target on the next run is kept only
// when the note records it, the file there is still the one recorded (its
// size and modification time), and the file picked now is the source
// recorded (its size, modification time and a digest of its head and
// tail): a card with the same camera file names, or a copy replaced since,
// is copied again.
//
// Each tool names and words its note (Wording). The note stays readable for
// a person: its first lines say in Chinese what it is; the records follow,
// one a line, after a marker line. A note without the marker (written before
// copies were recorded) records nothing, so nothing is kept for it.
//
// The whole note is written again (atomically, confined to the order's
// folder) when a copy is recorded and a while has passed since the last
// write, and at once after a stop: a run cut short by a crash loses at most
// the last records, whose copies are then made again. Every call looks at
// files, on a share as a rule: never on the window's thread. Thread-safe.
class CopyRecordNote
{
public:
    // How a tool's note is named and worded.
    struct Wording
    {
        // The note's file name in the order folder ("导片未完成.txt").
        QString fileName;
        // What the first line begins with ("这个订单的导片还没有完成"); the
        // run's start time follows it. Only a first line of this form is
        // kept from a note read.
        QString headStart;
        // The lines between the first line and the records, each ending in
        // a line break.
        QString explanation;
    };

    // What a copy came from.
    struct Source
    {
        qint64 size = -1;
        // Milliseconds since the epoch.
        qint64 modified = 0;
        // SHA-1 of the file's first and last kDigestSpan bytes (of the
        // whole file when it is no longer than both).
        QByteArray digest;

        bool isValid() const { return size >= 0 && !digest.isEmpty(); }
        bool operator==(const Source &other) const
        {
            return size == other.size && modified == other.modified && digest == other.digest;
        }
        bool operator!=(const Source &other) const { return !(*this == other); }
    };

    // One finished copy: the file written and its source.
    struct Copy
    {
        qint64 size = -1;
        qint64 modified = 0;
        Source source;
    };

    // Copies by their path inside the order's folder ("all/A.jpg").
    using Copies = QMap<QString, Copy>;

    static constexpr qint64 kDigestSpan = 64 * 1024;
    // The least time between two writes while a run goes on.
    static constexpr std::chrono::milliseconds kWriteEvery{1000};

    // The note of a run of the order in folder (absolute, the file
    // system's form), which keeps the copies kept from the runs before.
    // headLine: the note's first line, an earlier run's to keep its start
    // time; empty: a new one.
    CopyRecordNote(const Wording &wording, const QString &folder, const QString &headLine = QString(),
                   const Copies &kept = Copies());
    CopyRecordNote(const CopyRecordNote &) = delete;
    CopyRecordNote &operator=(const CopyRecordNote &) = delete;
    virtual ~CopyRecordNote() = default;

    // A new run of the order in folder takes over its note of this name:
    // the note of an earlier run of this program (stopped, a copy still in
    // hand) writes nothing more, so its last write never lands over the new
    // run's note or after its delete; registerRun() names the new run's
    // note. Returns what that earlier note recorded, which its file may not
    // hold yet; none when it was retired.
    static Copies takeOver(const QString &folder, const QString &fileName);
    static void registerRun(const std::shared_ptr<CopyRecordNote> &note);

    // Reads the note in folder. False when there is none (a link or
    // anything but a regular file there is none); else *copies holds its
    // records (none for a note from before records) and *headLine its first
    // line when it is one of the wording's, else nothing.
    static bool read(const Wording &wording, const QString &folder, Copies *copies, QString *headLine);

    // The note's text as it is written.
    static QByteArray text(const Wording &wording, const QString &headLine, const Copies &copies);
    // The records of a note's text (also of one from before records: none).
    static Copies parse(const QByteArray &text);
    // A first line for a note begun now.
    static QString newHeadLine(const Wording &wording);

    // What source is now; invalid when it cannot be read.
    static Source sourceOf(const QString &source);
    // Whether target (a path inside folder) is the copy recorded: a regular
    // file, not a link, none on the way, not empty, of the recorded size
    // and time.
    static bool isRecordedCopy(const QString &target, const QString &folder, const Copy &copy);

    QString folder() const { return m_folder; }
    QString fileName() const { return m_wording.fileName; }
    Copies copies() const;

    // Whether target (inside the folder) holds the copy this note records
    // there, still as it was, and source, as it is now, is what that copy
    // was made from.
    bool holdsCopyOf(const QString &target, const QString &source) const;

    // The copy at target has just been made from source (on the thread
    // that made it): recorded with what source is now, when the source can
    // be read and target lies in the order's folder. Written now when a
    // while has passed since the last write, or after writeThrough().
    void recordCopy(const QString &target, const QString &source);

    // Writes the note now, if anything is new since the last write (or it
    // was never written). False with *error set when it could not be.
    bool write(QString *error = nullptr);

    // The run was stopped: what it has recorded is written (write()), and
    // every copy recorded from now on is written at once.
    void writeThrough();

    // The run is over and its note is deleted: nothing is written any more
    // (a write under way ends first).
    void retire();

private:
    bool writeLocked(QString *error);
    // The key of target's record; empty when it lies outside the folder.
    QString keyOf(const QString &target) const;

    const Wording m_wording;
    const QString m_folder;
    const QString m_headLine;
    mutable std::mutex m_mutex;
    Copies m_copies;
    // Counts the records; what the last write held.
    quint64 m_version = 1;
    // Taken around a write: writes go out one at a time, each with all the
    // records made before it began.
    std::mutex m_writeMutex;
    quint64 m_written = 0;
    bool m_retired = false;
    std::chrono::steady_clock::time_point m_lastWrite;
    std::atomic<bool> m_writeThrough{false};
};
