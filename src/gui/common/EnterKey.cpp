// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/EnterKey.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace zd::gui {

// Both Return and the keypad Enter count. A focused push button is clicked in place of the action,
// and true is returned either way, so the caller does not handle the key again.
bool pressEnter(QWidget* window, const QKeyEvent* event, QAbstractButton* action) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if (auto* button = qobject_cast<QPushButton*>(window->focusWidget()))
        button->click();
    else
        action->click();
    return true;
}

} // namespace zd::gui
