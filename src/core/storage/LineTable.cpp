/*
 * Numbers distinct lines in the order they are first inserted and finds them again. insert hashes
 * the line, probe walks an open-addressed slot array from that hash, and on a miss store copies
 * the line into a bump-allocated block before its slot is filled; find shares hash and probe. Each
 * slot packs the hash's upper 32 bits as a tag above id+1, with 0 meaning empty.
 */
#include "LineTable.h"

#include <cstring>

namespace zd {

namespace {

constexpr std::size_t kBlock = 1 << 20;

// Multiplies and folds the 128-bit product: each input bit reaches every output bit.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// Copies up to 8 bytes into a zeroed word, so a short tail is padded with zero bytes.
inline std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
}

} // namespace

LineTable::LineTable() : m_slots(1024, 0), m_mask(1023) {}

std::uint64_t LineTable::hash(std::string_view line) {
    constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
    const char* p = line.data();
    std::size_t n = line.size();
    // Seeding with the length keeps "a" and "a\0" apart, whose zero-padded loads are equal.
    std::uint64_t h = mix(n ^ k0, k1);
    for (; n >= 16; p += 16, n -= 16) h = mix(load(p, 8) ^ h ^ k1, load(p + 8, 8) ^ k2);
    // A 20-byte line takes one 16-byte round, then n = 4 reaches the else branch as a single
    // 4-byte load.
    if (n > 8) {
        h = mix(load(p, 8) ^ h ^ k1, load(p + 8, n - 8) ^ k2);
    } else if (n > 0) {
        h = mix(load(p, n) ^ h ^ k1, k2);
    }
    return mix(h ^ k0, k1);
}

std::size_t LineTable::probe(std::string_view line, std::uint64_t h) const {
    const std::uint64_t tag = h >> 32;
    // The slot count is a power of two, so masking wraps the linear probe; the half-full rule
    // guarantees an empty slot ends it.
    for (std::size_t i = static_cast<std::size_t>(h) & m_mask;; i = (i + 1) & m_mask) {
        const std::uint64_t slot = m_slots[i];
        if (slot == 0) return i;
        // The tag is compared first, so most mismatches skip the string comparison.
        if ((slot >> 32) == tag && m_lines[static_cast<std::uint32_t>(slot) - 1] == line) return i;
    }
}

std::uint32_t LineTable::find(std::string_view line) const {
    const std::uint64_t slot = m_slots[probe(line, hash(line))];
    return slot == 0 ? npos : static_cast<std::uint32_t>(slot) - 1;
}

std::pair<std::uint32_t, bool> LineTable::insert(std::string_view line) {
    const std::uint64_t h = hash(line);
    std::size_t i = probe(line, h);
    if (m_slots[i] != 0) return {static_cast<std::uint32_t>(m_slots[i]) - 1, false};
    // Kept at most half full, so that a probe ends after a few slots.
    if (2 * (m_lines.size() + 1) > m_slots.size()) {
        grow();
        i = probe(line, h);
    }
    const auto id = static_cast<std::uint32_t>(m_lines.size());
    m_lines.push_back(store(line));
    m_slots[i] = (h >> 32 << 32) | (static_cast<std::uint64_t>(id) + 1);
    return {id, true};
}

std::string_view LineTable::store(std::string_view line) {
    if (line.size() > m_left) {
        // A line longer than a block gets a block of its own; the rest of the current block is
        // left unused.
        const std::size_t size = line.size() > kBlock ? line.size() : kBlock;
        // Blocks are never moved or freed, so views into them stay valid for the table's life.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_free = m_blocks.back().get();
        m_left = size;
    }
    char* at = m_free;
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    m_free += line.size();
    m_left -= line.size();
    return std::string_view(at, line.size());
}

void LineTable::grow() {
    std::vector<std::uint64_t> slots(m_slots.size() * 2, 0);
    m_mask = slots.size() - 1;
    for (std::uint32_t id = 0; id < m_lines.size(); ++id) {
        const std::uint64_t h = hash(m_lines[id]);
        std::size_t i = static_cast<std::size_t>(h) & m_mask;
        while (slots[i] != 0) i = (i + 1) & m_mask;
        slots[i] = (h >> 32 << 32) | (static_cast<std::uint64_t>(id) + 1);
    }
    m_slots = std::move(slots);
}

} // namespace zd
