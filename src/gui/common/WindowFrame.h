// SPDX-License-Identifier: GPL-3.0-or-later
// What every window of the program shares in its frame: the title bar's buttons, the icon, the
// font, the size it opens at, the margins its layout keeps from the window's edges, where it stood
// when the player last left it, and the way a window is brought before the player when a button
// opens it.
#pragma once

#include <QSize>
#include <QString>
#include <Qt>

class QLayout;
class QWidget;

namespace zd::gui {

// A title bar with the system menu, minimise, maximise and close.
inline constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                                Qt::WindowCloseButtonHint;

// The room a window's layout keeps between its controls and the window's edges.
inline constexpr int kWindowMargin = 8;

// Names the window, sets its title, the program's icon and the window font, and the size it opens
// at; the player may make it larger, or smaller down to what its layout needs.
void setUpWindow(QWidget* window, const QString& objectName, const QString& title, const QSize& size);

// The window's outer layout: the window's margins, tight spacing.
void setWindowMargins(QLayout* layout);

// A window with texts that wrap (a report, a question) is never lower than its layout needs at
// its width: narrowed, it grows in height; a longer text makes it grow too.
void keepTextsWhole(QWidget* window);

// Shows the window, or brings it to the front when it is already open, and gives it the focus. A
// window opens where the player left it in an earlier run (rememberPlace), or else centred over
// the program's main window (setMainWindow), not wherever the window manager would put it.
void showWindow(QWidget* window);
// Only the placing of showWindow, for a dialog that shows itself.
void placeWindow(QWidget* window);
// The window the others open over.
void setMainWindow(QWidget* main);

// The window's position, size and state are kept for the player, under the window's object name,
// whenever it is hidden or closed, and come back the first time it is shown in a later run.
void rememberPlace(QWidget* window);
// Puts back the kept position, size and state of the window, if any and kept at the scale the
// window is drawn at now, within the screen's free area; true when there were some.
bool restorePlace(QWidget* window);
// The window kept under another name than its object name: a window that shows two forms of
// different sizes keeps a place for each.
void setPlaceName(QWidget* window, const QString& name);

// Makes the window no larger than its screen's free area (down to what its layout needs), and
// moves it into that area.
void fitToScreen(QWidget* window);

// Esc closes the window, wherever its focus is: the secondary windows and the help.
void closeOnEscape(QWidget* window);

} // namespace zd::gui
