// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/LogBlocks.h"

#include "core/storage/FileSystem.h"

#include <algorithm>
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

void Completions::offer(const Record& block, std::size_t lines, std::uint64_t length) {
    auto it = m_blocks.find(block[0]);
    if (it == m_blocks.end()) {
        it = m_blocks.emplace(std::string(block[0]), Block{}).first;
    } else if (it->second.length >= length) {
        return;
    }
    it->second.length = length;
    it->second.lines.clear();
    for (std::size_t i = 0; i < lines; ++i)
        it->second.lines.emplace_back(block[i]);
}

std::vector<Completions::Insertion> Completions::find(LineReader& in) {
    std::vector<Insertion> found;
    std::vector<std::string> record;
    std::string_view line;
    bool atStart = true;
    for (;;) {
        // Inside a record other than one looked at, only the marker that ends it matters.
        if (!atStart) in.skipToCandidate(kRecordMarker);
        if (!in.next(line)) break;
        if (isMarker(line)) {
            atStart = true;
            continue;
        }
        const bool first = atStart;
        atStart = false;
        auto it = first ? m_blocks.find(line) : m_blocks.end();
        // Only the first record with the line is looked at.
        if (it == m_blocks.end() || it->second.seen) continue;
        Block& block = it->second;
        block.seen = true;
        record.assign(1, std::string(line));
        bool closed = false;
        std::uint64_t markerAt = 0;
        // A record with as many lines as the block is no beginning of it: the rest of it is passed
        // by the loop above.
        for (;;) {
            const std::uint64_t at = in.consumed();
            if (record.size() >= block.lines.size() || !in.next(line)) break;
            if (isMarker(line)) {
                closed = true;
                markerAt = at;
                break;
            }
            record.emplace_back(line);
        }
        // A record that no marker closes may be cut anywhere: it is left as it is.
        if (closed && record.size() < block.lines.size() &&
            std::equal(record.begin(), record.end(), block.lines.begin()))
            found.push_back({markerAt, &block, record.size()});
        if (closed) atStart = true;
    }
    return found;
}

namespace {

// Copies the bytes of `in` from `at` (where its reading stands) up to `to` to `out`, or to the end
// of the file for `to` of ~0; false when a read failed or the file ended before `to`.
bool copyRange(int in, std::string& buffer, std::uint64_t& at, std::uint64_t to, Rewrite& out) {
    while (at < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
        const long got = fs().read(in, buffer.data(), want);
        if (got < 0) return false;
        if (got == 0) return to == ~std::uint64_t{0};
        out.bytes(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace

bool Completions::apply(const std::string& basePath, ChangeKeeper& keeper, std::uint64_t& completed) {
    completed = 0;
    std::vector<Insertion> insertions;
    FileEncoding encoding;
    std::uint64_t size = 0;
    {
        LineReader in(basePath);
        encoding = in.storedEncoding();
        insertions = find(in);
        if (in.failed()) return false;
        size = in.fileSize();
    }
    if (insertions.empty()) return true;

    // The new lines are written in the base's encoding (a base an editor saved as UTF-8 stays
    // UTF-8); its own bytes, a byte-order mark among them, are copied as they stand.
    Rewrite out(basePath, kCompletionScratch, FileEncoding{encoding.utf8, false});
    out.keepOldIn(keeper);
    const int in = fs().open(basePath, FileSystem::Open::Read);
    bool whole = in >= 0;
    std::string buffer(std::size_t{1} << 20, '\0');
    std::uint64_t at = 0;
    for (const Insertion& insertion : insertions) {
        if (!whole) break;
        whole = copyRange(in, buffer, at, insertion.at, out);
        for (std::size_t i = insertion.from; whole && i < insertion.block->lines.size(); ++i)
            out.line(insertion.block->lines[i]);
    }
    if (whole) whole = copyRange(in, buffer, at, ~std::uint64_t{0}, out);
    if (in >= 0) fs().close(in);
    // A base that changed since it was read, or could not be read to its end, must not be replaced
    // by what was read of it.
    if (!out.commit(whole && at == size)) return false;
    completed = insertions.size();
    return true;
}

std::size_t completingLines(const Record& block, std::size_t kept) {
    while (kept > 1 && isWrongLine(block[kept - 1]))
        --kept;
    return kept > 1 ? kept : 0;
}

std::uint64_t writtenLength(const Record& block, std::size_t kept) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < kept; ++i)
        length += block[i].size() + 2;
    return length;
}

BlockVerdict judgeBlock(Record& block, Record& scratch, const BlockFilter& filter, KnownFirstLines& known,
                        Completions& completions, std::size_t& kept, std::uint32_t* id) {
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
    const auto [number, added] = known.add(block[0]);
    if (id) *id = number;
    if (!added) {
        const std::size_t completing = completingLines(block, kept);
        const std::uint64_t length = writtenLength(block, completing);
        if (completing > 0 && length > known.firstRecordLength(number))
            completions.offer(block, completing, length);
        return BlockVerdict::Known;
    }
    return BlockVerdict::New;
}

} // namespace zd
