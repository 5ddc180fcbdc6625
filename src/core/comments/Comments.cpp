// SPDX-License-Identifier: GPL-3.0-or-later
#include "Comments.h"
#include "texts/Texts.h"

#include "storage/Base.h"
#include "storage/Cp1251.h"
#include "storage/FileSystem.h"
#include "storage/KeptStates.h"
#include "storage/Rewrite.h"
#include "storage/Text.h"
#include "storage/WriteLock.h"

#include <cerrno>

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

std::string confirmQuestion() {
    return W("Это предмет, к которому необходимо добавить примечание?").str();
}

CommentResult AddComment(const Workspace& ws, const std::string& baseName, const std::string& keywordsText,
                         const std::string& noteText, const ConfirmRecord& confirm) {
    CommentResult result;
    // A note is one line of the record: a line break would make lines of their own (a marker
    // among them would split the record), and a note cut at 255 bytes would lose its bracket.
    if (noteText.find_first_of("\r\n") != std::string::npos) {
        result.status = W("Примечание должно быть одной строкой, без переводов строки.").str();
        result.outcome = Outcome::BadInput(result.status);
        return result;
    }
    {
        const bool opens = !noteText.empty() && noteText.front() == '(';
        const bool closes = !noteText.empty() && noteText.back() == ')' && (noteText.size() > 1 || !opens);
        if (noteText.size() + (opens ? 0 : 1) + (closes ? 0 : 1) > kLineMax) {
            result.status =
                W("Примечание слишком длинное: вместе со скобками в строке базы умещается 255 знаков.").str();
            result.outcome = Outcome::BadInput(result.status);
            return result;
        }
    }
    if (normalizeInput(cutLine(firstLine(noteText))).empty()) {
        result.status = W("Сначала необходимо ввести примечание.").str();
        result.outcome = Outcome::Refused(result.status);
        result.clearNote = true;
        return result;
    }
    const std::string keywordText = normalizeInput(cutLine(keywordsText));
    if (keywordText.empty()) {
        result.status = W("Необходимо ввести хотя бы одно ключевое слово.").str();
        result.outcome = Outcome::Refused(result.status);
        result.clearKeywords = true;
        return result;
    }
    std::vector<std::string> keywords;
    splitWords(keywordText, keywords);

    const std::string basePath = ws.path(cutLine(baseName));
    // A base its owner may not write is not offered for a note that could never be stored.
    if (!isBaseName(cutLine(baseName))) {
        result.status = badBaseNameText();
        result.outcome = Outcome::BadInput(result.status);
        return result;
    }
    const WriteLock turn(ws, basePath);
    if (!turn.held()) {
        result.status = writeBusyText();
        result.outcome = Outcome::Refused(result.status);
        return result;
    }
    if (!fs().ownerMayWrite(basePath)) {
        result.status = rewriteFailedText(baseName);
        result.outcome = Outcome::WriteFailed(result.status, systemCauseText(EACCES));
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
                result.status = result.outcome.text;
                return result;
            }
            result.mainStatus = W("Примечание добавлено.").str();
            result.outcome = Outcome::Done(result.mainStatus);
            result.hideWindow = true;
            return result;
        }
        if (record.terminated) out.line(kRecordMarker);
    }
    out.abandon();
    result.status = W("Искомый предмет не найден.").str();
    result.outcome = Outcome::NothingFound(result.status);
    return result;
}

} // namespace zd
