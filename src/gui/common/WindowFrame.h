// What every window of the program shares in its frame: the title bar's buttons, the icon, the
// font the fixed layouts are drawn for, a size the player cannot change, and the way a window is
// brought before the player when a button opens it.
#pragma once

#include <QSize>
#include <QString>
#include <Qt>

class QWidget;

namespace zd::gui {

// A title bar with the system menu, minimise and close; never a maximise button, since every
// window is laid out to the pixel at its one size.
inline constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// Names the window, sets its title, the program's icon and the window font, and fixes its size.
void setUpWindow(QWidget* window, const QString& objectName, const QString& title, const QSize& size);

// Shows the window, or brings it to the front when it is already open, and gives it the focus. A
// window that opens opens centred over the program's main window (setMainWindow), not wherever
// the window manager would put it.
void showWindow(QWidget* window);
// The window the others open over.
void setMainWindow(QWidget* main);

// Esc closes the window, wherever its focus is: the secondary windows and the help.
void closeOnEscape(QWidget* window);

} // namespace zd::gui
