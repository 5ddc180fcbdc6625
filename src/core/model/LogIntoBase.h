// SPDX-License-Identifier: GPL-3.0-or-later
// A log's identification blocks put into a base: the step that the import of a whole log and each
// reading of a followed log share. A cut append is completed before the base's first lines are
// read, a missing base is made, the blocks are cut from the log and judged by the rules of
// LogBlocks (the filters of the base's flags and the fixed ones, the duplicate rule), the new ones
// are appended with the base's state before them kept, and records that a longer copy in the log
// completes are completed once the appends are over. A known block that says something else of its
// item than the base's record and every version kept goes into the base's version store. What is the import's
// own (the log's encoding, its folder remembered, the texts of its window) and what is the follower's (the
// growing log, its positions) stays with them.
#pragma once

#include "core/kept/KeptStates.h"
#include "core/model/LogBlocks.h"
#include "core/model/Versions.h"
#include "core/storage/Base.h"
#include "core/storage/BaseName.h"
#include "core/storage/TextFile.h"
#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Progress of a long reading of a log: bytes of the log read so far and its size.
using LogProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The failure of the appends of a log's records, `added` of them having reached the base:
// "Ошибка записи в базу <base>. Добавлено предметов: <added>".
std::string appendFailedText(const BaseName& base, std::uint64_t added);

// Completes an append to the base that a killed program or a power cut left cut (RecoverAppend),
// before the base's records are read: its records must be known too. False while it cannot be
// completed (a full disk): then the base takes nothing, as the records after the cut one would
// seal half a record into the base for good. A base not made yet has nothing to complete.
bool RecoverCutAppend(const BaseName& base);

// Makes the base when it does not exist yet, as the base window makes one, and gives it the flags
// a new base gets at start-up when it has none (`flags`, the flags read for it, empty): the first
// import or followed log in a new folder goes into a base not made yet. `cause` receives the
// system's text when it could not be made.
enum class BaseMade { Existed, Made, Failed };
BaseMade MakeMissingBase(const Workspace& ws, const BaseName& base, std::string_view flags,
                         std::string& cause);

class LogIntoBase {
public:
    // The changes the kept states name: the appends ("импорт лога") and the completion of cut
    // records ("дополнение описаний при импорте").
    struct Changes {
        std::string append, completion;
    };
    // No limit to a reading: the log is read to its end.
    static constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();

    // Into `base`, whose first lines `known` holds, read after RecoverCutAppend; they take the
    // appended records' first lines too. `known` must outlive this.
    LogIntoBase(const Workspace& ws, const BaseName& base, KnownFirstLines& known, Changes changes);
    LogIntoBase(const LogIntoBase&) = delete;
    LogIntoBase& operator=(const LogIntoBase&) = delete;

    // The base's flags as read already; without them they are read when the first block comes.
    void useFlags(std::string flags) { m_flags = std::move(flags); }
    // The appends belong to a run whose kept state they extend (following a log).
    void extend(KeptRun& run) { m_run = &run; }
    // Receives the first line of each record appended (the follower shows them).
    void collectFirstLines(std::vector<std::string>& firstLines) { m_firstLines = &firstLines; }

    // Opens the base for appending now, whether or not a block comes (the import); otherwise the
    // first new block opens it. A base missing by then is made (MakeMissingBase). False when it
    // could not be made: the appends have failed.
    bool open();

    // Reads the log from where its reader stands, starting at byte `from`, and takes each block
    // (take). A block begins with a line that starts one (startsBlock) and runs to the line that
    // ends it (endsBlock), which belongs to no block. No line that ends past byte `limit` is read:
    // a growing log's last line may be half-written. A block whose ending line has not come within
    // the limit is closed there as the end of a file closes one when `endCloses`; otherwise it is
    // left in `open`, to be read again at the next reading. Returns where the next reading goes on:
    // past the last line read within the limit (lines passed in bulk before a line past it are
    // passed again next time), at the start of the block left open. Stops at the first failed
    // write. `progress` hears of the bytes read every 4 MB.
    std::uint64_t read(LineReader& log, std::uint64_t from, std::uint64_t limit, bool endCloses, Record& open,
                       const LogProgress& progress = {});
    // Judges one block cut from a log (judgeBlock) and appends it when it is new. False once a
    // write has failed: nothing more is taken.
    bool take(Record& block);

    // Writes what is gathered and flushes the base, and puts the new versions into the store (with
    // the appends' kept state). False when a write to the base failed, here or before; a store
    // that could not be written is told by versionsFailed().
    bool finish();
    // After finish(): the versions put into the store, or the failure to put them there.
    std::uint64_t versionsAdded() const { return m_versionsAdded; }
    bool versionsFailed() const { return m_versionsFailed; }
    Outcome versionsFailure() const;
    bool failed() const { return m_failed; }
    // The base was opened for appending (whether or not it took a record).
    bool opened() const { return m_appender && m_appender->opened(); }
    // After finish(): another program put a new file in place of the base meanwhile, and the
    // records are not in the base (RecordAppender::moved).
    bool moved() const { return m_appender && m_appender->moved(); }
    // Records appended, and those of them that reached the file; the marker lines that did.
    std::uint64_t appended() const { return m_count; }
    std::uint64_t committed() const { return m_appender ? m_appender->committed() : 0; }
    std::uint64_t markersAdded() const { return m_appender ? m_appender->markersAdded() : 0; }

    // The failure of the appends, said once for the import and the follower: when the base's state
    // could not be kept first, what the keeper says; otherwise appendFailedText with `added` and
    // the system's cause.
    Outcome appendFailed(std::uint64_t added) const;

    // Once the appends are over: the records that longer copies of their items in the log complete
    // are completed, the base being rewritten with its state kept first (Completions::apply), when
    // the base was read whole and a block offered one. `completed` receives how many. False when
    // the base could not be rewritten; `failure` then says so, and the base keeps its bytes.
    bool complete(std::uint64_t& completed, Outcome& failure);

private:
    const std::string& flags();
    const BlockFilter& filter();
    // A known block: a version to weigh once the base's record is read, or one at once.
    void weighVersion(const Record& block, std::size_t kept, std::uint32_t id);
    // Reads the base's records the waiting blocks compare with, keeps the blocks that are
    // versions and writes them into the store.
    void putVersions();
    // Reads the base's records the waiting blocks compare with and tells which are versions.
    void judgeAgainstBase();
    StateKeeper& keeper();

    struct Candidate {
        Record lines;            // the block's kept lines
        std::uint64_t hash = 0;  // versionHash
        std::uint32_t id = 0;    // its first line's number in m_known
        bool againstBase = true; // compared with the base's record yet to be read
        bool version = false;    // once judged
    };

    Workspace m_ws;
    BaseName m_base;
    KnownFirstLines& m_known;
    Changes m_changes;
    std::optional<std::string> m_flags;
    std::optional<BlockFilter> m_filter;
    Completions m_completions;
    KeptRun* m_run = nullptr;
    std::vector<std::string>* m_firstLines = nullptr;
    std::optional<StateKeeper> m_keeper;
    std::optional<RecordAppender> m_appender;
    Record m_block, m_stripped;
    std::uint64_t m_count = 0;
    bool m_failed = false;
    // The store's versions, read when the first known block comes; the blocks that may be new
    // versions, in the log's order; those taken already, by first line and hash.
    std::optional<VersionIndex> m_versions;
    bool m_storeWhole = true;
    std::vector<Candidate> m_candidates;
    SeenVersions m_weighed;
    std::uint64_t m_versionsAdded = 0;
    bool m_versionsFailed = false;
    std::string m_versionsCause;
};

} // namespace zd
