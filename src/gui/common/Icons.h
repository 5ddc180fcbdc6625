// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own pictures, drawn in code so that nothing but the program itself has to be
// shipped: the window and tray icon, the about window's picture, and the buttons' glyphs.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStyle>

namespace zd::gui {

QIcon programIcon();

// A scroll with an identified item on it, for the about window.
QPixmap aboutPicture(const QSize& size);

// A glyph of the current style, for the picture buttons.
QIcon glyph(QStyle::StandardPixmap which);

// A cog wheel, for the button that opens the settings of the current base.
QIcon settingsIcon();

} // namespace zd::gui
