// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of a record's lines on screen, shared by the result pane and the item table's record
// view, so that a line reads the same wherever it is shown.
#pragma once

#include "core/model/LineColour.h"

#include <QColor>
#include <QEvent>

namespace zd::gui {

class LineColours {
public:
    static QColor colour(zd::LineColour colour);
    // The two dark colours of the palette (pure blue comments, dark green lines of a lowered
    // parameter) swapped for ones that read well on black; the palette's own by default.
    // Remembered for the player; every widget is sent contrastEvent(), and a widget that shows
    // coloured lines recolours those it shows already.
    static void setContrastColours(bool on);
    static bool contrastColours();
    static QEvent::Type contrastEvent();
    static QColor defaultTextColour();
};

} // namespace zd::gui
