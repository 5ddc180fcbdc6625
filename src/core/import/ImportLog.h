// SPDX-License-Identifier: GPL-3.0-or-later
// The import of a game log: every identification block is cut out, filtered by the base's flags
// and the fixed rules, and appended to the base unless its first line is already known. A known
// block that continues the first record with its first line (a copy that a log still being written
// left cut) replaces that record.
#pragma once

#include "core/model/LogIntoBase.h"
#include "core/storage/BaseName.h"
#include "core/storage/Encoding.h"
#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <cstdint>
#include <string>

namespace zd {

struct ImportResult {
    // Done with the status text; refused (no such file, a log that cannot be read), bad input (a
    // base name that names no file of the folder) or write failed, with the text of the failure:
    // the status, or the completion's line when only the completion could not be written.
    Outcome outcome;
    // A line said before the status: that the import made the current base, which did not exist
    // yet (the first import in a new folder), or why the base took nothing; empty otherwise.
    std::string notice;
    // The import made the current base, which did not exist yet.
    bool baseCreated = false;
    std::string status;      // the import window's status text
    std::string countStatus; // the main window's status line after the import; empty when unchanged
    std::uint64_t added = 0;
    // Records of the base that a longer copy of their item in the log completed, and the line that
    // says so: "Дополнено описаний: " and the number, empty when none was completed. When the
    // completion could not be written, the line says that instead, the outcome is WriteFailed and
    // `status` is the usual end text of the appends.
    std::uint64_t completed = 0;
    std::string completedStatus;
    bool completionFailed = false;
    // Identifications of items the base had that say something else of them, put into the base's
    // version store, and the line that says so after the end text: "Новых версий: " and the
    // number, empty when none. When the store could not be written, the line says that instead
    // and the outcome is WriteFailed.
    std::uint64_t versionsAdded = 0;
    std::string versionsStatus;
    bool versionsFailed = false;
    // The encoding the log was read in: the one asked for, or the one detected.
    LogEncoding encoding = LogEncoding::Cp1251;
    // A detected log held lines of more than one encoding (a client update switched it to UTF-8
    // part-way); each line was read in its own. `mixedStatus` says so, empty otherwise.
    bool mixedEncodings = false;
    std::string mixedStatus;
};

// Progress of a long import: bytes of the log read so far and its size.
using ImportProgress = LogProgress;

// Imports the log named by `logPath` (a full path, as typed) into the base `baseName`. The log may
// be in Windows-1251, UTF-8, KOI8-R or UTF-16; with `Auto` its encoding is detected, and a line
// that is valid UTF-8 holding Cyrillic is read as UTF-8 whatever the detection says (in a log
// detected as UTF-8 a line that is not valid UTF-8 is read as Windows-1251). Each line is
// converted to Windows-1251 before any rule sees it; records are appended in the base's encoding.
// The blocks go into the base as LogIntoBase puts them.
ImportResult ImportLog(const Workspace& ws, const BaseName& base, const std::string& logPath,
                       const ImportProgress& progress = {}, LogEncoding encoding = LogEncoding::Auto);
// The same for a base named as typed: a name that names no file of the folder is bad input.
ImportResult ImportLog(const Workspace& ws, const std::string& baseName, const std::string& logPath,
                       const ImportProgress& progress = {}, LogEncoding encoding = LogEncoding::Auto);

// The directory stored under "imppath" for a log path: the path up to and including its last "/"
// or "\"; empty when it has neither.
std::string importDirOf(const std::string& logPath);

} // namespace zd
