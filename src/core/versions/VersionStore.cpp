// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/versions/VersionStore.h"

#include "core/kept/KeptStates.h"
#include "core/model/Versions.h"
#include "core/storage/Base.h"
#include "core/storage/BaseName.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/TextFile.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/texts/Texts.h"

namespace zd {

// Removes the record in five steps: it resolves the base, holds its write lock, reads the whole
// store, keeps the state before the change, and writes the store anew without the chosen record.
Outcome DeleteVersion(const Workspace& ws, const std::string& baseName, std::uint64_t number) {
    // The error is cleared first, so that the cause reported on a failed write comes from this
    // deletion and not from an earlier call.
    fs().clearError();
    const auto base = BaseName::in(ws, cutLine(baseName));
    if (!base) return Outcome::BadInput(badBaseNameText());
    const WriteLock turn(ws, base->path());
    if (!turn.held()) return Outcome::Refused(writeBusyText());
    const std::string store = base->versionsPath();
    const StoredVersions stored = ReadVersions(store);
    // Numbers count from 1. With three records, 0 and 4 are refused, and 3 removes records[2].
    if (number == 0 || number > stored.records.size())
        return Outcome::NothingFound(W("Нет версии номер ").str() + std::to_string(number) +
                                     W(" у базы ").str() + base->name() + ".");
    const std::string failed =
        W("Не удалось удалить версию из файла ").str() + base->name() + std::string(kVersionsSuffix) + ".";
    // A store that could not be read whole is not written anew from what was read of it.
    if (!stored.readWhole) return Outcome::WriteFailed(failed, fs().lastError());
    // The keeper must exist before the rewrite, so that the store's old bytes can be handed to it
    // by keepOldIn before the commit replaces them.
    StateKeeper keeper(ws, *base, W("удаление версии").str());
    VersionsKeeper keep(keeper);
    Rewrite out(store, kVersionsScratch, stored.encoding);
    for (std::size_t i = 0; i < stored.records.size(); ++i) {
        // Skips only the chosen record. For example, number 2 skips index 1 and copies records 0,
        // 2, 3 and so on, each followed by the marker.
        if (i + 1 == number) continue;
        for (const auto& line : stored.records[i])
            out.line(line);
        out.line(kRecordMarker);
    }
    out.keepOldIn(keep);
    const bool written = out.commit(true);
    // The keeper is settled whether or not the commit succeeded, and before the outcome is chosen,
    // because that outcome asks keeper.failed().
    keeper.settle();
    if (!written)
        return keeper.failed() ? changeFailed(keeper, failed, fs().lastError())
                               : Outcome::WriteFailed(failed, fs().lastError());
    // The name comes from the first line of the removed record in the copy read before the
    // rewrite, which stays in memory after the file changes.
    return Outcome::Done(W("Версия ").str() + std::to_string(number) + W(" предмета «").str() +
                         stored.records[number - 1][0] + W("» удалена.").str());
}

} // namespace zd
