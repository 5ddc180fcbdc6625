// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a change of a base back: restoring one of the states kept before each change (the newest
// for an undo). A restore is itself a change: the state it replaces is kept, so it can be undone.
#pragma once

#include "core/kept/KeptStates.h"
#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd {

struct RestoreResult {
    // Done with the text saying what was restored; nothing found when no state is kept; refused
    // when the state no longer fits the base; write failed when the base stays as it was.
    Outcome outcome;
    std::string countStatus; // the main window's count line after the restore
    std::string baseName;    // the current base afterwards: a restored rename gives its old name
};

// Restores the newest kept state of the base.
RestoreResult UndoLastChange(const Workspace& ws, const std::string& baseName);
// Restores the kept state numbered `number`.
RestoreResult RestoreKeptState(const Workspace& ws, const std::string& baseName, std::uint64_t number);

// A kept state as the lists show it: "2026-12-14 02:10:05  удаление дубликатов  (записей: 12)".
std::string keptStateText(const KeptState& state);

} // namespace zd
