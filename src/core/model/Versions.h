// SPDX-License-Identifier: GPL-3.0-or-later
// The versions of an item: a player identifies the same item many times (random stats, an
// enchanted copy, a game that changed it), and the base keeps only the first identification of a
// name. Every later identification that says something else about the item is kept beside the
// base in "<base>.versions", in the base's own format (records closed by the marker line), so that
// a better copy is never thrown away and the base itself stays as every other reader expects it.
//
// What makes a version is what the game said: the lines after the first, up to the last line the
// wrong-line removal keeps (a prompt or other game output after the identification says nothing of
// the item, nor does a comment the player wrote after it), without the player's comment lines.
#pragma once

#include "core/storage/Base.h"
#include "core/storage/BaseName.h"
#include "core/storage/ChangeKeeper.h"
#include "core/storage/Encoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zd {

// The first `count` lines of a record as a version tells them: the lines that say something of the
// item, in order (line 1, the name, is not among them: it is what versions share).
std::vector<std::string_view> versionLines(const Record& record, std::size_t count);
inline std::vector<std::string_view> versionLines(const Record& record) {
    return versionLines(record, record.size());
}
// A hash of versionLines: equal for two identifications that say the same of an item.
std::uint64_t versionHash(const Record& record, std::size_t count);
inline std::uint64_t versionHash(const Record& record) {
    return versionHash(record, record.size());
}

// Whether `shorter` says nothing `longer` does not: its version lines are the first of longer's (or
// all of them). A copy cut short while the client was still writing the log is no version of the
// whole identification.
bool saysNothingMore(const Record& shorter, const Record& longer);
// Whether what one of the two says is the start of what the other says (saysNothingMore either
// way round).
bool oneStartsTheOther(const Record& a, const Record& b);

// The versions known for each first line: the base's record and those kept in the store, by hash.
class VersionIndex {
public:
    // False when the first line had this version already.
    bool add(std::string_view firstLine, std::uint64_t hash);
    bool has(std::string_view firstLine, std::uint64_t hash) const;
    // The versions kept for the first line besides the base's record, when read from a store.
    std::size_t count(std::string_view firstLine) const;
    bool empty() const { return m_versions.empty(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, std::vector<std::uint64_t>, Hash, std::equal_to<>> m_versions;
};

// Versions told by the number of their first line (KnownFirstLines) and their hash, in one table
// of open addressing: an import weighs every known block of a log, hundreds of thousands.
class SeenVersions {
public:
    // False when it was there already.
    bool add(std::uint32_t id, std::uint64_t hash) {
        if ((m_count + 1) * 2 > m_slots.size()) grow();
        Slot& slot = m_slots[find(m_slots, id, hash)];
        if (slot.used) return false;
        slot = Slot{hash, id, true};
        ++m_count;
        return true;
    }
    bool has(std::uint32_t id, std::uint64_t hash) const {
        return !m_slots.empty() && m_slots[find(m_slots, id, hash)].used;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t id = 0;
        bool used = false;
    };
    // The slot that holds the pair, or the empty one where it would go.
    static std::size_t find(const std::vector<Slot>& table, std::uint32_t id, std::uint64_t hash) {
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = (hash ^ (std::uint64_t{id} * 0x9e3779b97f4a7c15ull)) & mask;; i = (i + 1) & mask)
            if (!table[i].used || (table[i].id == id && table[i].hash == hash)) return i;
    }
    void grow() {
        std::vector<Slot> bigger(m_slots.empty() ? 64 : m_slots.size() * 2);
        for (const Slot& slot : m_slots)
            if (slot.used) bigger[find(bigger, slot.id, slot.hash)] = slot;
        m_slots = std::move(bigger);
    }
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

// The records of a store, in order, each with its lines; empty for a missing store. `readWhole`
// is false when the store could not be read to its end.
struct StoredVersions {
    std::vector<std::vector<std::string>> records;
    bool readWhole = true;
    FileEncoding encoding; // how the store is kept, for a writer of its new version
};
StoredVersions ReadVersions(const std::string& versionsPath);

// Adds `records` (their lines in Windows-1251, no marker line) at the end of the store `storePath`, made
// when missing in `encoding` (the base's own): the store is written anew beside itself and put in
// place whole, its file before kept by `keeper` (VersionsKeeper). False when it could not be
// written: the store keeps its bytes.
bool AddVersions(const std::string& storePath, const std::vector<const Record*>& records,
                 const FileEncoding& encoding, ChangeKeeper& keeper);

// The index of a store's versions (the base's own records are not in it).
VersionIndex ReadVersionIndex(const std::string& versionsPath, bool& readWhole);

} // namespace zd
