// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/import/ImportLog.h"

#include "core/model/LogIntoBase.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"
#include "core/texts/Texts.h"

namespace zd {

std::string importDirOf(const std::string& logPath) {
    auto cut = logPath.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : logPath.substr(0, cut + 1);
}

ImportResult ImportLog(const Workspace& ws, const std::string& baseName, const std::string& logPath,
                       const ImportProgress& progress, LogEncoding encoding) {
    if (const auto base = BaseName::in(ws, baseName))
        return ImportLog(ws, *base, logPath, progress, encoding);
    ImportResult result;
    fs().clearError();
    result.status = badBaseNameText();
    result.outcome = Outcome::BadInput(result.status);
    return result;
}

ImportResult ImportLog(const Workspace& ws, const BaseName& base, const std::string& logPath,
                       const ImportProgress& progress, LogEncoding encoding) {
    ImportResult result;
    fs().clearError();
    // Another program changing the base or the folder's files goes first.
    const WriteLock turn(ws, base.path());
    if (!turn.held()) {
        result.status = writeBusyText();
        result.outcome = Outcome::Refused(result.status);
        return result;
    }
    const std::string flags = ReadOption(ws, base.name());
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

    // The first import in a new folder goes into a base that does not exist yet: it is made, and
    // said so.
    std::string cause;
    switch (MakeMissingBase(ws, base, flags, cause)) {
    case BaseMade::Failed:
        result.notice = W("Не удалось создать базу ").str() + base.name() + ".";
        result.status = appendFailedText(base, 0);
        result.outcome = Outcome::WriteFailed(result.status, cause);
        return result;
    case BaseMade::Made:
        result.notice = W("Создана новая база ").str() + base.name() + ".";
        result.baseCreated = true;
        break;
    case BaseMade::Existed:
        break;
    }
    if (!RecoverCutAppend(base)) {
        result.notice = pendingAppendText(base.name());
        result.status = appendFailedText(base, 0);
        result.outcome = Outcome::WriteFailed(result.status, fs().lastError());
        result.countStatus = CountRecords(base.path());
        return result;
    }
    KnownFirstLines known(base.path());
    LogIntoBase into(ws, base, known, {W("импорт лога").str(), W("дополнение описаний при импорте").str()});
    into.useFlags(flags);
    into.open();

    // The first megabyte chooses the log's encoding, but a log that a client appended to across
    // an update changes it part-way: a detected log is judged line by line as well. An encoding
    // the player named is taken for every line.
    const bool detected = encoding == LogEncoding::Auto;
    // Judged by the log's own first bytes, as read: a pipe cannot be read twice.
    result.encoding = detected ? detectEncodingOf(log.peekStart(kEncodingSample)) : encoding;
    log.setEncoding(result.encoding, detected);
    Record open;
    into.read(log, 0, LogIntoBase::kToEnd, true, open, progress);
    if (progress) progress(log.fileSize(), log.fileSize());
    if (log.mixedEncodings()) {
        result.mixedEncodings = true;
        result.mixedStatus = W("Лог записан в разных кодировках: строки в UTF-8 и в ").str() +
                             (result.encoding == LogEncoding::Koi8r ? "KOI8-R" : "Windows-1251") +
                             W(" прочитаны каждая в своей.").str();
    }
    const bool appended = into.opened();
    const bool written = into.finish();
    if (written) {
        Outcome failure;
        result.completionFailed = !into.complete(result.completed, failure);
        if (result.completionFailed) {
            result.outcome = failure;
            result.completedStatus = result.outcome.text;
        } else if (result.completed > 0) {
            result.completedStatus = W("Дополнено описаний: ").str() + std::to_string(result.completed);
        }
    }

    result.versionsAdded = into.versionsAdded();
    if (result.versionsAdded > 0)
        result.versionsStatus = W("Новых версий: ").str() + std::to_string(result.versionsAdded);
    result.versionsFailed = into.versionsFailed();
    if (result.versionsFailed) result.versionsStatus = into.versionsFailure().text;
    if (!written) {
        // Only the records that reached the base count.
        result.added = into.committed();
        result.outcome = into.appendFailed(result.added);
        result.status = result.outcome.text;
    } else {
        result.added = into.appended();
        result.status =
            W("Обновление базы завершено. Добавлено предметов: ").str() + std::to_string(result.added);
        if (!result.completionFailed) result.outcome = Outcome::Done(result.status);
        if (into.versionsFailed() && result.outcome.done()) result.outcome = into.versionsFailure();
    }
    // After a failure the base is counted again, whatever reached it; otherwise the count is
    // known without reading it once more.
    result.countStatus = !written || result.completionFailed || !appended || !known.readWhole()
                             ? CountRecords(base.path())
                             : countRecordsText(known.markers() + into.markersAdded());
    return result;
}

} // namespace zd
