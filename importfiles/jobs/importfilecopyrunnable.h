#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QRunnable>
#include <QString>

#include "importfiles/jobs/importrecords.h"

class CopyRecordNote;
class ShareRoot;

// Copies one picked file into its order's folder on a pool thread, checks
// the copy and hands its record back with the outcome. The copy goes to a
// temporary file beside the target that replaces the target only when it is
// complete and checked, so a failed or cancelled copy leaves an existing
// target as it was. Nothing is written outside the order's folder or
// through a link in it (the order folder itself included): such a target
// fails with the refusal as its message. With the run's root, nothing is
// written once the share the order folder lies on is gone (ShareRoot), a
// copy made while it went is no success, and a write that fails looks at
// the root again: each fails with the share's text, and the root says it
// is lost.
//
// The pool owns the job (auto-delete): it is deleted after run() or, when
// the pool's queue is cleared, without running. The creator keeps only the
// shared cancel flag and the claim, never a pointer to the job, and hears
// of the outcome through the job's report.
class ImportFileCopyRunnable : public QRunnable
{
public:
    // Who runs the job: the pool thread that starts it, or whoever stops
    // the run first (then it never runs and reports nothing).
    enum Claim {
        Queued = 0,
        Running = 1,
        Dropped = 2,
    };
    using ClaimFlag = std::shared_ptr<std::atomic_int>;
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    // Called once on the pool thread with the job's outcome (cancelled: a
    // stop ended it): a run that may go before its jobs end takes the
    // outcome through it, with no connection to itself that a job could be
    // using as it goes. Not called for a job dropped before it ran.
    using Report = std::function<void(const ImportFile &file, bool cancelled)>;

    // note: the order run's note, which says whether the target holds a
    // copy of this very source to keep, and takes the copy made.
    ImportFileCopyRunnable(const ImportFile &file, CancelFlag cancel, ClaimFlag claim = nullptr,
                           std::shared_ptr<ShareRoot> root = nullptr, std::shared_ptr<CopyRecordNote> note = nullptr,
                           Report report = nullptr);
    ~ImportFileCopyRunnable() override;

    void run() override;

    void cancel();
    bool isCancelled() const;

    // Takes a queued job away from the pool; false when it already runs.
    static bool drop(const ClaimFlag &claim);

    // The copy itself: to a temporary file, checked against expectedSize,
    // then renamed over target, which must lie in orderFolder with no link
    // on the way. Paths are the file system's own. On failure *error holds
    // the text for the user, or nothing when the copy was cancelled (cancel,
    // or cancelBeforeRename answering true once the copy is complete).
    static bool copyWithCheck(const QString &source, const QString &target, const QString &orderFolder,
                              qint64 expectedSize, QString *error, const std::atomic_bool *cancel,
                              const std::function<bool()> &cancelBeforeRename = nullptr);
    // Creates a folder inside root with its parents below root when it is
    // missing, never through a link; root itself is never made (a share
    // not mounted says so instead). Service paths.
    static bool ensureDirectory(const QString &dir, const QString &root, QString *error);

    // The points where a job looks at its cancel flag, in order. Tests
    // install a hook that runs at each of them (on the pool thread).
    enum Checkpoint {
        BeforeStart,
        SourceChecked,
        TargetChecked,
        CopyWritten, // the temporary file is complete, not yet renamed
        Renamed,     // the copy has replaced the target: too late to cancel
    };
    using CheckpointHook = std::function<void(Checkpoint point, const ImportFile &file, const std::atomic_bool &cancel)>;
    static void setCheckpointHook(CheckpointHook hook);

private:
    void finish(int status, const QString &message);
    // Fails with message, or with the share's gone text when the run's root
    // is gone now.
    void failAtTarget(const QString &message);
    void cancelled();
    // Runs the test hook, then reads the cancel flag.
    bool cancelledAt(Checkpoint point);

    ImportFile file;
    CancelFlag m_cancelFlag;
    ClaimFlag m_claimFlag;
    std::shared_ptr<ShareRoot> m_root;
    std::shared_ptr<CopyRecordNote> m_note;
    Report m_report;
};
