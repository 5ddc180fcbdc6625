// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repair/Repair.h"
#include "core/texts/Texts.h"

#include "core/kept/KeptStates.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <cerrno>

namespace zd {

RepairResult RemoveWrongLines(const Workspace& ws, const std::string& baseName) {
    RepairResult result;
    const std::string basePath = ws.path(cutLine(baseName));
    if (!isBaseName(cutLine(baseName))) {
        result.fail(Outcome::BadInput(badBaseNameText()));
        return result;
    }
    const WriteLock turn(ws, basePath);
    if (!turn.held()) {
        result.fail(Outcome::Refused(writeBusyText()));
        return result;
    }
    if (!fs().ownerMayWrite(basePath)) {
        result.fail(Outcome::WriteFailed(rewriteFailedText(baseName), systemCauseText(EACCES)));
        return result;
    }
    fs().clearError();
    // A record is the line read first, whatever it holds (a marker right after a marker too), and
    // the lines after it up to the next marker.
    RecordReader in(basePath, RecordReader::FirstLine::AnyLine);
    Rewrite out(basePath, kWrongLinesScratch, in.lines().storedEncoding());
    StateKeeper keeper(ws, cutLine(baseName), W("удаление неправильных строк").str());
    out.keepOldIn(keeper);
    std::uint64_t removed = 0;
    // The marker lines read, for the kept state: each closes a record or is a record's first line.
    std::uint64_t markers = 0;
    Record record;
    while (in.next(record)) {
        markers += (record.terminated ? 1 : 0) + (isMarker(record[0]) ? 1 : 0);
        // The item a removed line came from, named in the report; made only for such a record.
        auto from = [&record] {
            const std::string_view first = record[0];
            const auto apostrophe = first.find('\'');
            return W("   из предмета ").str() +
                   std::string(apostrophe == std::string_view::npos ? first : first.substr(apostrophe));
        };
        std::size_t k = record.size();
        while (k >= 1 && isWrongLine(record[k - 1])) {
            result.report.push_back(W("Удалена строка: ").str() + '"' + std::string(record[k - 1]) + '"');
            result.report.push_back(from());
            ++removed;
            --k;
        }
        if (k == 0) continue;
        for (std::size_t i = 0; i < k; ++i)
            out.line(record[i]);
        out.line(kRecordMarker);
    }
    keeper.knowRecords(markers);
    // A base that exists but could not be read whole must not be replaced by what was read of it.
    if (!out.commit(!in.lines().failed(), removed == 0 ? Unchanged::Keep : Unchanged::Replace)) {
        result.fail(changeFailed(keeper, rewriteFailedText(baseName), fs().lastError()));
    } else if (removed == 0) {
        result.report.push_back(W("Все познания в файле ").str() + baseName + W(" \"правильные\".").str());
    } else {
        result.report.push_back(W("Удалено неправильных строк: ").str() + std::to_string(removed));
    }
    return result;
}

} // namespace zd
