// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogBlocks.h"

#include <utility>

namespace zd {

std::uint64_t writtenLength(const Record& block, std::size_t kept) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < kept; ++i)
        length += block[i].size() + 2;
    return length;
}

BlockVerdict judgeBlock(Record& block, Record& scratch, const BlockFilter& filter, KnownFirstLines& known,
                        Completions& completions, std::size_t& kept) {
    if (block[0].find('\x1b') != std::string_view::npos) {
        scratch.clear();
        for (std::size_t i = 0; i < block.size(); ++i) {
            // A line that only its colour kept from being a marker line, or from beginning
            // with the end-of-file byte 0x1A, stays as read: stripped, it would cut the record
            // in two, or hide it and every record after it from all readers.
            std::string plain = stripAnsi(block[i]);
            const bool structural = isMarker(plain) || (!plain.empty() && plain[0] == '\x1a');
            scratch.add(structural ? block[i] : std::string_view(plain));
        }
        std::swap(block, scratch);
    }
    kept = block.size();
    std::string_view last = block.back();
    if (startsWith(last, W("Эту"))) return BlockVerdict::Dropped;
    if (startsWith(last, W("Вы"))) --kept;
    if (kept == 5) return BlockVerdict::Dropped;
    if (filter.drops(block, kept)) return BlockVerdict::Dropped;
    const auto [id, added] = known.add(block[0]);
    if (!added) {
        const std::uint64_t length = writtenLength(block, kept);
        if (length > known.firstRecordLength(id)) completions.offer(block, kept, length);
        return BlockVerdict::Known;
    }
    return BlockVerdict::New;
}

} // namespace zd
