// SPDX-License-Identifier: GPL-3.0-or-later
// A table of distinct lines, each numbered in the order it was first added: the first lines of a
// base's records, looked up once per record by the import and the duplicate removal. The lines are
// copied one after another into large blocks, and the table is one array of slots probed in place,
// each slot pointing at its line; so a million lines cost a few dozen allocations and one memory
// access per line looked up beyond the line itself.
#pragma once

#include "core/scan/LargeBuffer.h"
#include "core/scan/ThreadedLines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zd {

class LineTable {
public:
    static constexpr std::uint32_t npos = 0xFFFFFFFF;

    LineTable();
    LineTable(const LineTable&) = delete;
    LineTable& operator=(const LineTable&) = delete;

    // The line's number, and whether the line was added by this call.
    std::pair<std::uint32_t, bool> insert(std::string_view line) { return insert(line, hash(line)); }
    // The same with the line's hash() known. A caller with many lines to add asks for the slots
    // of the next few lines (prefetch) before it adds the current one, so that the memory
    // accesses, each a likely cache miss in a large table, overlap instead of following one
    // another.
    std::pair<std::uint32_t, bool> insert(std::string_view line, std::uint32_t hash);
    void prefetch(std::uint32_t hash) const {
        __builtin_prefetch(m_slots.data() + (hash & m_mask) * sizeof(Slot));
    }
    static std::uint32_t hash(std::string_view line) {
        const std::uint64_t h = hash64(line);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }
    // The whole hash that hash() folds in two.
    static std::uint64_t hash64(std::string_view line);
    // The line's number, or npos when the table does not hold it.
    std::uint32_t find(std::string_view line) const;
    std::size_t size() const { return m_count; }

private:
    // A line stored in a block: its length, then its bytes.
    struct Slot {
        const char* line; // nullptr: the slot is empty
        std::uint32_t hash;
        std::uint32_t id;
    };
    static std::string_view text(const char* stored);
    // The slot that holds the line, or the empty slot where it belongs.
    Slot& probe(std::string_view line, std::uint32_t h) const;
    const char* store(std::string_view line);
    void grow();

    LargeBuffer m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
    std::vector<LargeBuffer> m_blocks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
};

// Numbers lines by a 64-bit hash of each, in the order first added, and keeps no text: a million
// lines take about 16 MB where a LineTable takes about 100. Two different lines of one hash get
// one number (for a million distinct lines, about one table in thirty million), so a caller that
// relies on two lines being equal compares them itself.
class LineHashes {
public:
    static std::uint64_t hash(std::string_view line) { return LineTable::hash64(line); }

    LineHashes();
    LineHashes(const LineHashes&) = delete;
    LineHashes& operator=(const LineHashes&) = delete;

    // The hash's number, and whether it was added by this call.
    std::pair<std::uint32_t, bool> insert(std::uint64_t hash);
    // As LineTable::prefetch.
    void prefetch(std::uint64_t hash) const {
        __builtin_prefetch(m_slots.data() + home(static_cast<std::uint32_t>(hash)) * sizeof(std::uint64_t));
    }
    // Room for `lines` lines in all, taken in one piece rather than by doubling: a table that
    // doubles has taken and filled the memory of all its smaller sizes too.
    void reserve(std::size_t lines);
    std::size_t size() const { return m_high.size(); }

private:
    // A slot holds the low half of a hash above its number + 1; an empty slot is 0. The high
    // halves are kept by number, read only when a low half matches.
    std::size_t home(std::uint32_t low) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(low) * m_capacity) >> 32);
    }
    void rehash(std::size_t capacity);

    LargeBuffer m_slots;
    std::size_t m_capacity;
    LargeArray<std::uint32_t> m_high;
};

// Adds a batch of lines to a table (LineTable or LineHashes), asking for the slots of the next few
// lines before adding each: the misses of neighbouring lines then overlap. `hash(line)` gives the
// table's hash of a line; `done(line, id, added)` is called for every line in order, with the
// table's answer.
template <class Table, class Hash, class Done>
void insertBatch(Table& table, const std::vector<ThreadedLines::Line>& batch, Hash&& hash, Done&& done) {
    constexpr std::size_t kAhead = 8;
    std::array<decltype(hash(std::string_view())), kAhead> ahead{};
    const std::size_t n = batch.size();
    for (std::size_t i = 0; i < std::min(n, kAhead); ++i) {
        ahead[i] = hash(batch[i].text);
        table.prefetch(ahead[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto h = ahead[i % kAhead];
        if (i + kAhead < n) {
            ahead[i % kAhead] = hash(batch[i + kAhead].text);
            table.prefetch(ahead[i % kAhead]);
        }
        std::pair<std::uint32_t, bool> answer;
        if constexpr (std::is_same_v<Table, LineHashes>)
            answer = table.insert(h);
        else
            answer = table.insert(batch[i].text, h);
        done(batch[i], answer.first, answer.second);
    }
}

} // namespace zd
