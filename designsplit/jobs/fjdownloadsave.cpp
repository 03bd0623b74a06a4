#include "designsplit/jobs/fjdownloadsave.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>
#include <QThread>

#include <utility>

#include "base/basereq.h"
#include "base/confined.h"
#include "base/fileops.h"
#include "base/handover.h"
#include "base/pathutil.h"
#include "base/safename.h"
#include "base/shareroot.h"
#include "designsplit/jobs/fjlog.h"
#include "designsplit/jobs/fjwrites.h"
#include "imaging/imagedecode.h"
#include "imaging/picturecheck.h"
#include "imaging/tfimageprocessing.h"

namespace {

// What of a body is kept to read its header before it is judged: a JPEG's
// frame header follows its EXIF, ICC and XMP blocks, a few hundred KiB at
// the most in a camera's or an editor's file.
constexpr int kHeadBytes = 1024 * 1024;
// The first look at a header, doubled at each look that found it short.
constexpr int kFirstLookBytes = 1024;
// A body this long whose start no image format recognises is no picture.
constexpr int kSniffBytes = 4096;

qint64 s_maxBodyBytes = ImageDecode::kMaxDownloadBytes;

QByteArray canonical(QByteArray format)
{
    format = format.toLower();
    if (format == "jpg")
        return "jpeg";
    if (format == "tif")
        return "tiff";
    return format;
}

} // namespace

// ------------------------------------------------------------ target

FJDownloadTarget::FJDownloadTarget(const QString &orderRoot, const QString &folder, const QString &name, bool asText,
                                   std::shared_ptr<RunGate> gate)
    : m_orderRoot(orderRoot)
    , m_folder(folder)
    , m_name(name)
    , m_asText(asText)
    , m_path(folder + name)
    , m_nextLook(kFirstLookBytes)
    , m_gate(std::move(gate))
{
}

bool FJDownloadTarget::passGate()
{
    // While the close question is open nothing new appears in the order
    // folder, not even a temporary file: the download waits here.
    if (!m_gate || m_gate->pass())
        return true;
    if (m_gate->isRootLost())
        return fail(m_gate->root()->goneText());
    return fail(m_name + QStringLiteral(" 未保存：已停止"));
}

FJDownloadTarget::~FJDownloadTarget() = default;

bool FJDownloadTarget::fail(const QString &message)
{
    m_message = message;
    drop();
    return false;
}

void FJDownloadTarget::drop()
{
    // The temporary file goes with its device; the target keeps what it had.
    m_temp.reset();
    m_head = QByteArray();
}

bool FJDownloadTarget::writeFailed(const QString &error, const FileError &failure)
{
    qCWarning(lcDesignSplit) << "保存失败:" << m_fsTarget << error;
    const QString why = FJWrites::cause(m_fsTarget, m_root, error, failure);
    return fail(m_name + QStringLiteral(" 保存失败") + (why.isEmpty() ? QString() : QStringLiteral("：") + why));
}

bool FJDownloadTarget::prepare()
{
    if (!passGate())
        return false;
    // The name comes from the service: one that is not a plain file name
    // would be written somewhere else than the folder it is meant for.
    if (!SafeName::isClean(m_name))
        return fail(m_name + QStringLiteral(" 文件名非法"));
    m_root = PathUtil::toFs(m_orderRoot);
    m_fsFolder = PathUtil::toFs(m_folder);
    m_fsTarget = PathUtil::toFs(m_path);
    // Refused before anything is made: a linked folder on the way is no
    // place for the order's files, and neither is a link at the target.
    const QString refusal = Confined::writeRefusal(m_fsTarget, m_root);
    if (!refusal.isEmpty()) {
        qCWarning(lcDesignSplit) << "拒绝写入:" << refusal;
        return fail(refusal);
    }
    QString error;
    if (!Confined::makePath(m_fsFolder, m_root, &error)) {
        qCWarning(lcDesignSplit) << "保存失败:" << error;
        return fail(m_name + QStringLiteral(" 保存失败：") + error);
    }
    return true;
}

bool FJDownloadTarget::startStream()
{
    m_route = Route::Stream;
    if (!passGate())
        return false;
    QString error;
    const HeldFolder held = Confined::holdFolderOf(m_fsTarget, m_root, &error);
    if (!held.isValid())
        return writeFailed(error, FileError::of(FileError::Cause::Other, m_fsTarget));
    FileError failure;
    m_temp = FileOps::beginStreamed(held, QFileInfo(m_fsTarget).fileName(), &error, &failure);
    if (!m_temp)
        return writeFailed(error, failure);
    const QByteArray head = std::exchange(m_head, QByteArray());
    return head.isEmpty() || writeOut(head);
}

bool FJDownloadTarget::writeOut(const QByteArray &bytes)
{
    if (m_temp && m_temp->write(bytes) == bytes.size())
        return true;
    const int code = m_temp ? m_temp->failure() : 0;
    if (code)
        return writeFailed(HeldFolder::errorText(code), FileError::ofCode(code, m_fsTarget));
    return writeFailed(QStringLiteral("写入失败"), FileError::of(FileError::Cause::Other, m_fsTarget));
}

bool FJDownloadTarget::write(const QByteArray &piece)
{
    if (!m_message.isEmpty())
        return false;
    // Once the route is chosen; before, the piece joins the head, which the
    // check takes whole when it starts.
    if (m_check && m_route != Route::Undecided)
        m_check->add(piece);
    switch (m_route) {
    case Route::Stream:
        return writeOut(piece);
    case Route::Convert:
        if (m_head.size() + qint64(piece.size()) > ImageDecode::kMaxFileBytes) {
            // Too large to be decoded whole: kept as it came.
            qCDebug(lcDesignSplit) << "图片文件过大，不转换格式，按原样保存:" << m_name;
            return startStream() && writeOut(piece);
        }
        m_head += piece;
        return true;
    case Route::Undecided:
        break;
    }
    m_head += piece;
    if (m_asText)
        return startStream();
    if (m_head.size() < m_nextLook)
        return true;
    return judge(false);
}

bool FJDownloadTarget::complete()
{
    if (!m_message.isEmpty())
        return false;
    if (m_route == Route::Undecided && !(m_asText ? startStream() : judge(true)))
        return false;
    return checkWhole();
}

void FJDownloadTarget::startCheck(const QByteArray &format)
{
    m_check = std::make_unique<PictureCheck>(format, ImageDecode::kMaxCheckBytes);
    m_check->add(m_head);
}

bool FJDownloadTarget::checkWhole()
{
    if (!m_check)
        return true;
    QString why;
    const PictureCheck::Verdict verdict = m_check->finish(&why);
    m_check.reset();
    switch (verdict) {
    case PictureCheck::Verdict::Whole:
    case PictureCheck::Verdict::NotJudged:
        return true;
    case PictureCheck::Verdict::CutShort:
        qCWarning(lcDesignSplit) << "图片不完整，不保存:" << m_name << why;
        return fail(m_name + QStringLiteral(" 未下载：") + TfImage::truncatedText());
    case PictureCheck::Verdict::TooLarge:
        qCWarning(lcDesignSplit) << "图片过大，无法检查是否完整:" << m_name << why;
        return fail(m_name + QStringLiteral(" 未下载：图片过大，无法检查是否完整"));
    case PictureCheck::Verdict::Broken:
        break;
    }
    qCWarning(lcDesignSplit) << "图片数据已损坏，不保存:" << m_name << why;
    return fail(m_name + QStringLiteral(" 不是有效的图片"));
}

bool FJDownloadTarget::judge(bool ended)
{
    const QByteArray format = FJDownloadSave::formatOf(m_head);
    if (format.isEmpty()) {
        if (ended || m_head.size() >= kSniffBytes) {
            qCDebug(lcDesignSplit) << "Failed to read image:" << m_name;
            return fail(m_name + QStringLiteral(" 不是有效的图片"));
        }
        m_nextLook = qMin(m_head.size() * 2, kHeadBytes);
        return true;
    }
    QBuffer buffer(&m_head);
    buffer.open(QIODevice::ReadOnly);
    // Counted in the head as it grows: a header crowded with segments is
    // refused before Qt's reader spends minutes on it.
    QString crowded;
    if (!ImageDecode::qtMayRead(&buffer, &crowded)) {
        qCWarning(lcDesignSplit) << "拒绝文件头异常的图片:" << m_name << crowded;
        return fail(m_name + QStringLiteral(" 未下载：") + crowded);
    }
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    const QByteArray wanted = FJDownloadSave::formatForName(m_name);
    const bool asReceived = wanted.isEmpty() || wanted == format;
    if (!size.isValid() || size.isEmpty()) {
        if (ended) {
            qCDebug(lcDesignSplit) << "Failed to read image:" << reader.errorString();
            return fail(m_name + QStringLiteral(" 不是有效的图片"));
        }
        if (m_head.size() < kHeadBytes) {
            m_nextLook = qMin(m_head.size() * 2, kHeadBytes);
            return true;
        }
        // No size within the head (a TIFF may keep it at its end): a picture
        // kept as it came is never decoded here, one to convert would be.
        if (!asReceived)
            return fail(m_name + QStringLiteral(" 不是有效的图片"));
        return startStream();
    }
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > ImageDecode::kMaxDownloadPixels) {
        qCWarning(lcDesignSplit) << "拒绝过大的图片:" << m_name << size;
        return fail(QStringLiteral("%1 未下载：图片尺寸过大（%2 x %3，超过 %4 万像素）")
                        .arg(m_name)
                        .arg(size.width())
                        .arg(size.height())
                        .arg(ImageDecode::kMaxDownloadPixels / 10000));
    }
    startCheck(format);
    if (!asReceived && pixels <= ImageDecode::kMaxWholePixels) {
        m_route = Route::Convert;
        m_wanted = wanted;
        return true;
    }
    if (!asReceived)
        qCDebug(lcDesignSplit) << "图片过大，不转换格式，按原样保存:" << m_name << size;
    return startStream();
}

void FJDownloadTarget::refuseOversized(qint64 cap)
{
    fail(QStringLiteral("%1 未下载：文件过大（超过 %2 MB）").arg(m_name).arg(cap / (1024 * 1024)));
}

void FJDownloadTarget::reportStalled()
{
    fail(QStringLiteral("%1 未下载：下载停滞（%2 秒内几乎没有收到数据）").arg(m_name).arg(BaseReq::stallWindow() / 1000));
}

bool FJDownloadTarget::finish()
{
    if (!complete())
        return false;
    QString error;
    FileError failure;
    if (m_route == Route::Stream) {
        if (!FileOps::commitStreamed(std::move(m_temp), &error, &failure))
            return writeFailed(error, failure);
        qCDebug(lcDesignSplit) << (m_asText ? "文件保存成功:" : "保存的照片路径：") << m_fsTarget;
        return true;
    }
    QString why;
    const QImage image = ImageDecode::decode(std::exchange(m_head, QByteArray()), QSize(), &why);
    if (image.isNull()) {
        qCDebug(lcDesignSplit) << "Failed to read image:" << why;
        return fail(m_name + QStringLiteral(" 不是有效的图片"));
    }
    if (!Confined::writeImage(m_fsTarget, m_root, image, m_wanted, 100, &error, &failure))
        return writeFailed(error, failure);
    qCDebug(lcDesignSplit) << "保存的照片路径：" << m_fsTarget;
    return true;
}

// ------------------------------------------------------------ save job

FJDownloadSave::FJDownloadSave(std::shared_ptr<FJDownloadTarget> target, int sequence, QObject *owner,
                               std::shared_ptr<RunGate> gate)
    : m_target(std::move(target))
    , m_sequence(sequence)
    , m_owner(owner)
    , m_gate(std::move(gate))
{
    setAutoDelete(true);
}

QByteArray FJDownloadSave::formatOf(const QByteArray &data)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return QByteArray();
    return canonical(QImageReader::imageFormat(&buffer));
}

QByteArray FJDownloadSave::formatForName(const QString &name)
{
    const QByteArray format = canonical(QFileInfo(name).suffix().toLatin1());
    if (format.isEmpty())
        return QByteArray();
    for (const QByteArray &known : QImageWriter::supportedImageFormats()) {
        if (canonical(known) == format)
            return format;
    }
    return QByteArray();
}

bool FJDownloadSave::save(const QByteArray &data, const QString &orderRoot, const QString &folder,
                          const QString &name, bool asText, QString *path, QString *message)
{
    FJDownloadTarget target(orderRoot, folder, name, asText);
    const bool ok = target.prepare() && target.write(data) && target.finish();
    if (path)
        *path = target.path();
    if (message)
        *message = target.message();
    return ok;
}

void FJDownloadSave::run()
{
    if (m_gate && !m_gate->pass() && !m_gate->isRootLost())
        return;
    // Past a gate that found the share gone, the save says so and writes
    // nothing; one written while the share went is no picture saved.
    const bool lost = m_gate && m_gate->isRootLost();
    bool ok = !lost && m_target->finish();
    const QString path = m_target->path();
    QString message = m_target->message();
    if (m_gate && m_gate->root() && (lost || (ok && !m_gate->root()->isThere()))) {
        ok = false;
        message = m_gate->root()->goneText();
    }
    // The body and its temporary file go now, not with the last copy of the
    // pointer.
    m_target.reset();
    if (!m_owner)
        return;
    QMetaObject::invokeMethod(m_owner, "onDownloadSaved", Qt::QueuedConnection, Q_ARG(int, m_sequence),
                              Q_ARG(bool, ok), Q_ARG(QString, path), Q_ARG(QString, message));
}

// ------------------------------------------------------------ downloader

FJDownloader::FJDownloader(QObject *parent)
    : QObject(parent)
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("FJDownloader"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    // The client and the connections it makes live on the thread.
    m_client = new BaseReq;
    m_client->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_client, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

FJDownloader::~FJDownloader()
{
    // The client goes with its thread, and the replies still open with it:
    // their callbacks never run, their temporary files are removed.
    m_thread->quit();
    m_thread->wait();
}

void FJDownloader::setMaxBodyBytes(qint64 bytes)
{
    s_maxBodyBytes = bytes;
}

qint64 FJDownloader::maxBodyBytes()
{
    return s_maxBodyBytes;
}

void FJDownloader::fetch(const QString &url, const std::shared_ptr<FJDownloadTarget> &target, Done done)
{
    const qint64 cap = s_maxBodyBytes;
    BaseReq *client = m_client;
    QObject *self = this;
    // Back on this object's thread, while it is there.
    const auto report = [self, target, done](bool ok) {
        HandOver::post(self, [target, done, ok]() {
            if (done)
                done(ok, target);
        });
    };
    HandOver::post(m_worker, [client, url, target, cap, report]() {
        // The folder is made and the file written here, off the window's
        // thread: a target on a share may take its time.
        if (!target->prepare()) {
            report(false);
            return;
        }
        client->downloadTo(
            url, cap, [target](const QByteArray &piece) { return target->write(piece); },
            [target, cap, report](BaseReq::DownloadEnd end, qint64 received) {
                switch (end) {
                case BaseReq::DownloadEnd::Done:
                    // An empty body is a failed download, as it always was.
                    report(received > 0 && target->complete());
                    return;
                case BaseReq::DownloadEnd::TooLarge:
                    target->refuseOversized(cap);
                    report(false);
                    return;
                case BaseReq::DownloadEnd::Stalled:
                    target->reportStalled();
                    report(false);
                    return;
                case BaseReq::DownloadEnd::Refused:
                case BaseReq::DownloadEnd::Failed:
                    break;
                }
                report(false);
            });
    });
}
