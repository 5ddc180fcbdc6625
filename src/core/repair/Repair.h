// SPDX-License-Identifier: GPL-3.0-or-later
// The repair operations on the current base: duplicate removal, the listing of items that change
// nothing, the addition of an identification typed by hand, and the removal of wrong trailing lines.
#pragma once

#include "core/storage/Base.h"
#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <optional>
#include <string>
#include <vector>

namespace zd {

struct RepairResult {
    std::vector<std::string> report; // what the operation found and did, line by line
    std::string countStatus;         // the main window's status line; empty when unchanged
    // Done, or why the base was not changed: a name that names no file of the folder, or a base
    // that could not be written and stays as it was.
    Outcome outcome;

    void fail(Outcome why) { outcome = std::move(why); }
    // The lines of the report pane: the report, then the failure's text when the operation failed.
    std::vector<std::string> reportLines() const {
        std::vector<std::string> lines = report;
        if (outcome.failed()) lines.push_back(outcome.text);
        return lines;
    }
};

// Keeps one record per first line: the records whose first line occurs once, in their order, then
// the first copy of every duplicated first line, in the order of first occurrence. Lines typed by
// hand between the records stay in place.
RepairResult RemoveDuplicates(const Workspace& ws, const std::string& baseName);
// For tests: every first line gets one hash, so that the duplicate removal meets lines that share
// a hash but differ.
void forceFirstLineHashCollisions(bool on);
// For tests: how many bytes of first copies of duplicated lines the duplicate removal, copying
// pieces as they stand, puts aside as it passes them (32 MiB); the rest are read again.
void setFirstCopiesAside(std::size_t bytes);

// The records of the base that carry no line about a changed parameter or a content.
RepairResult ListEffectlessItems(const Workspace& ws, const std::string& baseName);

// Appends the typed lines as one record; the report holds the first typed line, and the count
// line is given when the addition was confirmed.
RepairResult AddItemByHand(const Workspace& ws, const std::string& baseName,
                           const std::vector<std::string>& lines, bool confirmed);

// Removes the wrong lines at the end of every record.
RepairResult RemoveWrongLines(const Workspace& ws, const std::string& baseName);

} // namespace zd
