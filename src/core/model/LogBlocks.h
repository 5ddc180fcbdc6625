// SPDX-License-Identifier: GPL-3.0-or-later
// Identification blocks as a log holds them, judged by the rules every reader of logs shares (the
// import of a whole log and the follower of a growing one): the colour stripping, the last-line
// test, the filters of the base's flags and the fixed ones, the duplicate rule on first lines and
// the completion of records that an earlier, cut copy of a block left short.
#pragma once

#include "core/scan/LineTable.h"
#include "core/storage/Base.h"
#include "core/storage/Options.h"
#include "core/storage/Rewrite.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The word that begins the first line of every identification the game prints.
inline constexpr auto kPredmet = W("Предмет");

// Whether a log line starts an identification block: its text, colour sequences stripped, begins
// with "Предмет". A client logging with colour on writes the game's colour in front of the word
// (ESC[1;31mПредмет ...); such a line starts a block as a plain one does.
bool startsBlock(std::string_view line);

// Whether a log line ends the block being read: an empty line, a marker line, or a line that holds
// nothing but colour sequences. In a log saved with colour the empty line after an identification
// often carries the colour reset (ESC[0;37m) and nothing else; read as a line of the block, it
// would run the next identification into this one.
bool endsBlock(std::string_view line);

// Moves the log's reader past lines that cannot start a block (LineReader::skipToCandidate), in
// bulk: lines whose text, the colour sequences before it stripped, cannot begin with "Предмет".
void skipToBlockStart(LineReader& log);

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
                                if (!added) return;
                                m_firstLength.push_back(
                                    static_cast<std::uint32_t>(std::min<std::uint64_t>(line.tag, kNoLength)));
                                m_firstAt.push_back(line.at);
                            });
            },
            false);
        std::string_view line;
        std::string first, converted;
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
                // A base read as its bytes stand may still hold UTF-8 lines (an editor's paste into
                // a Windows-1251 base, or a UTF-8 base whose start did not tell): such an item is
                // known in the form a log's line takes, or every import would add it again.
                if (!reader.storedEncoding().utf8 && utf8FirstLine(first, converted))
                    numbering.push(converted, kNoLength, kNoRecord);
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
    // Where the first record of the base with line number `id` begins; kNoRecord for a line that
    // only this import added, or that the base holds in another form (a UTF-8 line).
    static constexpr std::uint64_t kNoRecord = ~std::uint64_t{0};
    std::uint64_t firstRecordAt(std::uint32_t id) const {
        return id < m_firstAt.size() ? m_firstAt[id] : kNoRecord;
    }
    // Whether the line numbered `id` came from the base rather than from this import.
    bool fromBase(std::uint32_t id) const { return id < m_firstAt.size(); }
    // What the record appended with line number `id` says of its item (versionHash), noted by the
    // appender, so that a later identification of the item that says something else is a version.
    void noteAppended(std::uint32_t id, std::uint64_t hash) {
        if (fromBase(id)) return;
        const std::size_t i = id - m_firstAt.size();
        if (i >= m_appended.size()) m_appended.resize(i + 1, kNoHash);
        m_appended[i] = hash;
    }
    std::optional<std::uint64_t> appendedHash(std::uint32_t id) const {
        if (fromBase(id)) return std::nullopt;
        const std::size_t i = id - m_firstAt.size();
        if (i >= m_appended.size() || m_appended[i] == kNoHash) return std::nullopt;
        return m_appended[i];
    }
    // The base's records as read: its marker lines.
    std::uint64_t markers() const { return m_markers; }
    bool readWhole() const { return m_readWhole; }
    // How the base ends, for the appender.
    const BaseEnd& end() const { return m_end; }

private:
    // Whether a line read as it stands is UTF-8 holding Cyrillic; `cp1251` then receives it in
    // Windows-1251, cut as a line string.
    static bool utf8FirstLine(std::string_view line, std::string& cp1251) {
        const Utf8Scan scan = scanUtf8(line, true);
        if (!scan.valid || !scan.cyrillic) return false;
        utf8ToCp1251(line, cp1251, '?');
        cp1251.resize(std::min(cp1251.size(), kLineMax));
        return true;
    }

    LineTable m_lines;
    std::vector<std::uint32_t> m_firstLength;
    std::vector<std::uint64_t> m_firstAt;
    static constexpr std::uint64_t kNoHash = 0;
    std::vector<std::uint64_t> m_appended;
    std::uint64_t m_markers = 0;
    BaseEnd m_end;
    bool m_readWhole = true;
};

// Known blocks longer than the first record of the base with their first line, the longest for each
// line: a copy stored while the game client was still writing the log ends early, and the whole
// identification read later should take its place. A completion never makes a record worse: it only
// adds the lines that the record lacks, up to the block's last line that the wrong-line removal
// keeps (a prompt after the identification, which the player may have removed, never comes back),
// and every byte the base holds stays as it stands (a line longer than a line string, a UTF-8
// character that Windows-1251 lacks, the line ends).
class Completions {
public:
    bool empty() const { return m_blocks.empty(); }

    // The block's first `lines` lines (completingLines), which the base would hold in `length`
    // bytes.
    void offer(const Record& block, std::size_t lines, std::uint64_t length);

    // Writes the base anew through the scratch file "imptemp": each block's missing lines go before
    // the marker of the first record with its first line when that record's lines are the block's
    // first lines and the block has more; every other byte is copied as it stands. The base is
    // replaced only when a record is completed; false when it could not be read whole or written,
    // and then it keeps its bytes.
    bool apply(const std::string& basePath, ChangeKeeper& keeper, std::uint64_t& completed);

private:
    struct Block {
        std::uint64_t length = 0;
        std::vector<std::string> lines;
        bool seen = false; // the first record with the line has been read
    };
    // Lines [from, end) of `block` go at byte `at` of the base: where the marker line of the record
    // they complete begins.
    struct Insertion {
        std::uint64_t at = 0;
        const Block* block = nullptr;
        std::size_t from = 0;
    };

    // Reads the base record by record and finds the records that a block completes.
    std::vector<Insertion> find(LineReader& in);

    std::map<std::string, Block, std::less<>> m_blocks;
};

// How many of a block's `kept` lines a completion may give a record: up to the last line that the
// wrong-line removal keeps (isWrongLine), none when no such line follows line 1.
std::size_t completingLines(const Record& block, std::size_t kept);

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
// duplicate rule. `kept` receives the number of lines to write, and `id`, when given, the number of
// the first line in `known` (for a known or new block).
BlockVerdict judgeBlock(Record& block, Record& scratch, const BlockFilter& filter, KnownFirstLines& known,
                        Completions& completions, std::size_t& kept, std::uint32_t* id = nullptr);

} // namespace zd
