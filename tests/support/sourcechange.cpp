/*
 * Installs a SourceFile read hook that changes one file on disk the first time it is read at or
 * past a given offset, or for FailRead only reports a failed read. The file's contents are read
 * when the object is made; Truncate and Rewrite work from them. A single atomic flag records that
 * the change took place and stops any repeat. The destructor clears the hook.
 */
#include "tests/support/sourcechange.h"

#include <atomic>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "base/sourcefile.h"

namespace {

// Shared by every SourceChange; each constructor sets it back to false.
std::atomic_bool gHappened{false};

QString cleaned(const QString &path)
{
    // Makes relative and absolute spellings of the same path compare equal. Symbolic links are not
    // resolved.
    return QFileInfo(path).absoluteFilePath();
}

// Every byte changed, in place: the reader's handle sees the same file
// change, as a program saving over it would make it.
bool rewrite(const QString &path, const QByteArray &original)
{
    QByteArray other = original;
    // Inverting each bit changes every byte while keeping the size.
    for (char &c : other)
        c = char(~c);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(other) != other.size())
        return false;
    // A later time even where the clock is coarse.
    return file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
}

bool change(const QString &path, SourceChange::Kind kind, const QByteArray &original)
{
    QFile file(path);
    switch (kind) {
    case SourceChange::Kind::Truncate:
        // Cuts the file to half its original size; 1000 bytes become 500.
        return file.resize(original.size() / 2);
    case SourceChange::Kind::Rewrite:
        return rewrite(path, original);
    case SourceChange::Kind::Grow:
        return file.open(QIODevice::Append) && file.write(QByteArray(4096, 'x')) == 4096;
    case SourceChange::Kind::FailRead:
        // Nothing on disk changes, so the hook only has to report the failure.
        return true;
    }
    return false;
}

} // namespace

SourceChange::SourceChange(const QString &path, qint64 offset, Kind kind)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_original = file.readAll();
    gHappened = false;
    const QString target = cleaned(path);
    const QByteArray original = m_original;
    SourceFile::setReadHook([target, offset, kind, original](const QString &read, qint64 at) {
        // Reads before the offset, reads of other files and every read after the change are passed
        // through.
        if (at < offset || gHappened.load() || cleaned(read) != target)
            return true;
        // The flag is set only when the change succeeded, so a failed change is tried again on the
        // next read.
        gHappened = change(target, kind, original);
        // Only FailRead returns false, and only on the one read that set the flag.
        return kind != Kind::FailRead;
    });
}

SourceChange::~SourceChange()
{
    SourceFile::setReadHook(nullptr);
}

bool SourceChange::happened() const
{
    return gHappened.load();
}

const char *SourceChange::name(Kind kind)
{
    switch (kind) {
    case Kind::Truncate:
        return "cut short";
    case Kind::Rewrite:
        return "written over, same size";
    case Kind::Grow:
        return "grown";
    case Kind::FailRead:
        return "read fails";
    }
    return "";
}
