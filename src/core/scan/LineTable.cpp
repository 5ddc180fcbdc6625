// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/LineTable.h"

#include <cstring>

namespace zd {

namespace {

constexpr std::size_t kBlock = std::size_t(2) << 20;
// The first slots fill one huge page: a table that stays small costs one page fault, and one
// that grows starts doubling only past 65,536 lines.
constexpr std::size_t kFirstSlotBytes = std::size_t(2) << 20;

// Multiplies and folds the 128-bit product: each input bit reaches every output bit.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
}

} // namespace

LineTable::LineTable() : m_slots(kFirstSlotBytes), m_mask(kFirstSlotBytes / sizeof(Slot) - 1) {}

std::uint64_t LineTable::hash64(std::string_view line) {
    constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull,
                            k2 = 0x8ebc6af09c88c6e3ull;
    const char* p = line.data();
    std::size_t n = line.size();
    std::uint64_t h = mix(n ^ k0, k1);
    for (; n >= 16; p += 16, n -= 16)
        h = mix(load(p, 8) ^ h ^ k1, load(p + 8, 8) ^ k2);
    if (n > 8) {
        h = mix(load(p, 8) ^ h ^ k1, load(p + 8, n - 8) ^ k2);
    } else if (n > 0) {
        h = mix(load(p, n) ^ h ^ k1, k2);
    }
    return mix(h ^ k0, k1);
}

std::string_view LineTable::text(const char* stored) {
    std::uint32_t size = 0;
    std::memcpy(&size, stored, sizeof size);
    return std::string_view(stored + sizeof size, size);
}

LineTable::Slot& LineTable::probe(std::string_view line, std::uint32_t h) const {
    Slot* slots = reinterpret_cast<Slot*>(m_slots.data());
    for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
        Slot& slot = slots[i];
        if (!slot.line || (slot.hash == h && text(slot.line) == line)) return slot;
    }
}

std::uint32_t LineTable::find(std::string_view line) const {
    const Slot& slot = probe(line, hash(line));
    return slot.line ? slot.id : npos;
}

std::pair<std::uint32_t, bool> LineTable::insert(std::string_view line, std::uint32_t h) {
    Slot* slot = &probe(line, h);
    if (slot->line) return {slot->id, false};
    // Kept at most half full, so that a probe ends after a few slots.
    if (2 * (m_count + 1) > m_mask + 1) {
        grow();
        slot = &probe(line, h);
    }
    const auto id = static_cast<std::uint32_t>(m_count++);
    *slot = Slot{store(line), h, id};
    return {id, true};
}

const char* LineTable::store(std::string_view line) {
    const std::size_t need = sizeof(std::uint32_t) + line.size();
    if (need > m_left) {
        // A line longer than a block gets a block of its own; the rest of the current block is
        // left unused.
        m_blocks.emplace_back(need > kBlock ? need : kBlock);
        m_free = m_blocks.back().data();
        m_left = m_blocks.back().size();
    }
    char* at = m_free;
    const auto size = static_cast<std::uint32_t>(line.size());
    std::memcpy(at, &size, sizeof size);
    if (size > 0) std::memcpy(at + sizeof size, line.data(), size);
    m_free += need;
    m_left -= need;
    return at;
}

void LineTable::grow() {
    // A slot holds its line's hash, so the lines themselves are not read again.
    const std::size_t capacity = 2 * (m_mask + 1);
    LargeBuffer bigger(capacity * sizeof(Slot));
    Slot* slots = reinterpret_cast<Slot*>(bigger.data());
    const Slot* old = reinterpret_cast<const Slot*>(m_slots.data());
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k <= m_mask; ++k) {
        if (!old[k].line) continue;
        std::size_t i = old[k].hash & mask;
        while (slots[i].line)
            i = (i + 1) & mask;
        slots[i] = old[k];
    }
    m_slots = std::move(bigger);
    m_mask = mask;
}

LineHashes::LineHashes() : m_slots(kFirstSlotBytes), m_capacity(kFirstSlotBytes / sizeof(std::uint64_t)) {}

std::pair<std::uint32_t, bool> LineHashes::insert(std::uint64_t hash) {
    const auto low = static_cast<std::uint32_t>(hash), high = static_cast<std::uint32_t>(hash >> 32);
    const auto* slots = reinterpret_cast<const std::uint64_t*>(m_slots.data());
    std::size_t i = home(low);
    for (;; i = i + 1 == m_capacity ? 0 : i + 1) {
        const std::uint64_t slot = slots[i];
        if (slot == 0) break;
        const auto id = static_cast<std::uint32_t>(slot) - 1;
        if (static_cast<std::uint32_t>(slot >> 32) == low && m_high[id] == high) return {id, false};
    }
    // Kept at most two thirds full: a probe ends after a few slots, most of them in one cache
    // line, since a slot holds no more than 8 bytes.
    if (3 * (size() + 1) > 2 * m_capacity) {
        rehash(2 * m_capacity);
        for (i = home(low); reinterpret_cast<const std::uint64_t*>(m_slots.data())[i] != 0;)
            i = i + 1 == m_capacity ? 0 : i + 1;
    }
    const auto id = static_cast<std::uint32_t>(size());
    m_high.push_back(high);
    reinterpret_cast<std::uint64_t*>(m_slots.data())[i] = (static_cast<std::uint64_t>(low) << 32) | (id + 1);
    return {id, true};
}

void LineHashes::reserve(std::size_t lines) {
    if (3 * lines > 2 * m_capacity) rehash(3 * lines / 2 + 1);
    m_high.reserve(lines);
}

void LineHashes::rehash(std::size_t capacity) {
    LargeBuffer bigger(capacity * sizeof(std::uint64_t));
    auto* slots = reinterpret_cast<std::uint64_t*>(bigger.data());
    const auto* old = reinterpret_cast<const std::uint64_t*>(m_slots.data());
    const std::size_t oldCapacity = m_capacity;
    m_capacity = capacity;
    for (std::size_t k = 0; k < oldCapacity; ++k) {
        if (old[k] == 0) continue;
        std::size_t i = home(static_cast<std::uint32_t>(old[k] >> 32));
        while (slots[i] != 0)
            i = i + 1 == m_capacity ? 0 : i + 1;
        slots[i] = old[k];
    }
    m_slots = std::move(bigger);
}

} // namespace zd
