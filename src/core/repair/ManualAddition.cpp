// SPDX-License-Identifier: GPL-3.0-or-later
// The addition of an identification typed by hand (the repair window's editor, or a file given
// to the command line): the lines go to the end of the base as one record.
#include "core/repair/Repair.h"
#include "core/texts/Texts.h"

#include "core/kept/KeptStates.h"
#include "core/storage/FileSystem.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

namespace zd {

RepairResult AddItemByHand(const Workspace& ws, const std::string& baseName,
                           const std::vector<std::string>& lines, bool confirmed) {
    RepairResult result;
    if (confirmed && !isBaseName(cutLine(baseName))) {
        result.fail(Outcome::BadInput(badBaseNameText()));
    } else if (confirmed) {
        fs().clearError();
        const WriteLock turn(ws, ws.path(cutLine(baseName)));
        if (!turn.held()) {
            result.fail(Outcome::Refused(writeBusyText()));
            return result;
        }
        StateKeeper keeper(ws, cutLine(baseName), W("добавление предмета вручную").str());
        RecordAppender base(ws.path(cutLine(baseName)));
        base.keepOldIn(keeper);
        bool ok = base.append(lines);
        ok = base.finish() && ok;
        if (!ok)
            result.fail(changeFailed(keeper, W("Не удалось записать предмет в базу ").str() + baseName + ".",
                                     fs().lastError()));
        // The main window's count follows the base, whatever reached it.
        result.countStatus = CountRecords(ws.path(cutLine(baseName)));
    }
    result.report.insert(result.report.begin(), lines.empty() ? std::string() : lines.front());
    return result;
}

} // namespace zd
