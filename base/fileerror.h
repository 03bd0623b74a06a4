#pragma once

#include <QMetaType>
#include <QString>

// Why a file operation failed, as a value: the cause, the system's own code
// when the system gave one, and the file or folder concerned. Callers decide
// on the cause (a full volume stops a batch, a cancel is no failure of the
// file); the Chinese text is made from it once, where it is shown.
//
// One table of causes serves every platform: the system codes of POSIX and
// of Windows map to the same causes, so a decision made on a cause holds on
// both.
struct FileError
{
    enum class Cause {
        None, // no failure
        Unknown,
        DiskFull, // a full volume or quota, also a file too large for it
        NoPermission,
        ReadOnly,
        Missing,
        NotAFolder,
        IsAFolder,
        LinkOnWay,
        BadName,
        TooLong,
        Exists,
        InUse,
        TooManyOpen,
        ReadWrite,
        NotRegular,
        OtherDisk,
        ShareGone, // the network is down, the share was unmounted or replaced
        NoMemory,
        Unsupported,
        Interrupted,
        BeingDeleted,
        // The program's own causes, which no system code gives.
        Cancelled,     // a stop or a cancel came before the file was done
        SourceChanged, // the source was cut short or written over while it was read
        Refused,       // a link or no regular file in the way, or a path leaving its folder
        Other,         // the operation's own text says why (an encoder's, a folder not open)
    };

    Cause cause = Cause::None;
    // errno on POSIX, GetLastError() on Windows; 0 when the cause is not the
    // system's.
    int code = 0;
    // The file or folder the failure concerns, in the file system's form;
    // empty when the failure names none.
    QString path;

    bool isFailure() const { return cause != Cause::None; }
    // The cause as the user reads it, in Chinese.
    QString text() const { return causeText(cause); }

    // The failure of a system call with the platform's code (errno,
    // GetLastError()).
    static FileError ofCode(int code, const QString &path = QString());
    static FileError of(Cause cause, const QString &path = QString());

    // The cause of a platform code; the two tables are kept on every
    // platform, so each is checked everywhere.
    static Cause causeOfCode(int code);
    static Cause posixCause(int code);
    static Cause windowsCause(quint32 code);

    // The Chinese text of a cause. Unknown (and Other, whose text the
    // operation gives) read as a generic cause, never as a number.
    static QString causeText(Cause cause);

    // Whether the user or the volume may not change the file (no
    // permission, a read-only volume), as opposed to a disk or share that
    // failed.
    bool isPermission() const { return cause == Cause::NoPermission || cause == Cause::ReadOnly; }
};

Q_DECLARE_METATYPE(FileError)
