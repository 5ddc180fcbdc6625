// SPDX-License-Identifier: GPL-3.0-or-later
// The Enter key in the program's windows: a focused button takes Enter for itself; anywhere else
// Enter presses the window's action button, so that a form is sent from whichever field the player
// typed last.
#pragma once

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace zd::gui {

// For a window's keyPressEvent: true when the event was Enter and has been acted on, false when the
// window handles it as any other key.
bool pressEnter(QWidget* window, const QKeyEvent* event, QAbstractButton* action);

} // namespace zd::gui
