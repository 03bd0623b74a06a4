#pragma once

#include <QMetaType>
#include <QString>

// Why the engine did not run an order it was handed, as a value: the other
// orders of the batch run, and the window says this one's cause with its
// failure. The Chinese text is made by text(), where it is shown.
struct TfOrderFault
{
    enum class Kind {
        None,
        // An order taken up again (some of its copies were made by an
        // earlier run) whose folder is gone: those copies are gone with it,
        // and a folder made afresh would hold only the rest.
        FolderGone,
    };

    Kind kind = Kind::None;
    // The order's folder, in the file system's form.
    QString folder;

    bool isFault() const { return kind != Kind::None; }
    // The kind as the user reads it, in Chinese.
    static QString label(Kind kind);
    // The label with the folder and what the user can do.
    QString text() const;
};

Q_DECLARE_METATYPE(TfOrderFault)
