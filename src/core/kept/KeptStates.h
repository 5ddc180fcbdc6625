// SPDX-License-Identifier: GPL-3.0-or-later
// The earlier states of a base, kept so that a change can be taken back. Before every change of a
// base its state before the change is kept in the folder "backups/<base>" beside the bases: a
// rewrite keeps the replaced file itself under a second name (a link, not a copy); an append or a
// cut keeps the length the base had and the bytes that stood after it, if any; a rename keeps the
// old name and options. The newest states are kept, as many as the option "backups" says (10
// when it is not set, none when it is 0).
//
// A restore keeps the state it replaces whatever the option says: the base it replaces may hold
// changes made while keeping was off, which would be gone with no copy. A change made while keeping
// is off leaves a note ("unkept") in the folder of a base that has kept states, so that a restore
// knows the program itself changed the base after them.
//
// Each state is a description "<number>.state" (written whole through a scratch file and renamed
// into place) and, for a kept file or kept bytes, a data file "<number>.base" made first. A state
// whose change never reached the base (the program was killed or the change failed) is known as
// such and cleared by TidyKeptStates, so a kept state can always be restored.
#pragma once

#include "core/storage/BaseName.h"
#include "core/storage/ChangeKeeper.h"
#include "core/storage/Workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

inline constexpr std::string_view kBackupsFolder = "backups";
inline constexpr std::uint64_t kDefaultBackups = 10;

// How a file ends: its size and a hash of its last bytes. Two marks that are equal say, for all
// practical purposes, that nothing was written to the file in between.
struct FileMark {
    bool known = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileMark&) const = default;
};
// The mark of the file's first `length` bytes (of the whole file without a length); unknown when
// the file is missing or shorter.
FileMark MarkOfFile(const std::string& path, std::optional<std::uint64_t> length = std::nullopt);

struct KeptState {
    enum class Kind { Whole, Tail, Rename };
    Kind kind = Kind::Whole;
    std::uint64_t number = 0; // the newest state has the highest
    std::string time;         // local time of the change, "2026-12-14 02:10:05"
    std::string operation;    // what changed the base after this state (Windows-1251)
    std::uint64_t records = 0;
    // Tail: the base was its first `length` bytes (their mark is `prefix`) followed by the bytes of
    // the data file (`tailSize` of them).
    std::uint64_t length = 0, tailSize = 0;
    FileMark prefix;
    // How the base ended when the state was kept, and right after the change (unknown when the
    // change was cut short).
    FileMark from, after;
    // A state restored by the change this state was kept for: it goes once the change is done.
    std::uint64_t consumes = 0;
    // Rename: the name, flags and default base before, and the name after.
    std::string name, renamedTo;
    std::optional<std::string> flags, defbase;

    // The base's version store as it was before the change, when the change touched it: kept in
    // the data file `versionsData`, or not there at all. `versionsFrom` is how it ended then.
    enum class Store { Untouched, Kept, Missing };
    Store versions = Store::Untouched;
    FileMark versionsFrom;

    std::string info, data, versionsData; // the description and the data files
};

// A run of appends that one kept state covers: following a log appends what each reading brought,
// and a player takes back the run, not each of its readings. The first append keeps the state;
// the later ones extend it while it is the newest state and the base ends as the run left it.
struct KeptRun {
    std::uint64_t number = 0; // the run's state; 0 before its first append
};

// The folder of a base's kept states.
std::string keptStatesFolder(const Workspace& ws, std::string_view baseName);
std::string keptStatesFolder(const Workspace& ws, const BaseName& base);
// The limit the option "backups" sets.
std::uint64_t keptStatesLimit(const Workspace& ws);

// Clears what a change that did not finish left in the base's folder of kept states: scratch and
// data files without a description, the state of a change that never reached the base, a state
// that a finished restore used up; completes a rename's move of the folder.
void TidyKeptStates(const Workspace& ws, std::string_view baseName);
void TidyKeptStates(const Workspace& ws, const BaseName& base);
// The kept states of the base, newest first (after tidying).
std::vector<KeptState> ListKeptStates(const Workspace& ws, std::string_view baseName);
std::vector<KeptState> ListKeptStates(const Workspace& ws, const BaseName& base);
// The number of the newest state that was kept when the program last changed the base without
// keeping its state (the option "backups" was 0); nothing when it has not since those states.
std::optional<std::uint64_t> LastUnkeptChange(const Workspace& ws, std::string_view baseName);
// Removes a state: its description first, so that no description names a missing file.
bool DropKeptState(const KeptState& state);

// Keeps the state of one base before one change. Made before the change; one of the keep calls
// right before the base is touched; settle() once the change is over, which finds out whether it
// reached the base (keeping the state, dropping the oldest beyond the limit) or not (dropping the
// state). A keep call that fails must stop the change: the base is not changed without its state.
class StateKeeper : public ChangeKeeper {
public:
    StateKeeper(const Workspace& ws, std::string_view baseName, std::string operation);
    // Of a base looked up already: the folder is not asked for its file again.
    StateKeeper(const Workspace& ws, const BaseName& base, std::string operation);
    ~StateKeeper() override { settle(); }
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    bool on() const { return m_limit > 0 || m_always; }
    // Keeps the state even when the option turns keeping off (a restore's state).
    void keepAlways() { m_always = true; }
    // Appends of a run: the run's state is extended rather than a new one kept when it can be.
    void extend(KeptRun& run) { m_run = &run; }
    // The file a rewrite is about to replace (`real`: the file itself, not a link to it), kept
    // under a second name; a copy when the folder is on another disk. `replacement`, the file that
    // will stand in its place, tells how the base ends after the change.
    bool keepWhole(const std::string& real, const std::string& replacement) override;
    // The base as its first `length` bytes followed by `tail`, before bytes past `length` change.
    bool keepTail(std::uint64_t length, std::string_view tail) override;
    // The base's version store (`store`: the file itself), before it is replaced: kept with the
    // state of the base's change, so that taking the change back takes back its versions too. A
    // change that leaves the base as it is keeps the base's state as its whole length.
    bool keepVersions(const std::string& store);
    // Puts the store `store` back as keepVersions found it, when the change of the base it went with
    // did not take place: the kept file moves back (a rename needs no room on a full disk), or a
    // store the change made goes. Before settle().
    void takeBackVersions(const std::string& store);
    // The base's name and options before a rename to `newName`.
    bool keepRename(std::string_view newName, std::optional<std::string> flags,
                    std::optional<std::string> defbase);
    // The number of marker lines of the file keepWhole will keep, when the change counted them as
    // it read the file: the file is then not read once more to count them.
    void knowRecords(std::uint64_t records) { m_knownRecords = records; }
    // The restore this change is: the restored state goes when it is done.
    void consumes(std::uint64_t number) { m_consumes = number; }
    // Whether a state is kept and waits for settle().
    bool pending() const { return m_pending; }
    void settle() override;
    // Drops the kept state at once: the change will not be made.
    void abandon();

    // Whether a keep call failed: the change was stopped for want of its state, and the base is
    // as it was.
    bool failed() const { return !m_failureText.empty(); }
    // What the player reads of that failure (which folder failed; on a full disk, that kept
    // states take room and how to keep fewer), and the system's cause.
    const std::string& failureText() const { return m_failureText; }
    const std::string& failureCause() const { return m_failureCause; }

private:
    bool begin();
    bool finishKeeping();
    bool fail(const std::string& folder);
    bool extendRun(std::string_view tail);
    void noteUnkept();
    Workspace m_ws;
    std::string m_baseName, m_base, m_folder, m_operation;
    std::uint64_t m_limit = 0, m_consumes = 0;
    std::optional<std::uint64_t> m_knownRecords;
    KeptState m_state;
    bool m_pending = false, m_always = false;
    KeptRun* m_run = nullptr;
    bool m_extending = false;
    // The pending state was kept for the version store alone: a keep call for the base itself
    // makes it the base's state, under the same number.
    bool m_storeOnly = false;
    // With keeping off: how the base ended before the change, to tell whether it changed.
    std::optional<FileMark> m_unkeptFrom;
    std::string m_failureText, m_failureCause;
};

// The keeper of a rewrite of the base within a change that also writes its version store: the
// change settles its state itself, once both files are where they belong.
class UnsettledKeeper : public ChangeKeeper {
public:
    explicit UnsettledKeeper(StateKeeper& keeper) : m_keeper(keeper) {}
    bool keepWhole(const std::string& real, const std::string& replacement) override {
        return m_keeper.keepWhole(real, replacement);
    }
    bool keepTail(std::uint64_t length, std::string_view tail) override {
        return m_keeper.keepTail(length, tail);
    }
    void settle() override {}

private:
    StateKeeper& m_keeper;
};

// The keeper a rewrite of a base's version store is handed: the store's file goes into the state
// of the base's change.
class VersionsKeeper : public ChangeKeeper {
public:
    explicit VersionsKeeper(StateKeeper& keeper) : m_keeper(keeper) {}
    bool keepWhole(const std::string& real, const std::string&) override {
        return m_keeper.keepVersions(real);
    }
    // The store is only ever written anew, never appended to in place.
    bool keepTail(std::uint64_t, std::string_view) override { return false; }
    // The base's keeper settles once the whole change is over.
    void settle() override {}

private:
    StateKeeper& m_keeper;
};

} // namespace zd
