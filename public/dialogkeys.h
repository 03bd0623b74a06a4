#pragma once

class QAbstractButton;
class QKeyEvent;
class QWidget;

// How Return and the keypad's Enter act in the program's own windows and
// dialogs, whatever their buttons' default settings: the key does what the
// focused push button does, as Space does, so Enter on 取消 cancels and
// never confirms. Only where no push button has the focus (a text field, a
// check box) does it press the window's main button, as a click on it would.
namespace DialogKeys {

// Enter or Return that reached window (from its fields, which leave the key
// to the window): the focused push button of window is pressed, else
// mainButton, when enabled (a disabled or busy button sends nothing).
// Returns whether the key was one of the two; it is then taken.
bool pressOnEnter(QWidget *window, QKeyEvent *event, QAbstractButton *mainButton);

} // namespace DialogKeys
