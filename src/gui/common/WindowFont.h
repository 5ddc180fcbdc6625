// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' small sans-serif font, 11 pixels high (scaled with the screen), which keeps the
// main window's controls within its opening size; the layouts make room for whatever it needs.
#pragma once

#include <QFont>
#include <QWidget>

namespace zd::gui {

inline void useWindowFont(QWidget* window) {
    QFont font = window->font();
    font.setPixelSize(11);
    window->setFont(font);
}

} // namespace zd::gui
