#include "Repair.h"
#include "Scan.h"

#include "storage/Cp1251.h"
#include "storage/Text.h"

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

RepairResult AddItemByHand(const Workspace& ws, const std::string& baseName,
                           const std::vector<std::string>& lines, bool confirmed) {
    RepairResult result;
    if (confirmed && !isBaseName(cutLine(baseName))) {
        result.failed = true;
        result.report.push_back(BadBaseNameText());
    } else if (confirmed) {
        RecordAppender base(ws.path(cutLine(baseName)));
        bool ok = base.append(lines);
        ok = base.finish() && ok;
        if (!ok) {
            result.failed = true;
            result.report.push_back(W("Не удалось записать предмет в базу ").str() + baseName + ".");
        }
        // The main window's count follows the base, whatever reached it.
        result.countStatus = CountRecords(ws.path(cutLine(baseName)));
    }
    result.report.insert(result.report.begin(), lines.empty() ? std::string() : lines.front());
    return result;
}

} // namespace zd
