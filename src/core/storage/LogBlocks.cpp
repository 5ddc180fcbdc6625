#include "LogBlocks.h"

#include <utility>

namespace zd {

namespace {

// Calls `text` with each byte of the line that is no part of a colour sequence (every run from
// ESC up to and including the next "m", as stripAnsi drops them) until it returns false; returns
// whether every such byte was taken.
template <class Text> bool eachTextByte(std::string_view line, Text text) {
    bool inSequence = false;
    for (char c : line) {
        if (inSequence) {
            if (c == 'm') inSequence = false;
        } else if (c == '\x1b') {
            inSequence = true;
        } else if (!text(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool startsBlock(std::string_view line) {
    const std::string_view word = kPredmet.view();
    if (line.substr(0, word.size()) == word) return true;
    if (line.find('\x1b') == std::string_view::npos) return false;
    std::size_t matched = 0;
    eachTextByte(line, [&](char c) {
        if (c != word[matched]) return false;
        ++matched;
        return matched < word.size();
    });
    return matched == word.size();
}

bool endsBlock(std::string_view line) {
    if (line.empty() || isMarker(line)) return true;
    return line[0] == '\x1b' && eachTextByte(line, [](char) { return false; });
}

void skipToBlockStart(LineReader& log) {
    log.skipToCandidate(kPredmet, true);
}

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
