// SPDX-License-Identifier: GPL-3.0-or-later
// The texts a player reads that more than one part of the program says: the operations, the
// windows and the command line take them from here, so that each stands whole in one place.
// Windows-1251, as every text of the program.
#pragma once

#include "core/texts/Outcome.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

class StateKeeper;

// The line shown in place of a rewrite's success text when the base could not be rewritten.
std::string rewriteFailedText(const std::string& baseName);
// A change that could not be written: when its state could not be kept first, what the keeper
// says (the folder of kept states failed, not the base); otherwise `text` and `cause`.
Outcome changeFailed(const StateKeeper& keeper, std::string text, std::string cause);
// The refusal of a base name that does not name a file of the working folder.
std::string badBaseNameText();
// Says that a cut append to the base could not be completed, so the base takes no record.
std::string pendingAppendText(const std::string& baseName);

// "Всего описаний в базе: " and the number of records.
std::string countRecordsText(std::uint64_t count);
// The count line of the base file at `path` (0 records for a missing one).
std::string CountRecords(const std::string& path);

// "'<text>' is not a valid integer value", the message of a failed conversion.
std::string intErrorMessage(std::string_view text);
// The message as the application's error box shows it: a "." is appended when the last byte comes
// after "." in byte order.
std::string errorBoxText(std::string_view message);

// The start-up could not write base.opt (its defaults, the flags of new bases).
std::string startupOptionsNotWrittenText();
// An options change could not be written.
std::string optionsNotWrittenText();
// Another copy of the program holds the folder.
std::string folderInUseText();
// Another program is changing the folder's files or the base: a change waits for its turn.
std::string writeBusyText();
// Another program kept putting a new file in place of the base while records were appended.
std::string baseReplacedText(std::string_view base);

} // namespace zd
