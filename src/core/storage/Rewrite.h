// SPDX-License-Identifier: GPL-3.0-or-later
// A file written anew: the new contents go into a scratch file beside the file, which is renamed
// over it only when every line reached the disk. Until then the old file stands whole, so a full
// disk, an I/O error or a killed program never leaves a base or "base.opt" half written.
#pragma once

#include "core/storage/ChangeKeeper.h"
#include "core/storage/Encoding.h"
#include "core/storage/TextFile.h"

#include <string>
#include <string_view>

namespace zd {

// The scratch names of the rewrites, one per operation, and all of them for the start-up, which
// removes those a killed program left behind.
inline constexpr std::string_view kDuplicatesScratch = "ttemp";
inline constexpr std::string_view kWrongLinesScratch = "wrong.tmp";
inline constexpr std::string_view kCommentScratch = "commtemp";
inline constexpr std::string_view kCompletionScratch = "imptemp";
inline constexpr std::string_view kOptionsScratch = "temp.opt";
inline constexpr std::string_view kSearchesScratch = "searches.tmp";
inline constexpr std::string_view kRestoreScratch = "restore.tmp";
inline constexpr std::string_view kFollowScratch = "follow.tmp";
inline constexpr std::string_view kVersionsScratch = "versions.tmp";
inline constexpr std::string_view kScratchNames[] = {
    kDuplicatesScratch, kWrongLinesScratch, kCommentScratch, kCompletionScratch, kOptionsScratch,
    kSearchesScratch,   kRestoreScratch,    kFollowScratch,  kVersionsScratch};

// For tests: rewrites read and write every line, never copying a run of lines as it stands.
void forceLineByLineRewrites(bool on);
bool lineByLineRewritesForced();

class Rewrite {
public:
    // Opens the scratch file `scratchName` beside the file that `target` finally names (the file
    // a link names; scratchBeside), so that the rename replaces the real file and the link stays.
    // Lines are given in Windows-1251 and stored in `encoding`, the target's own.
    Rewrite(const std::string& target, std::string_view scratchName, const FileEncoding& encoding);
    // A rewrite neither committed nor abandoned is abandoned: the target keeps its bytes.
    ~Rewrite();
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;

    void line(std::string_view text) { m_out.line(text); }
    // Bytes as they stand, no line end added: lines already in the form line() writes them
    // (WrittenLinesCheck), or the target's own bytes copied unchanged.
    void bytes(std::string_view raw) { m_out.bytes(raw); }

    // Puts the scratch file in place of the target, which takes the target's owner and permission
    // bits (ReplaceFile). `sourceReadWhole` says whether the old contents the new ones were made
    // of were read to their end: a file that could not be read whole is never replaced by what
    // was read of it, and the rewrite is abandoned. With Unchanged::Keep a new version that
    // equals the target byte for byte is dropped and the target is not touched. False when the
    // target could not be replaced; it then keeps its bytes and no scratch file stays.
    bool commit(bool sourceReadWhole, Unchanged unchanged = Unchanged::Replace);
    // The replaced file is kept as the base's earlier state by `keeper` (which must outlive the
    // commit); a file that cannot be kept is not replaced.
    void keepOldIn(ChangeKeeper& keeper) { m_keeper = &keeper; }
    // Closes and removes the scratch file; the target is not touched.
    void abandon();

    const std::string& scratch() const { return m_scratch; }

private:
    std::string m_target;
    std::string m_scratch;
    LineWriter m_out;
    bool m_open = true;
    ChangeKeeper* m_keeper = nullptr;
};

} // namespace zd
