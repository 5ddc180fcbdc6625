// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/RepaintThrottle.h"

#include <QCoreApplication>

namespace zd::gui {

void RepaintThrottle::repaint() {
    // Handles pending paint and other non-input events but leaves the player's input queued. It
    // then restarts the timer, so due() waits another 50 ms.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceRepaint.restart();
}

} // namespace zd::gui
