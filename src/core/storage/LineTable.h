// A table of distinct lines, each numbered in the order it was first added: the first lines of a
// base's records, looked up once per record by the import and the duplicate removal. The lines are
// copied one after another into large blocks, and the table is one array of slots probed in place,
// each slot pointing at its line; so a million lines cost a few dozen allocations and one memory
// access per line looked up beyond the line itself.
#pragma once

#include "LargeBuffer.h"

#include <cstdint>
#include <string_view>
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
    std::pair<std::uint32_t, bool> insert(std::string_view line);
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
    static std::uint32_t hash(std::string_view line);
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

} // namespace zd
