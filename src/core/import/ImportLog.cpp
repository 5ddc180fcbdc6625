// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/import/ImportLog.h"
#include "core/texts/Texts.h"

#include "core/kept/KeptStates.h"
#include "core/model/LogBlocks.h"
#include "core/scan/LineTable.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/Rewrite.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <map>
#include <vector>

namespace zd {

namespace {

std::string failedText(const std::string& baseName, std::uint64_t added) {
    return W("Ошибка записи в базу ").str() + baseName + W(". Добавлено предметов: ").str() +
           std::to_string(added);
}

} // namespace

std::string importDirOf(const std::string& logPath) {
    auto cut = logPath.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : logPath.substr(0, cut + 1);
}

ImportResult ImportLog(const Workspace& ws, const std::string& baseName, const std::string& logPath,
                       const ImportProgress& progress, LogEncoding encoding) {
    ImportResult result;
    fs().clearError();
    if (!isBaseName(baseName)) {
        result.status = badBaseNameText();
        result.outcome = Outcome::BadInput(result.status);
        return result;
    }
    // Another program changing the base or the folder's files goes first.
    const WriteLock turn(ws, ws.path(baseName));
    if (!turn.held()) {
        result.status = writeBusyText();
        result.outcome = Outcome::Refused(result.status);
        return result;
    }
    const std::string flags = ReadOption(ws, baseName);
    const std::string path(cutLine(logPath));
    const std::string logFile = ws.path(path);
    if (!fs().isFile(logFile)) {
        result.status = W("Такого файла не существует!").str();
        result.outcome = Outcome::Refused(result.status);
        return result;
    }
    // A log fed through a pipe ("zcat log.gz |", "<(...)", standard input) is read once, to its
    // end; it has no folder worth remembering.
    const bool stream = fs().isStream(logFile);
    LineReader log(logFile);
    if (!log.opened()) {
        result.status = W("Не удалось прочитать журнал.").str();
        result.outcome = Outcome::Refused(result.status, fs().lastError());
        return result;
    }
    // The log's directory is remembered before the log is read, whatever the import finds later.
    const std::string dir = importDirOf(path);
    // Nor has a system path that stands for a stream ("/dev/stdin", "/proc/self/fd/0").
    const bool systemPath = dir.starts_with("/dev/") || dir.starts_with("/proc/");
    if (!dir.empty() && !stream && !systemPath) WriteOption(ws, "imppath", dir);

    const std::string basePath = ws.path(baseName);
    // The first import in a new folder goes into a base that does not exist yet: it is made, as
    // the base window makes one, and with the flags a new base gets at start-up when it has none.
    if (!fs().exists(basePath)) {
        std::string cause;
        if (!CreateEmptyFile(basePath, cause)) {
            result.notice = W("Не удалось создать базу ").str() + baseName + ".";
            result.status = failedText(baseName, 0);
            result.outcome = Outcome::WriteFailed(result.status, cause);
            return result;
        }
        result.notice = W("Создана новая база ").str() + baseName + ".";
        result.baseCreated = true;
        if (flags.empty()) WriteOption(ws, baseName, "00000");
    }
    // An append that a killed program left cut is completed first: its records must be known too.
    // While it cannot be completed (a full disk), the base takes nothing: the records after the cut
    // one would seal half a record into the base for good.
    if (!RecoverAppend(basePath)) {
        result.notice = pendingAppendText(baseName);
        result.status = failedText(baseName, 0);
        result.outcome = Outcome::WriteFailed(result.status, fs().lastError());
        result.countStatus = CountRecords(basePath);
        return result;
    }
    KnownFirstLines known(basePath);
    StateKeeper keeper(ws, baseName, W("импорт лога").str());
    RecordAppender base(basePath, known.end());
    base.keepOldIn(keeper);
    BlockFilter filter(flags);
    Completions completions;
    bool writeFailed = false;

    // The first megabyte chooses the log's encoding, but a log that a client appended to across
    // an update changes it part-way: a detected log is judged line by line as well. An encoding
    // the player named is taken for every line.
    const bool detected = encoding == LogEncoding::Auto;
    // Judged by the log's own first bytes, as read: a pipe cannot be read twice.
    result.encoding = detected ? detectEncodingOf(log.peekStart(kEncodingSample)) : encoding;
    log.setEncoding(result.encoding, detected);
    Record block, stripped;
    std::string_view line;
    std::uint64_t nextReport = 0;
    for (;;) {
        // Only lines that begin with "Предмет", colour stripped, start a block; the others are
        // passed in bulk.
        skipToBlockStart(log);
        if (writeFailed || !log.next(line)) break;
        if (progress && log.consumed() >= nextReport) {
            progress(log.consumed(), log.fileSize());
            nextReport = log.consumed() + (4u << 20);
        }
        if (!startsBlock(line)) continue;
        block.clear();
        block.add(line);
        // The block runs to the first empty line (or one of colour sequences only), marker line
        // or the end of the log; that line belongs to no block.
        while (log.next(line) && !endsBlock(line))
            block.add(line);

        std::size_t kept = 0;
        if (judgeBlock(block, stripped, filter, known, completions, kept) != BlockVerdict::New) continue;
        if (!base.append(block, kept)) {
            writeFailed = true;
            break;
        }
        ++result.added;
    }
    if (progress) progress(log.fileSize(), log.fileSize());
    if (log.mixedEncodings()) {
        result.mixedEncodings = true;
        result.mixedStatus = W("Лог записан в разных кодировках: строки в UTF-8 и в ").str() +
                             (result.encoding == LogEncoding::Koi8r ? "KOI8-R" : "Windows-1251") +
                             W(" прочитаны каждая в своей.").str();
    }
    const bool appended = base.opened();
    if (appended && !base.finish()) writeFailed = true;
    // The rewrite follows the appends, so that it keeps the records they wrote. A base that could
    // not be read whole is never rewritten.
    if (!writeFailed && known.readWhole() && !completions.empty()) {
        StateKeeper completionKeeper(ws, baseName, W("дополнение описаний при импорте").str());
        result.completionFailed = !completions.apply(basePath, completionKeeper, result.completed);
        if (result.completionFailed) {
            result.outcome = changeFailed(completionKeeper, rewriteFailedText(baseName), fs().lastError());
            result.completedStatus = result.outcome.text;
        } else if (result.completed > 0) {
            result.completedStatus = W("Дополнено описаний: ").str() + std::to_string(result.completed);
        }
    }

    if (writeFailed) {
        // Only the records that reached the base count.
        result.added = base.committed();
        result.outcome = changeFailed(keeper, failedText(baseName, result.added), fs().lastError());
        result.status = result.outcome.text;
    } else {
        result.status =
            W("Обновление базы завершено. Добавлено предметов: ").str() + std::to_string(result.added);
        if (!result.completionFailed) result.outcome = Outcome::Done(result.status);
    }
    // After a failure the base is counted again, whatever reached it; otherwise the count is
    // known without reading it once more.
    result.countStatus = writeFailed || result.completionFailed || !appended || !known.readWhole()
                             ? CountRecords(basePath)
                             : countRecordsText(known.markers() + base.markersAdded());
    return result;
}

} // namespace zd
