// SPDX-License-Identifier: GPL-3.0-or-later
// The wait cursor over the whole program while a long operation runs. Held in a scope, it is taken
// back however the scope is left: the core reports errors in its results but can still throw
// (std::bad_alloc on a huge base), and a cursor left waiting would outlive the operation.
#pragma once

namespace zd::gui {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace zd::gui
