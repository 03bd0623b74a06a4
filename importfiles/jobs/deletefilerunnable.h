#pragma once

#include <functional>
#include <memory>

#include <QMetaType>
#include <QRunnable>
#include <QString>

#include "public/thumbnailphoto.h"

class ShareRoot;

// The outcome of removing one stored photo's files.
struct DeleteFileResult
{
    // True once any file of the photo (main file or reduced copy) is gone.
    bool success = false;
    // Every failure of the job, one per line; empty when nothing failed.
    QString message;
    // The lines of message for files that may still be on disk (refused,
    // not removed, not reached): what the user is asked to see to by hand.
    // A file found gone, in a folder that could be read (another deleter
    // came first), has its line in message only.
    QString leftOnDisk;
    // The photo's file is no longer in its folder: deleted now, or truly
    // absent from a folder that could be read. Only such photos are told
    // to the service as deleted.
    bool gone = false;
    ThumbnailPhoto photo;
};

Q_DECLARE_METATYPE(DeleteFileResult)

// Removes a stored photo's file and then its reduced copies on a pool
// thread, and reports once. The paths come from the service, so each is
// refused unless it is an absolute path to an existing regular file with no
// "." or ".." part and not directly in a drive, share or volume root, and
// unless it lies in the order's folder with no link on the way (the order
// folder itself included). A file another program holds (LockProbe) is
// left in place. With the run's root (ShareRoot), nothing is deleted once
// the share it lies on has gone or been replaced, and a file is absent only
// when a folder above it could be read and the share is still there: on a
// share that went away every look finds nothing, and that is no absence.
// The pool owns the job (auto-delete).
class DeleteFileRunnable : public QRunnable
{
public:
    // Called once on the pool thread with the result: a view that may go
    // before its jobs end takes the result through it, with no connection
    // to itself that a job could be using as it goes.
    using Report = std::function<void(const DeleteFileResult &result)>;

    // orderFolder: the order's folder as the service gives it; root: the
    // folder the order folder lies in, taken when the delete began.
    DeleteFileRunnable(const ThumbnailPhoto &photo, const QString &orderFolder,
                       std::shared_ptr<ShareRoot> root = nullptr, Report report = nullptr);
    ~DeleteFileRunnable() override;

    void run() override;

    // Why the path may not be deleted, or empty when it may. label names
    // the file in the text. *missing, when given, is set when the look found
    // nothing at the path.
    static QString refusal(const QString &path, const QString &label, bool *missing = nullptr);

private:
    // Removes path inside the order folder; false with *reason, naming the
    // file by label, when it was not removed. failed joins label and the
    // file system's reason.
    bool remove(const QString &path, const QString &label, const QString &failed, QString *reason,
                bool *missing = nullptr) const;
    // Says the result through the report.
    void finish(const DeleteFileResult &result);
    // Whether the share the root lies on is gone now.
    bool shareGone() const;
    // Whether nothing stands at path, as a folder above it that could be
    // read says, up to the root (or the order folder), and the share is
    // still there.
    bool isAbsent(const QString &path) const;

    ThumbnailPhoto m_photo;
    QString m_orderFolder;
    std::shared_ptr<ShareRoot> m_root;
    Report m_report;
};
