#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QRunnable>
#include <QString>

#include "base/heldfolder.h"
#include "base/runhold.h"

class BaseReq;
class PictureCheck;
class QThread;

// One downloaded picture or text on its way into an order folder, never
// through a link and never outside the order folder. The body is taken a
// piece at a time as it arrives and judged by its header before it is kept:
// a picture whose header claims more than ImageDecode's limits is refused
// with its first bytes. A picture is kept only when it came whole, as it
// tells itself as it arrives (PictureCheck): a body cut short that the
// network stack ended without an error (a chunked body broken at a
// chunk-size line) is refused. A picture already in the format its name asks for
// (and every text) goes straight to a temporary file beside its target, so
// a body of any size costs no memory; only a picture of another format,
// small enough to be decoded whole, is kept in memory and converted by the
// bounded decode. The file at the target is replaced only by a complete,
// accepted file.
class FJDownloadTarget
{
public:
    // gate, when given, is passed before anything is made or written on
    // the downloading thread, as the batch's jobs pass it.
    FJDownloadTarget(const QString &orderRoot, const QString &folder, const QString &name, bool asText,
                     std::shared_ptr<RunGate> gate = nullptr);
    ~FJDownloadTarget();
    FJDownloadTarget(const FJDownloadTarget &) = delete;
    FJDownloadTarget &operator=(const FJDownloadTarget &) = delete;

    // Checks the name and the way to the folder and makes the folder; false
    // (message() says why) when nothing may be written there.
    bool prepare();
    // The next piece of the body; false once the body is refused.
    bool write(const QByteArray &piece);
    // The body has ended whole: one too short to be judged on its way is
    // judged now. False when it is refused.
    bool complete();
    // The body passed the byte cap and was cut off: nothing is kept.
    void refuseOversized(qint64 cap);
    // The download brought too little for too long and was stopped.
    void reportStalled();
    // Writes the file: renames the streamed body over the target, or
    // converts the picture. False with message() set otherwise.
    bool finish();

    // folder + name, as given.
    QString path() const { return m_path; }
    // Why the picture is not saved, naming it; empty while it may be.
    QString message() const { return m_message; }

private:
    enum class Route {
        Undecided, // the header is not read yet
        Stream,    // to the temporary file as it comes
        Convert,   // gathered in memory, converted at the end
    };

    // Waits while the batch is held; false (the target refused) once it is
    // stopped.
    bool passGate();
    bool judge(bool ended);
    // The picture, of format, is checked to come whole from here on.
    void startCheck(const QByteArray &format);
    // The body has ended: whether the picture came whole.
    bool checkWhole();
    bool startStream();
    bool writeOut(const QByteArray &bytes);
    bool fail(const QString &message);
    // A write of the target failed: error is its text, failure its value.
    bool writeFailed(const QString &error, const FileError &failure);
    void drop();

    QString m_orderRoot;
    QString m_folder;
    QString m_name;
    bool m_asText = false;
    QString m_path;
    QString m_root;
    QString m_fsFolder;
    QString m_fsTarget;
    Route m_route = Route::Undecided;
    // The body so far while it is judged; the whole body to convert.
    QByteArray m_head;
    int m_nextLook = 0;
    QByteArray m_wanted;
    std::unique_ptr<HeldFolder::TempFile> m_temp;
    std::unique_ptr<PictureCheck> m_check;
    QString m_message;
    std::shared_ptr<RunGate> m_gate;
};

// Writes one downloaded picture or text into an order folder, off the GUI
// thread (see FJDownloadTarget).
class FJDownloadSave : public QRunnable
{
public:
    // The job reports to owner's slot onDownloadSaved(int sequence, bool ok,
    // QString path, QString message) by a queued call. The owner waits for
    // its pool before it goes, so it outlives the job. The job passes gate,
    // when given, before it writes the body already downloaded into target.
    FJDownloadSave(std::shared_ptr<FJDownloadTarget> target, int sequence, QObject *owner,
                   std::shared_ptr<RunGate> gate = nullptr);

    void run() override;

    // The work itself: path is folder + name, folder lying in the order
    // folder orderRoot; message the failure text ("<name> ..." or the
    // refusal of a link), empty on success.
    static bool save(const QByteArray &data, const QString &orderRoot, const QString &folder, const QString &name,
                     bool asText, QString *path, QString *message);

    // The image format the bytes hold ("jpeg", "png" ...), empty when they
    // are no picture Qt reads. Only the header is looked at.
    static QByteArray formatOf(const QByteArray &data);
    // The format a file name's suffix asks for; empty when Qt cannot write it.
    static QByteArray formatForName(const QString &name);

private:
    std::shared_ptr<FJDownloadTarget> m_target;
    int m_sequence = 0;
    QObject *m_owner = nullptr;
    std::shared_ptr<RunGate> m_gate;
};

// The downloads of the design-split window. They run on a thread of their
// own with one client (its connections reused from picture to picture), so
// the bodies are written to their temporary files off the GUI thread while
// the window goes on. Destroyed, it aborts what is still on its way, whose
// temporary files go.
class FJDownloader : public QObject
{
    Q_OBJECT

public:
    // ok: the whole body is in target, to be finished; otherwise target's
    // message() says why it was refused, or is empty when the download
    // itself failed (the line, the server, an empty body).
    using Done = std::function<void(bool ok, const std::shared_ptr<FJDownloadTarget> &target)>;

    explicit FJDownloader(QObject *parent = nullptr);
    ~FJDownloader() override;

    // Downloads url into target; done is called on this object's thread,
    // unless it goes first.
    void fetch(const QString &url, const std::shared_ptr<FJDownloadTarget> &target, Done done);

    // The largest body taken: ImageDecode::kMaxDownloadBytes unless a test
    // changes it.
    static void setMaxBodyBytes(qint64 bytes);
    static qint64 maxBodyBytes();

private:
    QThread *m_thread = nullptr;
    // Lives on m_thread, with the client.
    QObject *m_worker = nullptr;
    BaseReq *m_client = nullptr;
};
