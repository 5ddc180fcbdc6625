// SPDX-License-Identifier: GPL-3.0-or-later
// Following a game log while the client writes it: each step reads only what was appended since
// the last one, cuts the identification blocks that are complete by the rules the import keeps,
// and appends the new ones to the base through the journalled append, each batch kept as an
// earlier state of the base. A block is complete once the line that ends it (an empty line or a
// marker line) has arrived whole; a half-written line or block waits for the next step.
//
// The position is remembered per log in the working folder ("follow.pos"), with a mark of the
// bytes before it (which tells the same log grown from another one under its name), and only after the
// records it covers reached the disk: a restart goes on where the last step ended, a log replaced or cut back
// meanwhile is read from its start, and the duplicate rule takes care of the blocks read twice.
#pragma once

#include "storage/Encoding.h"
#include "storage/KeptStates.h"
#include "storage/Workspace.h"
#include "texts/Outcome.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd {

// The file in the working folder that remembers where each followed log was read to.
inline constexpr std::string_view kFollowPositions = "follow.pos";

// What one step of following did.
struct FollowStep {
    // Done, or write failed with the status text (the records that reached the base count).
    Outcome outcome;
    // The first lines of the records appended in this step, in order (Windows-1251).
    std::vector<std::string> added;
    // The log was cut back or replaced by a new file under its name, and is read from its start.
    bool restarted = false;
    // The main window's count line after the step's appends; empty when nothing was appended.
    std::string countStatus;
};

class LogFollower {
public:
    // Where a log with no remembered position (or with --from-start) is first read from.
    enum class Start { End, Beginning };

    // Follows the log `logPath` (as typed; a relative path names a file of the working folder)
    // into the base `baseName`. Nothing is read before the first step.
    LogFollower(const Workspace& ws, std::string baseName, std::string logPath, Start start = Start::End);
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Refused with the text the import gives when no file stands under the log's name, or the
    // base name is not one of the folder; Done otherwise. Call before the first step.
    Outcome check() const;

    // Reads what the log holds beyond the position and appends the new complete blocks.
    FollowStep step();

    // The log's full path, as the file system names it (for a watcher of its changes).
    const std::string& logFile() const { return m_logFile; }
    const std::string& baseName() const { return m_baseName; }
    // The byte of the current log file reading goes on at.
    std::uint64_t position() const { return m_pos; }
    // Records appended since following began.
    std::uint64_t added() const { return m_added; }
    // "Всего описаний в базе: " and the base's record count now.
    std::string countStatus() const;

private:
    struct Known;
    bool openLog(FollowStep& result);
    bool rememberPosition();
    bool appendBlocks(std::uint64_t limit, FollowStep& result);

    Workspace m_ws;
    std::string m_baseName, m_logPath, m_logFile, m_basePath;
    Start m_start;
    bool m_begun = false;
    // The log file being read, held open so that a new file under its name is told from it (its
    // inode cannot be taken while it is open), the position and the mark of the bytes before it.
    int m_pin = -1;
    std::uint64_t m_pos = 0;
    FileMark m_mark;
    // The position as "follow.pos" has it; unsaved when another file began.
    std::uint64_t m_savedPos = 0;
    bool m_saved = false;
    // The last step could not write the base.
    bool m_failed = false;
    // The encoding judged by the first megabyte, once the log has that much, and how many bytes
    // the last judgement saw.
    bool m_encodingFixed = false;
    std::uint64_t m_sampled = 0;
    LogEncoding m_encoding = LogEncoding::Cp1251;
    // The first lines of the base, kept while nobody else changes the base (its mark is the one
    // the last append left).
    std::unique_ptr<Known> m_known;
    FileMark m_baseMark;
    std::uint64_t m_added = 0;
};

} // namespace zd
