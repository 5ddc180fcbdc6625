// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/WaitCursor.h"

#include <QApplication>

namespace zd::gui {

WaitCursor::WaitCursor() {
    // Qt stacks override cursors, so a WaitCursor nested inside another adds another level.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    // Removes exactly the one level its constructor pushed, so nested WaitCursors unwind in order.
    QApplication::restoreOverrideCursor();
}

} // namespace zd::gui
