// SPDX-License-Identifier: GPL-3.0-or-later
// A long operation that runs on the window's thread lets the windows repaint now and then, often
// enough that they follow its progress, seldom enough that repainting does not slow it down. The
// player's input waits until the operation is over.
#pragma once

#include <QElapsedTimer>

namespace zd::gui {

class RepaintThrottle {
public:
    // How often the windows repaint during the operation.
    static constexpr int kRepaintMs = 50;

    RepaintThrottle() { m_sinceRepaint.start(); }

    // Whether the last repaint is long enough ago for another one.
    bool due() const { return m_sinceRepaint.elapsed() >= kRepaintMs; }
    // Lets the windows repaint what has changed, without the player's input, and starts waiting
    // for the next one.
    void repaint();

private:
    QElapsedTimer m_sinceRepaint;
};

} // namespace zd::gui
