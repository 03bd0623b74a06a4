/*
 * Turns Return and keypad Enter into a click on the focused push button or on the given main
 * button, taking the key either way.
 */
#include "public/dialogkeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace DialogKeys {

bool pressOnEnter(QWidget *window, QKeyEvent *event, QAbstractButton *mainButton)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    event->accept();
    auto *focused = qobject_cast<QPushButton *>(window->focusWidget());
    // A hidden focused button falls back to mainButton, but a visible disabled one does not, so
    // then nothing is pressed.
    QAbstractButton *pressed = focused && focused->isVisible() ? focused : mainButton;
    if (pressed && pressed->isEnabled() && pressed->isVisible())
        pressed->click();
    return true;
}

} // namespace DialogKeys
