#pragma once

#include <functional>

#include <QMessageBox>
#include <QSize>
#include <QString>
#include <QStringList>

#include "base/boxtext.h"

class QDialog;
class QWidget;

// The one place where the program runs a modal box or dialog. Tests install
// a hook that answers the box (and records what it said) instead of waiting
// for a user; the program itself always runs the box's own event loop.
namespace ModalBox {

// Runs dialog->exec(), or the hook when one is installed; returns the result.
// A message box gets the program's box look first (applyBoxLook).
int exec(QDialog *dialog);

// The look every message box of the program has, whatever window it is
// shown over: a white box with an edge, dark text and framed buttons. A box
// is a child of its window and would otherwise take the window's style
// sheet (flat frameless buttons, transparent panels). Rules the box already
// has (a window's own box look) come after these and so win over them.
void applyBoxLook(QMessageBox *box);

// The hook receives the dialog (a QMessageBox for message boxes) already
// built and returns the result exec() would have returned.
using Hook = std::function<int(QDialog *)>;
void setHook(Hook hook);

// A message box with one OK button over parent, run through exec(). The box
// is a child of parent and may go with it while it is open (a window closed
// from under its own box), so it never lives on the caller's stack. Its
// text keeps its shape (BoxText) in the room of the screen it is shown on:
// its own words, its lists cut to what fits, and never taller than the
// screen. The details are those given, else the whole text when the box
// left anything of it out.
//
// Which box when: a ModalBox box holds the program until it is answered,
// and shows only what fits on a screen without scrolling (its details
// scroll), so it is the box for a question that must be answered before
// anything goes on (before a delete, an overwrite or a close) and for the
// end of a run. SimpleDialog returns at once, answers through a callback
// and scrolls its whole text: it is the dialog for a list the user reads at
// leisure (an order's deleted files) and for a notice that need not stop
// the window.
int showMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title, const BoxText &text,
                const QString &styleSheet = QString(), const QString &details = QString());

// A box with buttons over parent, shaped and run like showMessage; the
// default button is the one a slip of Enter presses. Returns the button
// the user pressed (NoButton when the box went unanswered).
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const BoxText &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                const QString &details = QString());

// A question with 是 and 否 over parent (否 by default: a slip of Enter
// does not confirm). True for 是.
bool askYesNo(QWidget *parent, const QString &title, const BoxText &text, const QString &details = QString());

// The open-files dialog (several existing files), or the files hook when
// one is installed; an empty list when the user cancels. Like the folder
// dialog it starts at the folder last used in this run (else the user's
// home), runs through exec(), and a pick makes its folder the last used.
QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &filter);

// Tests answer the open-files dialog with the files it would have returned.
using FilesHook = std::function<QStringList(QWidget *parent, const QString &caption, const QString &filter)>;
void setFilesHook(FilesHook hook);

// The folder dialog (existing folders only), or the folder hook when one is
// installed; an empty path when the user cancels. The dialog starts at the
// folder last picked in this run, or the one whose files were last picked
// (else the user's home), and runs through exec(), so the hook of exec()
// sees it when no folder hook is installed.
QString pickFolder(QWidget *parent, const QString &caption);

// Tests answer the folder dialog with the folder it would have returned.
using FolderHook = std::function<QString(QWidget *parent, const QString &caption)>;
void setFolderHook(FolderHook hook);

// The size Qt's own file or folder dialog opens at, on a screen whose free
// area is available, when its columns and names need textNeeds.
QSize pickerSize(const QSize &textNeeds, const QSize &available);

} // namespace ModalBox
