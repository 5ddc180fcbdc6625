// SPDX-License-Identifier: GPL-3.0-or-later
// Changes of a base's version store that the player asks for: a version he no longer wants goes.
// Like every change of a base, it keeps the state before it, so that it can be taken back.
#pragma once

#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <cstdint>
#include <string>

namespace zd {

// Removes version number `number` (from 1, in the order the store holds them, as the lists
// number them) from the store of the base `baseName`. Nothing found when the base has no such
// version; refused while another program writes the base; write failed when the store keeps its
// bytes.
Outcome DeleteVersion(const Workspace& ws, const std::string& baseName, std::uint64_t number);

} // namespace zd
