#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWidget>

// A user at the keyboard: each key goes to whatever has the focus in the
// window, as the window system would send it, not to a widget the test
// picked. A key is a Qt::Key, with Qt::KeypadModifier (the keypad's Enter)
// or Qt::ShiftModifier or'ed in where the key needs it.
namespace KeyWalk {

using Keys = QList<int>;

inline void press(QWidget *window, int key)
{
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key(key & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
}

// Presses the keys in window, one after the other, and stops once the
// window has closed (a key after the answer would go to the window below).
inline void walk(QWidget *window, const Keys &keys)
{
    QPointer<QWidget> alive(window);
    for (const int key : keys) {
        if (!alive || !alive->isVisible())
            return;
        press(alive, key);
    }
}

// Answers a modal box by keys instead of running its event loop: the box
// is shown, walked, and its result is what the keys made of it. A box the
// keys did not close counts as unanswered (*open set) and is rejected.
inline int answer(QDialog *box, const Keys &keys, bool *open = nullptr)
{
    box->show();
    QApplication::setActiveWindow(box);
    walk(box, keys);
    const bool stillOpen = box->isVisible();
    if (open)
        *open = stillOpen;
    if (stillOpen)
        box->reject();
    return box->result();
}

} // namespace KeyWalk
