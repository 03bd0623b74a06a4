#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// Changes a file while a job reads it, at a point the test chooses: the
// first read of that file starting at or after offset (SourceFile's read
// hook, on the reading thread). So a copy meets a source cut short, written
// over with the same size, or failing to read, between two of its own reads,
// every time, with no timing involved. Installed for its lifetime; one at a
// time.
class SourceChange
{
public:
    enum class Kind {
        Truncate,  // cut to half its size
        Rewrite,   // every byte changed, the same size, a later time
        Grow,      // bytes added at its end
        FailRead,  // that read fails, as an I/O error on a share would
    };

    SourceChange(const QString &path, qint64 offset, Kind kind);
    ~SourceChange();
    SourceChange(const SourceChange &) = delete;
    SourceChange &operator=(const SourceChange &) = delete;

    // Whether the change was made (the job read that far).
    bool happened() const;

    // What the file held before the change.
    QByteArray original() const { return m_original; }

    static const char *name(Kind kind);

private:
    QByteArray m_original;
};

Q_DECLARE_METATYPE(SourceChange::Kind)
