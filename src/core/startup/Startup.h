// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up bookkeeping of a working directory: the default options when they are missing, the
// line limit, the default base and its record count, the list of bases and their flags.
#pragma once

#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd {

struct StartupResult {
    // The file "intro" of the working directory, as stored but without a UTF-8 byte-order mark;
    // empty when `introFound` is false. `introUtf8`: it is stored in UTF-8 (an editor saved it
    // so), not in Windows-1251; in an RTF intro this concerns the text outside the escapes.
    bool introFound = false;
    std::string intro;
    bool introUtf8 = false;
    // "base.opt" was missing and has been written with its defaults: the result pane then shows
    // `optionsNotice` in place of the intro.
    bool optionsCreated = false;
    // The defaults or the flags of new bases could not be written; "base.opt" is as it was.
    bool optionsWriteFailed = false;
    std::vector<std::string> optionsNotice;
    // Done when the start went through. Refused, its text the message of the application's error
    // box: base.opt is no file that can be read (nothing above but the intro is set), or
    // "clearlines" is no whole number (the sequence stopped there; nothing below is set).
    Outcome outcome;
    // "clearlines" as a whole number.
    std::int32_t lineLimit = 0;
    // Bases whose cut append could not be completed: one line for each, said at start.
    std::vector<std::string> pendingAppends;
    // "defbase", as the name of the file it refers to (another letter case resolved).
    std::string defaultBase;
    std::string countStatus;        // the record count line, or "Файл <name> не найден"
    std::vector<std::string> bases; // names ending in ".db" in any letter case, in byte order
    int selected = -1;              // the base the default base refers to
};

// The listing of bases: every entry of the directory whose name ends in ".db" in any letter case,
// in byte order of the names.
// A name that Windows-1251 cannot spell cannot be a base (the options file could not hold it): it
// is left out, and put in `skipped` as the operating system gives it, when asked.
std::vector<std::string> ListBases(const Workspace& ws, std::vector<std::string>* skipped = nullptr);

// What the program does to its folder at start. `homeDir` is the default "imppath" (the
// player's home directory, ending in "/").
StartupResult RunStartup(const Workspace& ws, const std::string& homeDir);

// Start-up as the command-line front does it: the default options when missing, and "00000" for
// every listed base without flags.
struct PrepareResult {
    // Done; refused when base.opt exists but is no file that can be read (a link to a file that
    // is gone, a folder): nothing was done, and the text says why.
    Outcome outcome;
    bool optionsWriteFailed = false;
    std::vector<std::string> pendingAppends; // as in StartupResult
};
PrepareResult PrepareFolder(const Workspace& ws, const std::string& homeDir);

// The scratch files of rewrites, which a program killed mid-rewrite leaves in the folder (a copy
// of the whole base after a killed duplicate removal). Only called while the folder is held.
void RemoveScratchFiles(const Workspace& ws);

// Whether two names are equal without regard to letter case (Latin and Cyrillic letters).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace zd
