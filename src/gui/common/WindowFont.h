// The windows are laid out to the pixel for a small sans-serif font 11 pixels high; a larger
// desktop font would push texts out of their fixed boxes.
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
