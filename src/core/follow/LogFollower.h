// SPDX-License-Identifier: GPL-3.0-or-later
// Following a game log while the client writes it: each step reads only what was appended since
// the last one, cuts the identification blocks that are complete by the rules the import keeps,
// and appends the new ones to the base through the journalled append. The base before the first
// append of the run is one kept state, which the later appends extend, so that a run is taken back
// whole and does not push the states of other changes out. A block is complete once the line that
// ends it (an empty line or a marker line) has arrived whole; a half-written line or block waits for
// the next step. When the log ends for good (it is cut back, removed or replaced by a new file, or
// following stops) a block whose lines have all arrived whole is closed as the import closes one at
// the end of a file; only a half-written line is left.
//
// Each step that writes takes the folder's writing turn and the base file itself (WriteLock)
// without waiting: while another program changes the base the step leaves the blocks for later.
// After each append the base's name must still lead to the file written: a base that another
// program saved by a rename meanwhile gets the records again, before the position moves on.
//
// The position is remembered per log in the working folder ("follow.pos"), with a mark of the
// bytes before it (which tells the same log grown from another one under its name), and only after the
// records it covers reached the disk: a restart goes on where the last step ended, a log replaced or cut back
// meanwhile is read from its start, and the duplicate rule takes care of the blocks read twice.
#pragma once

#include "core/kept/KeptStates.h"
#include "core/storage/Base.h"
#include "core/storage/BaseName.h"
#include "core/storage/Encoding.h"
#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The file in the working folder that remembers where each followed log was read to.
inline constexpr std::string_view kFollowPositions = "follow.pos";

// What one step of following did.
struct FollowStep {
    // Done; write failed with the status text (the records that reached the base count); refused
    // when the log could not be read (its position is held, and reading goes on from there once
    // it can) or the base was busy.
    Outcome outcome;
    // The first lines of the records appended in this step, in order (Windows-1251).
    std::vector<std::string> added;
    // The log was cut back or replaced by a new file under its name, and is read from its start.
    bool restarted = false;
    // Versions of known items the step put into the base's version store, and the line that says
    // so ("Новых версий: " and the number), empty when none.
    std::uint64_t versions = 0;
    std::string versionsStatus;
    // The main window's count line after the step's appends; empty when nothing was appended.
    std::string countStatus;
    // Another program was changing the base: nothing was read, and the step is to be tried again
    // shortly (the log may not change again for a long time).
    bool busy = false;
};

class LogFollower {
public:
    // Where a log with no remembered position (or with --from-start) is first read from.
    enum class Start { End, Beginning };

    // Follows the log `logPath` (as typed; a relative path names a file of the working folder)
    // into the base `base`. Nothing is read before the first step. Each reading puts its blocks
    // into the base as LogIntoBase puts them.
    LogFollower(const Workspace& ws, const BaseName& base, std::string logPath, Start start = Start::End);
    // Into a base named as typed: a name that names no file of the folder is followed into by no
    // step (check() and every step say so).
    LogFollower(const Workspace& ws, const std::string& baseName, std::string logPath,
                Start start = Start::End);
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Refused with the text the import gives when no file stands under the log's name, or the
    // base name is not one of the folder; Done otherwise. Call before the first step.
    Outcome check() const;

    // Reads what the log holds beyond the position and appends the new complete blocks.
    FollowStep step();
    // Following ends: a step that also closes a block whose lines have all arrived whole at the
    // log's end, as the import closes one at the end of a file.
    FollowStep finish();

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
    FollowStep read(bool endCloses);
    bool openLog(FollowStep& result);
    bool rememberPosition();
    // Reads the log `source` from the position to `limit` (whole lines) and appends its blocks;
    // with `endCloses`, `limit` ends the last block as the end of a file does. With `saved`, only
    // that block is taken (the log it came from is gone). Again, into the base's new file, while
    // another program put one in place of the file written.
    bool appendInPlace(const std::string& source, std::uint64_t limit, FollowStep& result, bool endCloses,
                       const Record* saved = nullptr);
    bool appendBlocks(const std::string& source, std::uint64_t limit, FollowStep& result, bool endCloses,
                      const Record* saved, bool& moved);
    // The file held open ended for good (cut back, removed, replaced): its last block is closed.
    bool closeEndedLog(FollowStep& result, bool readable);
    // The log could not be opened: said with the system's cause of the failed open.
    void cannotRead(FollowStep& result);

    Workspace m_ws;
    std::optional<BaseName> m_base;
    std::string m_baseName, m_logPath, m_logFile;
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
    // The block whose ending line had not come at the last step, its lines all whole (empty when
    // none): what closes it when the log is cut back and its bytes are gone.
    Record m_open;
    // The file held open has been read to its end after it stopped being the log.
    bool m_pinEnded = false;
    // The size the log had when following began but it could not be read: reading begins there
    // once it can, so that what is written meanwhile is not passed.
    std::optional<std::uint64_t> m_heldStart;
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
    // The kept state of the base before this run's appends.
    KeptRun m_run;
};

} // namespace zd
