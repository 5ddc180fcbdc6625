// SPDX-License-Identifier: GPL-3.0-or-later
// The earlier states of a base, kept so that a change can be taken back. Before every change of a
// base its state before the change is kept in the folder "backups/<base>" beside the bases: a
// rewrite keeps the replaced file itself under a second name (a link, not a copy); an append or a
// cut keeps the length the base had and the bytes that stood after it, if any; a rename keeps the
// old name and options. The newest states are kept, as many as the option "backups" says (10
// when it is not set, none when it is 0).
//
// Each state is a description "<number>.state" (written whole through a scratch file and renamed
// into place) and, for a kept file or kept bytes, a data file "<number>.base" made first. A state
// whose change never reached the base (the program was killed or the change failed) is known as
// such and cleared by TidyKeptStates, so a kept state can always be restored.
#pragma once

#include "Workspace.h"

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

    std::string info, data; // the description and the data file
};

// The folder of a base's kept states.
std::string keptStatesFolder(const Workspace& ws, std::string_view baseName);
// The limit the option "backups" sets.
std::uint64_t keptStatesLimit(const Workspace& ws);

// Clears what a change that did not finish left in the base's folder of kept states: scratch and
// data files without a description, the state of a change that never reached the base, a state
// that a finished restore used up; completes a rename's move of the folder.
void TidyKeptStates(const Workspace& ws, std::string_view baseName);
// The kept states of the base, newest first (after tidying).
std::vector<KeptState> ListKeptStates(const Workspace& ws, std::string_view baseName);
// Removes a state: its description first, so that no description names a missing file.
bool DropKeptState(const KeptState& state);

// Keeps the state of one base before one change. Made before the change; one of the keep calls
// right before the base is touched; settle() once the change is over, which finds out whether it
// reached the base (keeping the state, dropping the oldest beyond the limit) or not (dropping the
// state). A keep call that fails must stop the change: the base is not changed without its state.
class StateKeeper {
public:
    StateKeeper(const Workspace& ws, std::string_view baseName, std::string operation);
    ~StateKeeper() { settle(); }
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

    bool on() const { return m_limit > 0; }
    // The file a rewrite is about to replace (`real`: the file itself, not a link to it), kept
    // under a second name; a copy when the folder is on another disk.
    bool keepWhole(const std::string& real);
    // The base as its first `length` bytes followed by `tail`, before bytes past `length` change.
    bool keepTail(std::uint64_t length, std::string_view tail);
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
    void settle();
    // Drops the kept state at once: the change will not be made.
    void abandon();

private:
    bool begin();
    bool finishKeeping();
    Workspace m_ws;
    std::string m_baseName, m_base, m_folder, m_operation;
    std::uint64_t m_limit = 0, m_consumes = 0;
    std::optional<std::uint64_t> m_knownRecords;
    KeptState m_state;
    bool m_pending = false;
};

} // namespace zd
