// SPDX-License-Identifier: GPL-3.0-or-later
// Item comments: the records whose first line holds all the keywords are offered one by one; the
// note goes, in parentheses, as the last line of the record the player confirms.
#pragma once

#include "storage/Workspace.h"
#include "texts/Outcome.h"

#include <functional>
#include <string>
#include <vector>

namespace zd {

enum class Answer { Yes, No, Cancel };

// Shows a candidate record (its lines, two empty lines and the question) and returns the answer.
using ConfirmRecord = std::function<Answer(const std::vector<std::string>& paneLines)>;

struct CommentResult {
    // Done: the note was added. Nothing found: no record was confirmed. Refused: no note, no
    // keywords, or the player cancelled. Bad input: a note that cannot be one line of the base.
    Outcome outcome;
    std::string status;     // the comment window's status text; empty when it keeps its text
    std::string mainStatus; // the main window's status line; empty when unchanged
    bool clearNote = false, clearKeywords = false, hideWindow = false;
};

CommentResult AddComment(const Workspace& ws, const std::string& baseName, const std::string& keywordsText,
                         const std::string& noteText, const ConfirmRecord& confirm);

// The comment line made of a note (up to its first line break): "(" put in front and ")" appended
// when missing, each time cut to 255 bytes.
std::string commentLine(std::string_view note);

// The question under a record in the confirmation dialog.
std::string confirmQuestion();

} // namespace zd
