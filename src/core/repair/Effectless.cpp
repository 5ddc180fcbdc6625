// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repair/Repair.h"
#include "core/repair/Scan.h"

#include "core/text/Cp1251.h"
#include "core/text/Text.h"

namespace zd {

RepairResult ListEffectlessItems(const Workspace& ws, const std::string& baseName) {
    RepairResult result;
    if (!isBaseName(cutLine(baseName))) return result;
    ItemScanner scan(ws.path(cutLine(baseName)));
    ItemScanner::Kind kind;
    Record lines;
    while (scan.next(kind, lines)) {
        if (kind != ItemScanner::Kind::Item) continue;
        // Lines 1 to 3 (name, kind, properties) never count; from line 4 on, a line that changes a
        // parameter ("ИзменЯет") or holds a content ("Содержит") makes the item useful.
        bool effect = false;
        for (std::size_t i = 3; i < lines.size() && !effect; ++i)
            effect = contains(lines[i], W("Измен")) || contains(lines[i], W("Содерж"));
        if (effect) continue;
        for (std::size_t i = 0; i < lines.size(); ++i)
            result.report.emplace_back(lines[i]);
    }
    return result;
}

} // namespace zd
