// SPDX-License-Identifier: GPL-3.0-or-later
// Identification blocks as a log holds them, judged by the rules every reader of logs shares (the
// import of a whole log and the follower of a growing one): the colour stripping, the last-line
// test, the filters of the base's flags and the fixed ones, the duplicate rule on first lines and
// the completion of records that an earlier, cut copy of a block left short.
#pragma once

#include "Base.h"
#include "Cp1251.h"
#include "KeptStates.h"
#include "LineTable.h"
#include "Options.h"
#include "Rewrite.h"
#include "Text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The word that begins the first line of every identification the game prints.
inline constexpr auto kPredmet = W("Предмет");

// The first lines of the base's records, plus those appended by an import or a follower of a log. A hash
// table, so a base of a million records imports in linear time. For the first record of the base with each
// line it keeps the record's length in bytes (its lines with their line ends, the marker
// excluded): a block that is no longer than that record cannot complete it, so most known blocks
// are passed without looking at the base again.
class KnownFirstLines {
public:
    // The length of a record that nothing completes: one that no marker closes, or beyond 4 GB.
    static constexpr std::uint32_t kNoLength = 0xFFFFFFFF;

    explicit KnownFirstLines(const std::string& basePath) {
        // A record's first line is the line after a marker (or the first of the file). An empty
        // record (a marker right after a marker) has no first line; the record after it is still
        // read, so its first line is known too.
        LineReader reader(basePath);
        // Lines are numbered in the order they are first added, so the first record with a line
        // gets the next place in m_firstLength. A line's tag is its record's length.
        ThreadedLines numbering(
            [this](const std::vector<ThreadedLines::Line>& batch) {
                insertBatch(m_lines, batch, LineTable::hash,
                            [this](const ThreadedLines::Line& line, std::uint32_t, bool added) {
                                if (added)
                                    m_firstLength.push_back(static_cast<std::uint32_t>(
                                        std::min<std::uint64_t>(line.tag, kNoLength)));
                            });
            },
            false);
        std::string_view line;
        std::string first;
        std::uint64_t firstAt = 0;
        bool atStart = true;
        for (;;) {
            // Inside a record only the marker that ends it matters. The skip passes whole lines,
            // so consumed() is still where the next line begins.
            if (!atStart) reader.skipToCandidate(kRecordMarker);
            const std::uint64_t at = reader.consumed();
            if (!reader.next(line)) break;
            if (isMarker(line)) {
                // The record's first line is added once its length is known.
                if (!atStart) numbering.push(first, at - firstAt, firstAt);
                atStart = true;
                ++m_markers;
            } else if (atStart) {
                first.assign(line);
                firstAt = at;
                atStart = false;
            }
        }
        if (!atStart) numbering.push(first, kNoLength, firstAt);
        numbering.finish();
        m_end = baseEndOf(reader);
        m_readWhole = !reader.failed();
    }
    // Adds the line: its number, and false when it was known already (then nothing is copied: a
    // log identifies the same item again and again).
    std::pair<std::uint32_t, bool> add(std::string_view line) { return m_lines.insert(line); }
    // The length of the first record of the base with line number `id`; kNoLength for a line that
    // only this import added.
    std::uint32_t firstRecordLength(std::uint32_t id) const {
        return id < m_firstLength.size() ? m_firstLength[id] : kNoLength;
    }
    // The base's records as read: its marker lines.
    std::uint64_t markers() const { return m_markers; }
    bool readWhole() const { return m_readWhole; }
    // How the base ends, for the appender.
    const BaseEnd& end() const { return m_end; }

private:
    LineTable m_lines;
    std::vector<std::uint32_t> m_firstLength;
    std::uint64_t m_markers = 0;
    BaseEnd m_end;
    bool m_readWhole = true;
};

// Known blocks longer than the first record of the base with their first line, the longest for each
// line: a copy stored while the game client was still writing the log ends early, and the whole
// identification read later should take its place.
class Completions {
public:
    bool empty() const { return m_blocks.empty(); }

    void offer(const Record& block, std::size_t kept, std::uint64_t length) {
        auto it = m_blocks.find(block[0]);
        if (it == m_blocks.end()) {
            it = m_blocks.emplace(std::string(block[0]), Block{}).first;
        } else if (it->second.length >= length) {
            return;
        }
        it->second.length = length;
        it->second.lines.clear();
        for (std::size_t i = 0; i < kept; ++i)
            it->second.lines.emplace_back(block[i]);
    }

    // Rewrites the base through the scratch file "imptemp", each block in place of the first record with its
    // first line when that record's lines are the block's first lines and the block has more. Everything else
    // is copied line by line, as it reads. The base is replaced only when a record is completed; false when
    // it could not be read whole or written, and then it keeps its bytes.
    bool apply(const std::string& basePath, StateKeeper& keeper, std::uint64_t& completed) {
        completed = 0;
        // The length only hints: a record whose lines end in LF alone, or one with a line of its
        // own, is shorter than a block it does not begin. So the base is first read without
        // writing, which passes the lines inside records in bulk, and written only when a record
        // is completed.
        {
            LineReader in(basePath);
            pass(in, nullptr);
            if (in.failed()) return false;
        }
        std::erase_if(m_blocks, [](const auto& entry) { return !entry.second.begins; });
        if (m_blocks.empty()) return true;
        for (auto& [first, block] : m_blocks)
            block.seen = false;

        LineReader in(basePath);
        // The base is written back in its own encoding: a base an editor saved as UTF-8 stays
        // UTF-8, with its byte-order mark.
        Rewrite out(basePath, kCompletionScratch, in.storedEncoding());
        out.keepOldIn(keeper);
        const std::uint64_t count = pass(in, &out);
        // A base that could not be read to its end must not be replaced by the part read.
        if (!out.commit(!in.failed())) return false;
        completed = count;
        return true;
    }

private:
    struct Block {
        std::uint64_t length = 0;
        std::vector<std::string> lines;
        bool seen = false;   // the first record with the line has been read
        bool begins = false; // that record's lines are the first lines of the block
    };

    // Reads the base record by record and marks each block whose first record it begins; with
    // `out`, writes the base anew, such blocks in place of their records. Returns the number of
    // records completed.
    std::uint64_t pass(LineReader& in, Rewrite* out) {
        auto copy = [out](std::string_view line) {
            if (out) out->line(line);
        };
        std::uint64_t completed = 0;
        std::vector<std::string> record;
        std::string_view line;
        bool atStart = true;
        for (;;) {
            // Without writing, the lines inside a record other than its marker do not matter.
            if (!out && !atStart) in.skipToCandidate(kRecordMarker);
            if (!in.next(line)) break;
            if (isMarker(line)) {
                copy(line);
                atStart = true;
                continue;
            }
            const bool first = atStart;
            atStart = false;
            auto it = first ? m_blocks.find(line) : m_blocks.end();
            // Only the first record with the line is looked at: later ones are copied.
            if (it == m_blocks.end() || it->second.seen) {
                copy(line);
                continue;
            }
            Block& block = it->second;
            block.seen = true;
            record.assign(1, std::string(line));
            bool closed = false;
            // A record with as many lines as the block is no beginning of it: the rest of it is
            // copied by the loop above.
            while (record.size() < block.lines.size() && in.next(line)) {
                if (isMarker(line)) {
                    closed = true;
                    break;
                }
                record.emplace_back(line);
            }
            // A record that no marker closes may be cut anywhere: it is left as it is.
            block.begins = closed && record.size() < block.lines.size() &&
                           std::equal(record.begin(), record.end(), block.lines.begin());
            for (const auto& l : block.begins ? block.lines : record)
                copy(l);
            if (closed) {
                copy(kRecordMarker);
                atStart = true;
            }
            if (block.begins) ++completed;
        }
        return completed;
    }

    std::map<std::string, Block, std::less<>> m_blocks;
};

// The kinds of item the fixed rules and the base's flags leave out. `block` holds the lines as
// read (colour sequences stripped where line 1 had them); `kept` is the number of lines that will
// be written. Line numbers count from 1.
class BlockFilter {
public:
    explicit BlockFilter(std::string_view flags) : m_flags(FlagString::forImport(flags)) {}

    bool drops(const Record& block, std::size_t kept) const {
        auto line = [&](std::size_t n) { return block[n - 1]; };
        if (acts(FlagString::Runic) && contains(line(3), W("рунное"))) return true;
        if (acts(FlagString::Upgraded) && isUpgraded(block, kept)) return true;
        if (acts(FlagString::Skins) && isSkin(line(1))) return true;
        if (acts(FlagString::Signs) && contains(line(1), "sigil")) return true;
        if (acts(FlagString::Junk) && contains(line(2), W("мусор"))) return true;
        static constexpr auto kBook = W("книга");
        static constexpr auto kKey = W("ключ");
        static constexpr auto kCorpse = W("труп");
        static constexpr auto kPaper = W("бумага");
        static constexpr auto kScroll = W("свиток");
        static constexpr auto kHoly = W("holy symbol faith символ свЯщенный");
        static constexpr auto kUntakeable = W("Эту вещь нельзЯ взЯть.");
        static constexpr auto kContents = W("Содержимое:");
        const std::string_view two = line(2);
        return contains(two, kBook) || contains(two, kKey) || contains(two, kCorpse) ||
               contains(two, kPaper) || contains(two, kScroll) || contains(line(1), kHoly) ||
               contains(line(3), kUntakeable) || contains(line(7), kContents);
    }

private:
    // A flag filter acts unless the base keeps its kind.
    bool acts(FlagString::Flag flag) const { return !m_flags.keep[flag]; }

    static bool isSkin(std::string_view first) {
        return (first.size() == 20 && contains(first, W("hide шкура"))) ||
               (first.size() == 19 && contains(first, W("skin кожа")));
    }

    // A magic item whose kept lines from the eighth on hold a "хитролл" line followed by a
    // "дамролл" line that agree in the last but one character of the "хитролл" line's length: the
    // game's upgrade adds the same amount to both.
    static bool isUpgraded(const Record& block, std::size_t kept) {
        if (!contains(block[2], W("волшебное"))) return false;
        for (std::size_t i = 8; i + 1 <= kept; ++i) {
            std::string_view a = block[i - 1], b = block[i];
            if (!contains(a, W("хитролл")) || !contains(b, W("дамролл"))) continue;
            std::size_t pos = a.size() - 2; // position L-1 counted from 1
            if (pos < b.size() && a[pos] == b[pos]) return true;
        }
        return false;
    }

    FlagString m_flags;
};

// The bytes of the kept lines of a block as the base would hold them.
std::uint64_t writtenLength(const Record& block, std::size_t kept);

// What becomes of one block.
enum class BlockVerdict {
    Dropped, // a rule leaves it out
    Known,   // its first line is known (offered to `completions` when it is longer)
    New,     // to be appended: its first `kept` lines; its first line is known from now on
};

// Judges a block whose lines were read from a log, the first one beginning with "Предмет", up to
// the line that ends it (not included): when line 1 holds colour sequences every line is stripped
// of them (in `block`, `scratch` being reused for it), a last line beginning with "Эту" drops the
// block and one beginning with "Вы" is not kept, five kept lines drop it, then the filters and the
// duplicate rule. `kept` receives the number of lines to write.
BlockVerdict judgeBlock(Record& block, Record& scratch, const BlockFilter& filter, KnownFirstLines& known,
                        Completions& completions, std::size_t& kept);

} // namespace zd
