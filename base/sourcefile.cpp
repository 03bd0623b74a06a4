#include "base/sourcefile.h"

#include <atomic>
#include <mutex>

#include "base/fileops.h"

namespace {

std::mutex gHookMutex;
SourceFile::ReadHook gHook;
// Read without the lock: decoders make many small reads, and only tests set
// a hook.
std::atomic_bool gHooked{false};

SourceFile::ReadHook readHook()
{
    if (!gHooked.load(std::memory_order_acquire))
        return SourceFile::ReadHook();
    std::lock_guard<std::mutex> lock(gHookMutex);
    return gHook;
}

} // namespace

void SourceFile::setReadHook(ReadHook hook)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gHook = std::move(hook);
    gHooked.store(bool(gHook), std::memory_order_release);
}

SourceFile::SourceFile(const QString &path)
    : m_path(path)
{
    if (!FileOps::openSource(path, &m_file, &m_openError))
        return;
    m_builtIn = m_file.handle() < 0;
    if (m_builtIn) {
        m_size = m_file.size();
    } else if (HeldFolder::stampOf(m_file, &m_stamp)) {
        m_size = m_stamp.size;
    } else {
        m_file.close();
        m_openError = readFailedText();
        return;
    }
    // Unbuffered: every read is this device's own, so none goes past the
    // size fixed here, and a position is the file's.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SourceFile::~SourceFile()
{
    close();
}

bool SourceFile::atEnd() const
{
    return m_failed || m_cutShort || QIODevice::atEnd();
}

qint64 SourceFile::bytesAvailable() const
{
    return m_failed || m_cutShort ? 0 : QIODevice::bytesAvailable();
}

bool SourceFile::seek(qint64 pos)
{
    if (pos < 0 || !m_file.seek(pos))
        return false;
    return QIODevice::seek(pos);
}

void SourceFile::close()
{
    if (QIODevice::isOpen())
        QIODevice::close();
    m_file.close();
}

qint64 SourceFile::readData(char *data, qint64 maxSize)
{
    if (m_failed)
        return -1;
    const qint64 at = m_file.pos();
    const ReadHook hook = readHook();
    if (hook && !hook(m_path, at)) {
        m_failed = true;
        setErrorString(readFailedText());
        return -1;
    }
    const qint64 want = qMin(maxSize, m_size - at);
    if (want <= 0)
        return 0;
    const qint64 got = m_file.read(data, want);
    if (got < 0) {
        m_failed = true;
        setErrorString(m_file.errorString());
        return -1;
    }
    // A file read reads on to its end: fewer bytes than the size fixed at
    // the open means the file is shorter now.
    if (got < want)
        m_cutShort = true;
    return got;
}

qint64 SourceFile::writeData(const char *, qint64)
{
    return -1;
}

SourceFile::Check SourceFile::check() const
{
    if (m_failed)
        return Check::ReadFailed;
    if (m_cutShort)
        return Check::Changed;
    if (m_builtIn)
        return Check::Whole;
    HeldFolder::Stamp now;
    if (!HeldFolder::stampOf(m_file, &now))
        return Check::ReadFailed;
    return now == m_stamp ? Check::Whole : Check::Changed;
}

QString SourceFile::causeOf(Check check)
{
    switch (check) {
    case Check::Whole:
        break;
    case Check::ReadFailed:
        return QStringLiteral("源文件") + readFailedText();
    case Check::Changed:
        return changedText();
    }
    return QString();
}

QString SourceFile::changedText()
{
    return FileError::causeText(FileError::Cause::SourceChanged);
}

QString SourceFile::readFailedText()
{
    return QStringLiteral("读取失败");
}
