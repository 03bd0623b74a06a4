#pragma once

#include <functional>

#include <QFile>
#include <QIODevice>
#include <QString>

#include "base/heldfolder.h"

// The source of a copy or a decode, read as it was when it was opened. A
// user's or a share's file can be cut short or written over while it is
// read; a copy of it would then be short, or mix old bytes with new, and
// still look whole. So its size and last-write time are fixed at the open
// (from the open handle), no read goes past that size, and before anything
// made from it is committed check() reads both again from the handle.
//
// Opened as FileOps::openSource() opens (a regular file, without blocking,
// never through a link at its name; the program's own resources as they
// are). Read through this device: it is seekable, so picture readers work
// on it directly.
class SourceFile : public QIODevice
{
public:
    // How the reads of the file went, asked once they are done.
    enum class Check {
        Whole,      // no read failed; size and time are those of the open
        ReadFailed, // a read failed (an I/O error, a share gone)
        Changed,    // cut short, grown or written over since the open
    };

    explicit SourceFile(const QString &path);
    ~SourceFile() override;

    // Why the file is not open (isOpen() false), as a cause the caller puts
    // after the file's name or "源文件" (see HeldFolder::openSource()).
    QString openError() const { return m_openError; }
    QString path() const { return m_path; }
    // The file underneath, for its permissions.
    const QFile &file() const { return m_file; }

    // The size fixed at the open.
    qint64 size() const override { return m_size; }
    // At its end also once a read failed or met the file's end early, so
    // that no reader waits for bytes that will not come.
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    bool seek(qint64 pos) override;
    void close() override;

    // The reads so far, and the file's size and time read again now.
    Check check() const;
    // The cause of a check other than Whole, for the user: "源文件读取失败",
    // "拷贝时原文件已改变"; empty for Whole.
    static QString causeOf(Check check);
    static QString changedText();
    static QString readFailedText();

    // For tests: called before every read of every source with the path and
    // the offset the read starts at, on the reading thread; false makes
    // that read fail as an I/O error would. Empty: no hook.
    using ReadHook = std::function<bool(const QString &path, qint64 offset)>;
    static void setReadHook(ReadHook hook);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QFile m_file;
    QString m_path;
    QString m_openError;
    HeldFolder::Stamp m_stamp;
    qint64 m_size = 0;
    // A resource built into the program: nothing can change it.
    bool m_builtIn = false;
    bool m_failed = false;
    bool m_cutShort = false;
};
