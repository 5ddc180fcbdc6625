// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/comments/Comments.h"
#include "core/texts/Texts.h"

#include "core/kept/KeptStates.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <cerrno>
#include <optional>

namespace zd {

namespace {

// A note is one line. Text with line breaks (pasted, or a script's argument) counts up to its first
// break, as a one-line edit field takes it: the rest would become lines of the record of their
// own, and a marker line among them would split the record.
std::string_view firstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

std::string commentLine(std::string_view note) {
    std::string line(cutLine(firstLine(note)));
    if (line.empty() || line.front() != '(') line = std::string(cutLine("(" + line));
    if (line.back() != ')') line = std::string(cutLine(line + ")"));
    return line;
}

namespace {

// What stops a note from being one comment line of the base; empty when nothing does.
std::string noteFault(const std::string& noteText) {
    // A line break would make lines of their own (a marker among them would split the record), and
    // a note cut at 255 bytes would lose its bracket.
    if (noteText.find_first_of("\r\n") != std::string::npos)
        return W("Примечание должно быть одной строкой, без переводов строки.").str();
    const bool opens = !noteText.empty() && noteText.front() == '(';
    const bool closes = !noteText.empty() && noteText.back() == ')' && (noteText.size() > 1 || !opens);
    if (noteText.size() + (opens ? 0 : 1) + (closes ? 0 : 1) > kLineMax)
        return W("Примечание слишком длинное: вместе со скобками в строке базы умещается 255 знаков.").str();
    return {};
}

// The comment line `line` of record `index` put in place of by `fresh`, or removed without it.
CommentChange changeComment(const Workspace& ws, const std::string& baseName, std::uint64_t index,
                            const std::vector<std::string>& shown, std::size_t line,
                            const std::optional<std::string>& fresh, std::string operation) {
    CommentChange result;
    result.lines = shown;
    const Outcome changed = Outcome::Refused(
        W("Описание в базе изменилось после того, как было показано: откройте его снова.").str());
    if (line == 0 || line >= shown.size() || !isCommentLine(shown[line])) {
        result.outcome = Outcome::Refused(W("Эта строка описания — не примечание.").str());
        return result;
    }
    if (fresh && *fresh == shown[line]) {
        result.outcome = Outcome::Done(W("Примечание не изменилось.").str());
        return result;
    }
    if (!isBaseName(cutLine(baseName))) {
        result.outcome = Outcome::BadInput(badBaseNameText());
        return result;
    }
    const std::string basePath = ws.path(cutLine(baseName));
    if (!fs().ownerMayWrite(basePath)) {
        result.outcome = Outcome::WriteFailed(rewriteFailedText(baseName), systemCauseText(EACCES));
        return result;
    }
    fs().clearError();
    RecordReader in(basePath);
    Rewrite out(basePath, kCommentScratch, in.lines().storedEncoding());
    StateKeeper keeper(ws, cutLine(baseName), std::move(operation));
    out.keepOldIn(keeper);
    Record record;
    std::uint64_t markers = 0;
    for (std::uint64_t number = 1; in.next(record); ++number) {
        if (record.terminated) ++markers;
        if (number < index) {
            for (std::size_t i = 0; i < record.size(); ++i)
                out.line(record[i]);
            if (record.terminated) out.line(kRecordMarker);
            continue;
        }
        bool same = record.size() == shown.size();
        for (std::size_t i = 0; same && i < record.size(); ++i)
            same = record[i] == shown[i];
        if (!same) break;
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (i != line)
                lines.emplace_back(record[i]);
            else if (fresh)
                lines.push_back(*fresh);
        }
        for (const auto& l : lines)
            out.line(l);
        if (record.terminated) out.line(kRecordMarker);
        std::string_view rest;
        while (in.lines().next(rest)) {
            if (isMarker(rest)) ++markers;
            out.line(rest);
        }
        keeper.knowRecords(markers);
        // A base that could not be read to its end must not be replaced by the part read.
        if (!out.commit(!in.lines().failed())) {
            result.outcome = Outcome::WriteFailed(rewriteFailedText(baseName), fs().lastError());
            return result;
        }
        result.lines = std::move(lines);
        result.outcome =
            Outcome::Done(fresh ? W("Примечание изменено.").str() : W("Примечание удалено.").str());
        return result;
    }
    out.abandon();
    keeper.abandon();
    result.outcome = changed;
    return result;
}

} // namespace

CommentChange EditComment(const Workspace& ws, const std::string& baseName, std::uint64_t index,
                          const std::vector<std::string>& shown, std::size_t line, const std::string& note) {
    if (std::string fault = noteFault(note); !fault.empty()) {
        CommentChange result;
        result.lines = shown;
        result.outcome = Outcome::BadInput(std::move(fault));
        return result;
    }
    if (normalizeInput(cutLine(note)).empty()) {
        CommentChange result;
        result.lines = shown;
        result.outcome = Outcome::BadInput(W("Сначала необходимо ввести примечание.").str());
        return result;
    }
    return changeComment(ws, baseName, index, shown, line, commentLine(note), W("правка примечания").str());
}

CommentChange RemoveComment(const Workspace& ws, const std::string& baseName, std::uint64_t index,
                            const std::vector<std::string>& shown, std::size_t line) {
    return changeComment(ws, baseName, index, shown, line, std::nullopt, W("удаление примечания").str());
}

std::string confirmQuestion() {
    return W("Это предмет, к которому необходимо добавить примечание?").str();
}

CommentResult AddComment(const Workspace& ws, const std::string& baseName, const std::string& keywordsText,
                         const std::string& noteText, const ConfirmRecord& confirm) {
    CommentResult result;
    // A note is one line of the record.
    if (std::string fault = noteFault(noteText); !fault.empty()) {
        result.outcome = Outcome::BadInput(std::move(fault));
        return result;
    }
    if (normalizeInput(cutLine(firstLine(noteText))).empty()) {
        result.outcome = Outcome::Refused(W("Сначала необходимо ввести примечание.").str());
        result.clearNote = true;
        return result;
    }
    const std::string keywordText = normalizeInput(cutLine(keywordsText));
    if (keywordText.empty()) {
        result.outcome = Outcome::Refused(W("Необходимо ввести хотя бы одно ключевое слово.").str());
        result.clearKeywords = true;
        return result;
    }
    std::vector<std::string> keywords;
    splitWords(keywordText, keywords);

    const std::string basePath = ws.path(cutLine(baseName));
    // A base its owner may not write is not offered for a note that could never be stored.
    if (!isBaseName(cutLine(baseName))) {
        result.outcome = Outcome::BadInput(badBaseNameText());
        return result;
    }
    const WriteLock turn(ws, basePath);
    if (!turn.held()) {
        result.outcome = Outcome::Refused(writeBusyText());
        return result;
    }
    if (!fs().ownerMayWrite(basePath)) {
        result.outcome = Outcome::WriteFailed(rewriteFailedText(baseName), systemCauseText(EACCES));
        return result;
    }
    fs().clearError();
    // The copy is written while searching, so the base is read once whatever the answer.
    RecordReader in(basePath);
    Rewrite out(basePath, kCommentScratch, in.lines().storedEncoding());
    StateKeeper keeper(ws, cutLine(baseName), W("комментарий").str());
    out.keepOldIn(keeper);
    Record record;
    // The marker lines read, for the kept state: each closes a record.
    std::uint64_t markers = 0;
    while (in.next(record)) {
        if (record.terminated) ++markers;
        // The copy holds every line as read.
        for (std::size_t i = 0; i < record.size(); ++i)
            out.line(record[i]);
        bool matches = true;
        for (const auto& word : keywords)
            if (record.empty() || !contains(record[0], word)) matches = false;
        Answer answer = Answer::No;
        if (matches) {
            std::vector<std::string> pane;
            for (std::size_t i = 0; i < record.size(); ++i)
                pane.emplace_back(record[i]);
            pane.emplace_back();
            pane.emplace_back();
            pane.push_back(confirmQuestion());
            answer = confirm(pane);
        }
        if (answer == Answer::Cancel) {
            out.abandon();
            result.outcome = Outcome::Refused(W("Примечание не добавлено: отменено.").str());
            result.hideWindow = true;
            return result;
        }
        if (answer == Answer::Yes) {
            out.line(commentLine(noteText));
            out.line(kRecordMarker);
            std::string_view line;
            while (in.lines().next(line)) {
                if (isMarker(line)) ++markers;
                out.line(line);
            }
            keeper.knowRecords(markers);
            // A base that could not be read to its end must not be replaced by the part read.
            if (!out.commit(!in.lines().failed())) {
                result.outcome = changeFailed(keeper, rewriteFailedText(baseName), fs().lastError());
                return result;
            }
            result.outcome = Outcome::Done(W("Примечание добавлено.").str());
            result.hideWindow = true;
            return result;
        }
        if (record.terminated) out.line(kRecordMarker);
    }
    out.abandon();
    result.outcome = Outcome::NothingFound(W("Искомый предмет не найден.").str());
    return result;
}

} // namespace zd
