// SPDX-License-Identifier: GPL-3.0-or-later
// Item comments: the records whose first line holds all the keywords are offered one by one; the
// note goes, in parentheses, as the last line of the record the player confirms.
#pragma once

#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

enum class Answer { Yes, No, Cancel };

// Shows a candidate record (its lines, two empty lines and the question) and returns the answer.
using ConfirmRecord = std::function<Answer(const std::vector<std::string>& paneLines)>;

struct CommentResult {
    // Done: the note was added, the text is the main window's status line. Nothing found: no
    // record was confirmed. Refused: no note, no keywords, or the player cancelled. Bad input: a
    // note that cannot be one line of the base. A window that stays shows the text in its status
    // line; one that hides (done, cancelled) keeps its text.
    Outcome outcome;
    bool clearNote = false, clearKeywords = false, hideWindow = false;
};

CommentResult AddComment(const Workspace& ws, const std::string& baseName, const std::string& keywordsText,
                         const std::string& noteText, const ConfirmRecord& confirm);

struct CommentChange {
    // Done: the comment line was rewritten or removed. Refused: the record is not as shown (the
    // base changed since), the line is no comment, or the base cannot be written by its owner.
    // Bad input: a note that cannot be one line of the base, or an empty one.
    Outcome outcome;
    std::vector<std::string> lines; // the record's lines after the change (as shown when refused)
};

// Rewrites the comment at line `line` (from 0; line 0 is the first) of record number `index` (from
// 1, as Item::index counts) with a new note, in parentheses as commentLine makes it. `shown` is
// the record's lines as the player saw them: a record that no longer holds them is not touched.
// The base is rewritten as the comment writes it, and its state before is kept (one state).
CommentChange EditComment(const Workspace& ws, const std::string& baseName, std::uint64_t index,
                          const std::vector<std::string>& shown, std::size_t line, const std::string& note);
// The same, the comment line removed.
CommentChange RemoveComment(const Workspace& ws, const std::string& baseName, std::uint64_t index,
                            const std::vector<std::string>& shown, std::size_t line);

// The comment line made of a note (up to its first line break): "(" put in front and ")" appended
// when missing, each time cut to 255 bytes.
std::string commentLine(std::string_view note);

// The question under a record in the confirmation dialog.
std::string confirmQuestion();

} // namespace zd
