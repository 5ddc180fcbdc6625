// SPDX-License-Identifier: GPL-3.0-or-later
// The options file written with its default lines, as at the first start in a folder, in one
// rewrite (the start-up itself writes them together with the flags of the bases it finds).
#pragma once

#include "core/storage/Options.h"

#include <string_view>

namespace zd::test {

inline bool WriteDefaultOptions(const Workspace& ws, std::string_view importDir) {
    OptionsEdit edit(ws);
    edit.setDefaults(importDir);
    return edit.save();
}

} // namespace zd::test
