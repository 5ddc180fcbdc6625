// A table of distinct lines, each numbered in the order it was first added: the first lines of a
// base's records, looked up once per record by the import and the duplicate removal. The lines are
// copied one after another into large blocks and the table itself is one array of numbers probed in
// place, so a million lines cost a few dozen allocations, and dropping the table frees a few blocks.
#pragma once

#include <cstdint>
#include <memory>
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
    // Line number `id`.
    std::string_view operator[](std::uint32_t id) const { return m_lines[id]; }
    std::size_t size() const { return m_lines.size(); }

private:
    static std::uint64_t hash(std::string_view line);
    // The slot that holds the line, or the empty slot where it belongs.
    std::size_t probe(std::string_view line, std::uint64_t h) const;
    std::string_view store(std::string_view line);
    void grow();

    // A slot is 0 when empty, else the high 32 bits of the line's hash and its number plus one.
    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::string_view> m_lines;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
};

} // namespace zd
