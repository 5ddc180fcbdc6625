// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/kept/KeptStates.h"

#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/TextFile.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <limits>

namespace zd {

namespace {

constexpr std::string_view kTag = "ZIRUDERE-STATE 1";
constexpr std::string_view kInfoSuffix = ".state";
constexpr std::string_view kDataSuffix = ".base";
// The version store as it was before the change.
constexpr std::string_view kVersionsDataSuffix = ".versions";
constexpr std::string_view kScratchSuffix = ".tmp";
// The note of the last change made while keeping was off, and its first line.
constexpr std::string_view kUnkeptNote = "unkept";
constexpr std::string_view kUnkeptTag = "ZIRUDERE-UNKEPT 1";
// The bytes before a mark's end that its hash covers.
constexpr std::uint64_t kMarkWindow = 1 << 16;

std::string numbered(std::uint64_t number, std::string_view suffix) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%08" PRIu64, number);
    return std::string(digits) + std::string(suffix);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string localTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string markText(const FileMark& m) {
    return std::to_string(m.size) + " " + std::to_string(m.hash);
}

bool readMark(std::string_view value, FileMark& m) {
    unsigned long long size = 0, hash = 0;
    if (std::sscanf(std::string(value).c_str(), "%llu %llu", &size, &hash) != 2) return false;
    m = FileMark{true, size, hash};
    return true;
}

std::string describe(const KeptState& s) {
    std::string out(kTag);
    out += "\n";
    auto line = [&out](std::string_view key, std::string_view value) {
        out.append(key).append(" ").append(value).append("\n");
    };
    line("kind", s.kind == KeptState::Kind::Whole  ? "whole"
                 : s.kind == KeptState::Kind::Tail ? "tail"
                                                   : "rename");
    line("time", s.time);
    line("operation", s.operation);
    line("records", std::to_string(s.records));
    if (s.kind == KeptState::Kind::Tail) {
        line("length", std::to_string(s.length));
        line("tail", std::to_string(s.tailSize));
        line("prefix", markText(s.prefix));
    }
    if (s.from.known) line("from", markText(s.from));
    if (s.after.known) line("after", markText(s.after));
    if (s.consumes) line("consumes", std::to_string(s.consumes));
    if (s.versions != KeptState::Store::Untouched) {
        line("versions", s.versions == KeptState::Store::Kept ? "kept" : "missing");
        if (s.versionsFrom.known) line("versionsfrom", markText(s.versionsFrom));
    }
    if (s.kind == KeptState::Kind::Rename) {
        line("name", s.name);
        line("renamedto", s.renamedTo);
        if (s.flags) line("flags", *s.flags);
        if (s.defbase) line("defbase", *s.defbase);
    }
    return out;
}

// Reads a description; false for one that is not whole (the tag line and the kind are required,
// and a tail needs its length and prefix).
bool readState(const std::string& text, KeptState& s) {
    std::size_t pos = 0;
    bool tagged = false, kind = false, length = false, prefix = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) return false; // a description always ends with a line end
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!tagged) {
            if (line != kTag) return false;
            tagged = true;
            continue;
        }
        const auto space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
        auto number = [&](std::uint64_t& n) { n = std::strtoull(std::string(value).c_str(), nullptr, 10); };
        if (key == "kind") {
            kind = true;
            if (value == "whole")
                s.kind = KeptState::Kind::Whole;
            else if (value == "tail")
                s.kind = KeptState::Kind::Tail;
            else if (value == "rename")
                s.kind = KeptState::Kind::Rename;
            else
                return false;
        } else if (key == "time") {
            s.time = value;
        } else if (key == "operation") {
            s.operation = value;
        } else if (key == "records") {
            number(s.records);
        } else if (key == "length") {
            number(s.length);
            length = true;
        } else if (key == "tail") {
            number(s.tailSize);
        } else if (key == "prefix") {
            prefix = readMark(value, s.prefix);
        } else if (key == "from") {
            readMark(value, s.from);
        } else if (key == "after") {
            readMark(value, s.after);
        } else if (key == "consumes") {
            number(s.consumes);
        } else if (key == "versions") {
            if (value == "kept")
                s.versions = KeptState::Store::Kept;
            else if (value == "missing")
                s.versions = KeptState::Store::Missing;
        } else if (key == "versionsfrom") {
            readMark(value, s.versionsFrom);
        } else if (key == "name") {
            s.name = value;
        } else if (key == "renamedto") {
            s.renamedTo = value;
        } else if (key == "flags") {
            s.flags = std::string(value);
        } else if (key == "defbase") {
            s.defbase = std::string(value);
        }
    }
    if (!tagged || !kind) return false;
    if (s.kind == KeptState::Kind::Tail && (!length || !prefix)) return false;
    if (s.kind == KeptState::Kind::Rename && (s.name.empty() || s.renamedTo.empty())) return false;
    return true;
}

// Removes a file that a failed write left, keeping the failure's errno for the message.
void removeAfterFailure(const std::string& path) {
    const int error = errno;
    fs().remove(path);
    errno = error;
}

// Writes a small file whole: a scratch file, flushed, renamed into place, the folder flushed.
bool writeWhole(const std::string& folder, const std::string& scratch, const std::string& path,
                const std::string& text) {
    const int fd = fs().open(scratch, FileSystem::Open::Create);
    if (fd < 0) return false;
    bool ok = fs().write(fd, text.data(), text.size());
    ok = fs().sync(fd) && ok;
    ok = fs().close(fd) && ok;
    if (!ok || !fs().rename(scratch, path)) {
        removeAfterFailure(scratch);
        return false;
    }
    fs().syncDir(folder);
    return true;
}

bool writeDescription(const std::string& folder, const KeptState& s) {
    return writeWhole(folder, folder + "/" + numbered(s.number, kScratchSuffix), s.info, describe(s));
}

// The number of the newest state kept before the base's last unkept change, as the note says.
std::optional<std::uint64_t> readUnkeptNote(const std::string& folder) {
    std::string text;
    if (!ReadWholeFile(folder + "/" + std::string(kUnkeptNote), text)) return std::nullopt;
    const std::string head = std::string(kUnkeptTag) + "\nafter ";
    if (!text.starts_with(head)) return std::nullopt;
    const std::uint64_t number = std::strtoull(text.c_str() + head.size(), nullptr, 10);
    if (number == 0) return std::nullopt;
    return number;
}

// Copies the bytes of `from` into a new file `to`, flushed; nothing stays under `to` on failure.
bool copyFile(const std::string& from, const std::string& to) {
    const int out = fs().open(to, FileSystem::Open::Create);
    if (out < 0) return false;
    bool ok = CopyBytes(from, std::numeric_limits<std::uint64_t>::max(), out);
    ok = fs().sync(out) && ok;
    ok = fs().close(out) && ok;
    if (!ok) removeAfterFailure(to);
    return ok;
}

bool writeNewFile(const std::string& path, std::string_view bytes) {
    const int fd = fs().open(path, FileSystem::Open::Create);
    if (fd < 0) return false;
    bool ok = fs().write(fd, bytes.data(), bytes.size());
    ok = fs().sync(fd) && ok;
    ok = fs().close(fd) && ok;
    if (!ok) removeAfterFailure(path);
    return ok;
}

std::uint64_t sizeOf(const std::string& path) {
    const std::int64_t size = fs().fileSize(path);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The states of a folder in the order they were kept, oldest first; with `tidy`, descriptions that
// cannot be read go with their data, and so do scratch files and data files without a description.
std::vector<KeptState> statesIn(const std::string& folder, bool tidy) {
    std::vector<KeptState> states;
    std::vector<std::string> data;
    for (const auto& entry : fs().list(folder)) {
        const std::string path = folder + "/" + entry;
        if (endsWith(entry, kScratchSuffix)) {
            if (tidy) fs().remove(path);
        } else if (endsWith(entry, kDataSuffix) || endsWith(entry, kVersionsDataSuffix)) {
            data.push_back(entry);
        } else if (endsWith(entry, kInfoSuffix)) {
            const std::string stem = entry.substr(0, entry.size() - kInfoSuffix.size());
            KeptState s;
            s.info = path;
            s.data = folder + "/" + stem + std::string(kDataSuffix);
            s.versionsData = folder + "/" + stem + std::string(kVersionsDataSuffix);
            s.number = std::strtoull(stem.c_str(), nullptr, 10);
            std::string text;
            if (stem.empty() || s.number == 0 || !ReadWholeFile(path, text) || !readState(text, s)) {
                if (tidy) {
                    fs().remove(path);
                    fs().remove(s.data);
                    fs().remove(s.versionsData);
                }
                continue;
            }
            states.push_back(std::move(s));
        }
    }
    std::sort(states.begin(), states.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    if (tidy) {
        for (const auto& entry : data) {
            const std::string path = folder + "/" + entry;
            if (std::none_of(states.begin(), states.end(), [&](const KeptState& s) {
                    return s.data == path || (s.versions == KeptState::Store::Kept && s.versionsData == path);
                }))
                fs().remove(path);
        }
    }
    return states;
}

// Whether the change a state was kept for reached the base: true, false, or unknown (both names
// of a rename taken, say), when the state stays as it is.
std::optional<bool> changeLanded(const Workspace& ws, const KeptState& s, const std::string& base) {
    // A change that wrote the version store reached it when the store no longer ends as it did
    // (a store made by the change: when there is one now).
    const bool storeChanged = s.versions != KeptState::Store::Untouched &&
                              (s.versions == KeptState::Store::Kept ? fs().isFile(s.versionsData) : true) &&
                              MarkOfFile(versionsPathOf(base)) != s.versionsFrom;
    switch (s.kind) {
    case KeptState::Kind::Whole:
        // Until the rewrite's rename, the kept name and the base's name are the one file.
        if (!fs().isFile(s.data)) return storeChanged;
        return storeChanged || !fs().sameFile(s.data, fs().resolveLink(base));
    case KeptState::Kind::Tail:
        if (s.tailSize > 0 && sizeOf(s.data) != s.tailSize) return false;
        return storeChanged || !(s.from.known && MarkOfFile(base) == s.from);
    case KeptState::Kind::Rename: {
        const bool before = fs().isFile(ws.path(s.name)), after = fs().isFile(ws.path(s.renamedTo));
        if (after && !before) return true;
        if (before && !after) return false;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Moves the states of a renamed base to the folder of its new name. A folder already standing under
// that name (left by a base of that name that is gone) is moved aside, not mixed in.
void followRename(const Workspace& ws, const std::string& folder, const KeptState& rename) {
    // A program killed between the base's move and its store's left the store under the old name.
    MoveVersions(ws.path(rename.name), ws.path(rename.renamedTo));
    const std::string to = keptStatesFolder(ws, rename.renamedTo);
    if (to == folder) return;
    if (fs().exists(to)) fs().rename(to, to + "." + std::to_string(rename.number));
    if (fs().rename(folder, to)) fs().syncDir(dirOf(to));
}

// A state that could not be kept stops the change; what stopped it is the folder of kept states,
// not the base, which the player can write and would otherwise search for a fault.
std::string keepFailedText(const std::string& baseName, const std::string& folder, bool diskFull) {
    if (diskFull)
        return W("Не удалось сохранить прежнее состояние базы ").str() + baseName + W(" в папке ").str() +
               folder +
               W(": на диске нет места. База не изменена. Сохранённые прежние состояния баз занимают место "
                 "на диске: уменьшите их число строкой «backups = 3» в файле base.opt или командой "
                 "«zirudere-cli option set backups 3» (по умолчанию хранятся 10 последних, при 0 — ни "
                 "одного) "
                 "либо освободите место на диске.")
                   .str();
    return W("Не удалось сохранить прежнее состояние базы ").str() + baseName + W(" в папке ").str() +
           folder + W(". База не изменена.").str();
}

} // namespace

FileMark MarkOfFile(const std::string& path, std::optional<std::uint64_t> length) {
    FileMark mark;
    const int fd = fs().open(path, FileSystem::Open::Read);
    if (fd < 0) return mark;
    const std::int64_t size = fs().size(fd);
    const std::uint64_t end = length ? *length : static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
    if (size >= 0 && end <= static_cast<std::uint64_t>(size)) {
        const std::uint64_t start = end > kMarkWindow ? end - kMarkWindow : 0;
        std::string bytes(end - start, '\0');
        if (bytes.empty() ||
            fs().readAt(fd, bytes.data(), bytes.size(), start) == static_cast<long>(bytes.size())) {
            mark = FileMark{true, end, hashBytes(bytes, end)};
        }
    }
    fs().close(fd);
    return mark;
}

std::string keptStatesFolder(const Workspace& ws, std::string_view baseName) {
    return ws.path(kBackupsFolder) + "/" + fileNameOf(ws.path(ws.nameOnDisk(baseName)));
}

std::string keptStatesFolder(const Workspace& ws, const BaseName& base) {
    return ws.path(kBackupsFolder) + "/" + fileNameOf(base.path());
}

std::uint64_t keptStatesLimit(const Workspace& ws) {
    const auto value = parseInt(trimBlanks(ReadOption(ws, "backups")));
    return value && *value >= 0 ? static_cast<std::uint64_t>(*value) : kDefaultBackups;
}

std::optional<std::uint64_t> LastUnkeptChange(const Workspace& ws, std::string_view baseName) {
    return readUnkeptNote(keptStatesFolder(ws, baseName));
}

bool DropKeptState(const KeptState& state) {
    if (!fs().remove(state.info)) return false;
    fs().remove(state.data);
    fs().remove(state.versionsData);
    return true;
}

namespace {

// The tidying of the states in `folder` of the base file `base`, the folder of kept states `root`
// being there.
void tidyStates(const Workspace& ws, const std::string& root, const std::string& folder,
                const std::string& base) {
    // A base renamed by a program killed before it moved the states along: they are still under
    // the old name, the newest of them being the rename to this name.
    if (!fs().isDir(folder)) {
        for (const auto& entry : fs().list(root)) {
            const std::string other = root + "/" + entry;
            if (other == folder || !fs().isDir(other)) continue;
            const auto states = statesIn(other, false);
            if (!states.empty() && states.back().kind == KeptState::Kind::Rename &&
                keptStatesFolder(ws, states.back().renamedTo) == folder &&
                changeLanded(ws, states.back(), base) == true)
                followRename(ws, other, states.back());
        }
        if (!fs().isDir(folder)) return;
    }
    auto states = statesIn(folder, true);
    if (states.empty()) return;
    const KeptState newest = states.back();
    const auto landed = changeLanded(ws, newest, base);
    if (landed == false) {
        DropKeptState(newest);
        states.pop_back();
    } else if (landed == true) {
        // The states of a renamed base belong to its new name, which tidies them there.
        if (newest.kind == KeptState::Kind::Rename && keptStatesFolder(ws, newest.renamedTo) != folder) {
            followRename(ws, folder, newest);
            return;
        }
        // A restore that reached the base used up the state it restored.
        if (newest.consumes)
            for (const auto& s : states)
                if (s.number == newest.consumes) DropKeptState(s);
    }
    // A whole state whose file was put back in place of the base by a restore is used up too.
    for (const auto& s : statesIn(folder, false))
        if (s.kind == KeptState::Kind::Whole && !fs().isFile(s.data)) DropKeptState(s);
}

} // namespace

void TidyKeptStates(const Workspace& ws, std::string_view baseName) {
    const std::string root = ws.path(kBackupsFolder);
    if (fs().isDir(root))
        tidyStates(ws, root, keptStatesFolder(ws, baseName), ws.path(ws.nameOnDisk(baseName)));
}

void TidyKeptStates(const Workspace& ws, const BaseName& base) {
    const std::string root = ws.path(kBackupsFolder);
    if (fs().isDir(root)) tidyStates(ws, root, keptStatesFolder(ws, base), base.path());
}

std::vector<KeptState> ListKeptStates(const Workspace& ws, std::string_view baseName) {
    TidyKeptStates(ws, baseName);
    auto states = statesIn(keptStatesFolder(ws, baseName), false);
    std::reverse(states.begin(), states.end());
    return states;
}

std::vector<KeptState> ListKeptStates(const Workspace& ws, const BaseName& base) {
    TidyKeptStates(ws, base);
    auto states = statesIn(keptStatesFolder(ws, base), false);
    std::reverse(states.begin(), states.end());
    return states;
}

StateKeeper::StateKeeper(const Workspace& ws, std::string_view baseName, std::string operation)
    : m_ws(ws), m_baseName(baseName), m_base(ws.path(ws.nameOnDisk(baseName))),
      m_folder(keptStatesFolder(ws, baseName)), m_operation(std::move(operation)),
      m_limit(keptStatesLimit(ws)) {}

StateKeeper::StateKeeper(const Workspace& ws, const BaseName& base, std::string operation)
    : m_ws(ws), m_baseName(base.name()), m_base(base.path()), m_folder(keptStatesFolder(ws, base)),
      m_operation(std::move(operation)), m_limit(keptStatesLimit(ws)) {}

bool StateKeeper::begin() {
    // The state kept for the version store becomes the base's: one change, one state.
    // Until the base's part is kept too, the state stays pending as the store's alone: a keep call
    // that fails leaves it to be dropped, the store put back.
    if (m_pending && m_storeOnly) {
        m_storeOnly = false;
        KeptState store = m_state;
        m_state = KeptState{};
        m_state.number = store.number;
        m_state.time = store.time;
        m_state.operation = store.operation;
        m_state.consumes = store.consumes;
        m_state.info = store.info;
        m_state.data = store.data;
        m_state.versionsData = store.versionsData;
        m_state.versions = store.versions;
        m_state.versionsFrom = store.versionsFrom;
        return true;
    }
    const std::string root = m_ws.path(kBackupsFolder);
    if (fs().isDir(root)) tidyStates(m_ws, root, m_folder, m_base);
    // A folder made here lasts through a power cut only once its parent's entries are flushed.
    if (!fs().isDir(root) && (!fs().makeDir(root) || !fs().syncDir(dirOf(root))))
        return fail(std::string(kBackupsFolder));
    if (!fs().isDir(m_folder) && (!fs().makeDir(m_folder) || !fs().syncDir(dirOf(m_folder)))) return fail({});
    // A number the unkept note names is not given again: the note would speak of the new state.
    std::uint64_t last = readUnkeptNote(m_folder).value_or(0);
    for (const auto& entry : fs().list(m_folder))
        last = std::max<std::uint64_t>(last, std::strtoull(entry.c_str(), nullptr, 10));
    m_state = KeptState{};
    m_state.number = last + 1;
    m_state.time = localTime();
    m_state.operation = m_operation;
    m_state.consumes = m_consumes;
    m_state.info = m_folder + "/" + numbered(m_state.number, kInfoSuffix);
    m_state.data = m_folder + "/" + numbered(m_state.number, kDataSuffix);
    m_state.versionsData = m_folder + "/" + numbered(m_state.number, kVersionsDataSuffix);
    return true;
}

bool StateKeeper::finishKeeping() {
    if (!writeDescription(m_folder, m_state)) {
        removeAfterFailure(m_state.data);
        return fail({});
    }
    m_pending = true;
    if (m_run) m_run->number = m_state.number;
    return true;
}

bool StateKeeper::fail(const std::string& folder) {
    const int error = errno;
    m_failureCause = systemCauseText(error);
    m_failureText =
        keepFailedText(m_baseName, folder.empty() ? std::string(kBackupsFolder) + "/" + m_baseName : folder,
                       error == ENOSPC || error == EDQUOT);
    return false;
}

bool StateKeeper::extendRun(std::string_view tail) {
    // What the append cuts off (an end-of-file mark another program wrote) is no part of the run.
    if (!m_run || m_run->number == 0 || !tail.empty()) return false;
    const std::string root = m_ws.path(kBackupsFolder);
    if (fs().isDir(root)) tidyStates(m_ws, root, m_folder, m_base);
    const auto states = statesIn(m_folder, false);
    if (states.empty()) return false;
    // Another change since the run's last append has its own state, or no state at all: the run's
    // state no longer says what the appends that follow would take back.
    const KeptState& newest = states.back();
    if (newest.number != m_run->number || newest.kind != KeptState::Kind::Tail || !newest.after.known ||
        MarkOfFile(m_base) != newest.after)
        return false;
    m_state = newest;
    m_extending = true;
    m_pending = true;
    return true;
}

void StateKeeper::noteUnkept() {
    const FileMark from = *m_unkeptFrom;
    m_unkeptFrom.reset();
    if (MarkOfFile(m_base) == from) return;
    const auto states = statesIn(m_folder, false);
    if (states.empty()) return;
    const std::string text =
        std::string(kUnkeptTag) + "\nafter " + std::to_string(states.back().number) + "\n";
    // Without the note a restore blames another program for the program's own change; the change
    // itself is made, so a note that cannot be written only costs that text.
    writeWhole(m_folder, m_folder + "/" + std::string(kUnkeptNote) + std::string(kScratchSuffix),
               m_folder + "/" + std::string(kUnkeptNote), text);
}

bool StateKeeper::keepWhole(const std::string& real, const std::string& replacement) {
    if (!on()) {
        if (fs().isDir(m_folder)) m_unkeptFrom = MarkOfFile(m_base);
        return true;
    }
    // A base that did not exist has no state to keep.
    if (!fs().isFile(real)) return true;
    if (!begin()) return false;
    m_state.kind = KeptState::Kind::Whole;
    m_state.records = m_knownRecords ? *m_knownRecords : CountMarkers(real);
    m_state.after = MarkOfFile(replacement);
    // Another disk takes no second name: the file is copied there instead.
    if (!fs().link(real, m_state.data) && (errno != EXDEV || !copyFile(real, m_state.data))) return fail({});
    fs().syncDir(m_folder);
    return finishKeeping();
}

bool StateKeeper::keepTail(std::uint64_t length, std::string_view tail) {
    if (!on()) {
        if (fs().isDir(m_folder)) m_unkeptFrom = MarkOfFile(m_base);
        return true;
    }
    if (extendRun(tail)) return true;
    // A base that cannot be read has no state that could be told apart from another: records are
    // still appended to it, as before there were kept states.
    const FileMark prefix = MarkOfFile(m_base, length), from = MarkOfFile(m_base);
    if (!prefix.known || !from.known) return true;
    if (!begin()) return false;
    m_state.kind = KeptState::Kind::Tail;
    m_state.records = CountMarkers(m_base);
    m_state.length = length;
    m_state.tailSize = tail.size();
    m_state.prefix = prefix;
    m_state.from = from;
    if (!tail.empty() && !writeNewFile(m_state.data, tail)) return fail({});
    return finishKeeping();
}

bool StateKeeper::keepVersions(const std::string& store) {
    if (!on()) return true;
    if (!m_pending && !extendRun({})) {
        // The base is not changed (yet): its state is its whole length, with nothing after it.
        const FileMark from = MarkOfFile(m_base);
        if (!from.known) return true;
        if (!begin()) return false;
        m_state.kind = KeptState::Kind::Tail;
        m_state.records = CountMarkers(m_base);
        m_state.length = from.size;
        m_state.prefix = from;
        m_state.from = from;
        m_storeOnly = true;
    } else if (m_state.versions != KeptState::Store::Untouched) {
        // A change's (or a run's) state holds the store as it was before the first write of it.
        return true;
    }
    const bool present = fs().isFile(store);
    m_state.versions = present ? KeptState::Store::Kept : KeptState::Store::Missing;
    m_state.versionsFrom = MarkOfFile(store);
    if (present && !fs().link(store, m_state.versionsData) &&
        (errno != EXDEV || !copyFile(store, m_state.versionsData)))
        return fail({});
    if (present) fs().syncDir(m_folder);
    if (!writeDescription(m_folder, m_state)) {
        removeAfterFailure(m_state.versionsData);
        return fail({});
    }
    m_pending = true;
    if (m_run) m_run->number = m_state.number;
    return true;
}

void StateKeeper::takeBackVersions(const std::string& store) {
    if (!m_pending || m_state.versions == KeptState::Store::Untouched) return;
    const bool back = m_state.versions == KeptState::Store::Kept ? fs().rename(m_state.versionsData, store)
                                                                 : !fs().exists(store) || fs().remove(store);
    if (back) fs().syncDir(dirOf(store));
}

bool StateKeeper::keepRename(std::string_view newName, std::optional<std::string> flags,
                             std::optional<std::string> defbase) {
    if (!on()) return true;
    if (!begin()) return false;
    m_state.kind = KeptState::Kind::Rename;
    m_state.records = CountMarkers(m_base);
    // A rename moves the bytes as they are.
    m_state.after = MarkOfFile(m_base);
    m_state.name = m_baseName;
    m_state.renamedTo = newName;
    m_state.flags = std::move(flags);
    m_state.defbase = std::move(defbase);
    return finishKeeping();
}

void StateKeeper::abandon() {
    m_unkeptFrom.reset();
    if (!m_pending) return;
    m_pending = false;
    m_storeOnly = false;
    // An extended state stands for the run's earlier appends, which did reach the base.
    if (m_extending) {
        m_extending = false;
        return;
    }
    DropKeptState(m_state);
}

void StateKeeper::settle() {
    if (m_unkeptFrom) noteUnkept();
    if (!m_pending) return;
    m_storeOnly = false;
    if (m_extending) {
        m_pending = false;
        m_extending = false;
        KeptState s = m_state;
        s.after = MarkOfFile(m_base);
        if (s.after != m_state.after) writeDescription(m_folder, s);
        return;
    }
    const auto landed = changeLanded(m_ws, m_state, m_base);
    if (landed == false) {
        abandon();
        return;
    }
    m_pending = false;
    if (m_state.kind == KeptState::Kind::Tail) {
        // How the base ends now tells a later undo whether it may simply cut the base back. A
        // description that cannot be rewritten keeps saying "unknown", and the undo copies.
        KeptState s = m_state;
        s.after = MarkOfFile(m_base);
        writeDescription(m_folder, s);
    }
    std::string folder = m_folder;
    if (m_state.kind == KeptState::Kind::Rename) {
        followRename(m_ws, m_folder, m_state);
        folder = keptStatesFolder(m_ws, m_state.renamedTo);
    }
    auto states = statesIn(folder, false);
    if (m_consumes) {
        for (const auto& s : states)
            if (s.number == m_consumes) DropKeptState(s);
        states = statesIn(folder, false);
    }
    // The oldest beyond the limit go; a state kept with keeping off (a restore's) drops none.
    if (m_limit > 0) {
        for (std::size_t i = 0; i + m_limit < states.size(); ++i)
            DropKeptState(states[i]);
        states = statesIn(folder, false);
    }
    // The note of an unkept change goes with the last state it came after.
    const auto note = readUnkeptNote(folder);
    if (note && (states.empty() || states.front().number > *note))
        fs().remove(folder + "/" + std::string(kUnkeptNote));
}

} // namespace zd
