// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/FoundRecords.h"

#include "core/text/Text.h"

#include <algorithm>
#include <cstring>

namespace zd {

namespace {

// Each word is folded in by xor and a multiply, then the high half is folded into the low half so
// that it can reach the 32 bits checkOf keeps in the end.
std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 32);
}

// Eight bytes at a time: hashing every found record must cost little beside reading it.
std::uint64_t hashLine(std::uint64_t h, std::string_view line) {
    const char* p = line.data();
    std::size_t n = line.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = mix(h, w);
    }
    // The last n bytes (fewer than eight) go into a zeroed word, so the unused bytes are zero; n
    // may be 0.
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    // The line's length goes into the top byte because the zero padding alone cannot tell "ab"
    // from "ab\0": both leave the same tail word, but lengths 2 and 3 differ.
    return mix(h, tail ^ (static_cast<std::uint64_t>(line.size()) << 56));
}

} // namespace

FoundRecords::FoundRecords(const std::string& path) : m_reader(path) {}

// A name that is no base name gives an empty path, so nothing opens and every read() fails.
FoundRecords::FoundRecords(const Workspace& ws, const std::string& baseName)
    : FoundRecords(isBaseName(cutLine(baseName)) ? ws.path(cutLine(baseName)) : std::string()) {}

std::uint32_t FoundRecords::checkOf(const Record& record) {
    std::uint64_t h = 0x243f6a8885a308d3ull ^ record.size();
    for (std::size_t i = 0; i < record.size(); ++i)
        h = hashLine(h, record[i]);
    return static_cast<std::uint32_t>(h ^ (h >> 29));
}

void FoundRecords::add(const Record& record) {
    const auto lines = static_cast<std::uint32_t>(record.size());
    // A new block starts when the count is a multiple of kChunk: record 8192 goes to block 1, slot
    // 0.
    if (m_size % kChunk == 0) m_chunks.push_back(std::make_unique<Entry[]>(kChunk));
    m_chunks.back()[m_size % kChunk] = Entry{record.offset, m_lines, lines, checkOf(record)};
    ++m_size;
    m_lines += lines;
}

FoundRecords::Place FoundRecords::find(std::uint64_t line, std::uint64_t extra) const {
    // The first line of record i is before + i * extra, which grows with i.
    std::size_t lo = 0, hi = m_size;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (entry(mid).before + mid * extra <= line)
            lo = mid;
        else
            hi = mid;
    }
    return {lo, line - (entry(lo).before + lo * extra)};
}

bool FoundRecords::read(std::size_t i, Record& record) {
    record.clear();
    const Entry& e = entry(i);
    record.offset = e.offset;
    // An empty record reads back from its offset alone, without touching the file.
    if (e.lines == 0) return true;
    if (!m_reader.opened()) return false;
    m_reader.seek(e.offset);
    std::string_view line;
    for (std::uint32_t n = 0; n < e.lines; ++n) {
        if (!m_reader.next(line)) break;
        record.add(line);
    }
    // A read that stopped short gives fewer lines than e.lines, so the size test catches it before
    // the hash.
    if (record.size() == e.lines && checkOf(record) == e.check) return true;
    record.clear();
    record.offset = e.offset;
    return false;
}

} // namespace zd
