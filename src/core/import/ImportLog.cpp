#include "ImportLog.h"
#include "texts/Texts.h"

#include "storage/Base.h"
#include "storage/Cp1251.h"
#include "storage/FileSystem.h"
#include "storage/KeptStates.h"
#include "storage/LineTable.h"
#include "storage/Options.h"
#include "storage/Rewrite.h"
#include "storage/Text.h"

#include <algorithm>
#include <map>
#include <vector>

namespace zd {

namespace {

constexpr auto kPredmet = W("Предмет");

// The first lines of the base's records, plus those appended by this import. A hash table, so a
// base of a million records imports in linear time. For the first record of the base with each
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
        QueuedInserts queue(m_lines);
        // Lines are numbered in the order they are first added, so the first record with a line
        // gets the next place in m_firstLength.
        auto done = [this](std::uint64_t length, std::uint32_t, bool added, std::string_view) {
            if (added)
                m_firstLength.push_back(
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(length, kNoLength)));
        };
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
                if (!atStart) queue.push(first, at - firstAt, done);
                atStart = true;
                ++m_markers;
            } else if (atStart) {
                first.assign(line);
                firstAt = at;
                atStart = false;
            }
        }
        if (!atStart) queue.push(first, kNoLength, done);
        queue.drain(done);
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

// The bytes of the kept lines of a block as the base would hold them.
std::uint64_t writtenLength(const Record& block, std::size_t kept) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < kept; ++i)
        length += block[i].size() + 2;
    return length;
}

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

std::string failedText(const std::string& baseName, std::uint64_t added) {
    return W("Ошибка записи в базу ").str() + baseName + W(". Добавлено предметов: ").str() +
           std::to_string(added);
}

} // namespace

std::string importDirOf(const std::string& logPath) {
    auto cut = logPath.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : logPath.substr(0, cut + 1);
}

ImportResult ImportLog(const Workspace& ws, const std::string& baseName, const std::string& logPath,
                       const ImportProgress& progress, LogEncoding encoding) {
    ImportResult result;
    fs().clearError();
    if (!isBaseName(baseName)) {
        result.status = badBaseNameText();
        result.outcome = Outcome::BadInput(result.status);
        return result;
    }
    const std::string flags = ReadOption(ws, baseName);
    const std::string path(cutLine(logPath));
    const std::string logFile = ws.path(path);
    if (!fs().isFile(logFile)) {
        result.status = W("Такого файла не существует!").str();
        result.outcome = Outcome::Refused(result.status);
        return result;
    }
    // A log fed through a pipe ("zcat log.gz |", "<(...)", standard input) is read once, to its
    // end; it has no folder worth remembering.
    const bool stream = fs().isStream(logFile);
    LineReader log(logFile);
    if (!log.opened()) {
        result.status = W("Не удалось прочитать журнал.").str();
        result.outcome = Outcome::Refused(result.status, fs().lastError());
        return result;
    }
    // The log's directory is remembered before the log is read, whatever the import finds later.
    const std::string dir = importDirOf(path);
    // Nor has a system path that stands for a stream ("/dev/stdin", "/proc/self/fd/0").
    const bool systemPath = dir.starts_with("/dev/") || dir.starts_with("/proc/");
    if (!dir.empty() && !stream && !systemPath) WriteOption(ws, "imppath", dir);

    const std::string basePath = ws.path(baseName);
    // The first import in a new folder goes into a base that does not exist yet: it is made, as
    // the base window makes one, and with the flags a new base gets at start-up when it has none.
    if (!fs().exists(basePath)) {
        std::string cause;
        if (!CreateEmptyFile(basePath, cause)) {
            result.notice = W("Не удалось создать базу ").str() + baseName + ".";
            result.status = failedText(baseName, 0);
            result.outcome = Outcome::WriteFailed(result.status, cause);
            return result;
        }
        result.notice = W("Создана новая база ").str() + baseName + ".";
        result.baseCreated = true;
        if (flags.empty()) WriteOption(ws, baseName, "00000");
    }
    // An append that a killed program left cut is completed first: its records must be known too.
    // While it cannot be completed (a full disk), the base takes nothing: the records after the cut
    // one would seal half a record into the base for good.
    if (!RecoverAppend(basePath)) {
        result.notice = pendingAppendText(baseName);
        result.status = failedText(baseName, 0);
        result.outcome = Outcome::WriteFailed(result.status, fs().lastError());
        result.countStatus = CountRecords(basePath);
        return result;
    }
    KnownFirstLines known(basePath);
    StateKeeper keeper(ws, baseName, W("импорт лога").str());
    RecordAppender base(basePath, known.end());
    base.keepOldIn(keeper);
    BlockFilter filter(flags);
    Completions completions;
    bool writeFailed = false;

    // The first megabyte chooses the log's encoding, but a log that a client appended to across
    // an update changes it part-way: a detected log is judged line by line as well. An encoding
    // the player named is taken for every line.
    const bool detected = encoding == LogEncoding::Auto;
    // Judged by the log's own first bytes, as read: a pipe cannot be read twice.
    result.encoding = detected ? detectEncodingOf(log.peekStart(kEncodingSample)) : encoding;
    log.setEncoding(result.encoding, detected);
    Record block, stripped;
    std::string_view line;
    std::uint64_t nextReport = 0;
    for (;;) {
        // Only lines that begin with "Предмет" start a block; the others are passed in bulk.
        log.skipToCandidate(kPredmet);
        if (writeFailed || !log.next(line)) break;
        if (progress && log.consumed() >= nextReport) {
            progress(log.consumed(), log.fileSize());
            nextReport = log.consumed() + (4u << 20);
        }
        if (line.substr(0, kPredmet.size) != kPredmet.view()) continue;
        block.clear();
        block.add(line);
        // The block runs to the first empty line, marker line or the end of the log; that line
        // belongs to no block.
        while (log.next(line) && !line.empty() && !isMarker(line))
            block.add(line);

        if (block[0].find('\x1b') != std::string_view::npos) {
            stripped.clear();
            for (std::size_t i = 0; i < block.size(); ++i) {
                // A line that only its colour kept from being a marker line, or from beginning
                // with the end-of-file byte 0x1A, stays as read: stripped, it would cut the record
                // in two, or hide it and every record after it from all readers.
                std::string plain = stripAnsi(block[i]);
                const bool structural = isMarker(plain) || (!plain.empty() && plain[0] == '\x1a');
                stripped.add(structural ? block[i] : std::string_view(plain));
            }
            std::swap(block, stripped);
        }
        std::size_t kept = block.size();
        std::string_view last = block.back();
        if (startsWith(last, W("Эту"))) continue;
        if (startsWith(last, W("Вы"))) --kept;
        if (kept == 5) continue;
        if (filter.drops(block, kept)) continue;
        const auto [id, added] = known.add(block[0]);
        if (!added) {
            const std::uint64_t length = writtenLength(block, kept);
            if (length > known.firstRecordLength(id)) completions.offer(block, kept, length);
            continue;
        }
        if (!base.append(block, kept)) {
            writeFailed = true;
            break;
        }
        ++result.added;
    }
    if (progress) progress(log.fileSize(), log.fileSize());
    if (log.mixedEncodings()) {
        result.mixedEncodings = true;
        result.mixedStatus = W("Лог записан в разных кодировках: строки в UTF-8 и в ").str() +
                             (result.encoding == LogEncoding::Koi8r ? "KOI8-R" : "Windows-1251") +
                             W(" прочитаны каждая в своей.").str();
    }
    const bool appended = base.opened();
    if (appended && !base.finish()) writeFailed = true;
    // The rewrite follows the appends, so that it keeps the records they wrote. A base that could
    // not be read whole is never rewritten.
    if (!writeFailed && known.readWhole() && !completions.empty()) {
        StateKeeper completionKeeper(ws, baseName, W("дополнение описаний при импорте").str());
        result.completionFailed = !completions.apply(basePath, completionKeeper, result.completed);
        if (result.completionFailed) {
            result.completedStatus = rewriteFailedText(baseName);
            result.outcome = Outcome::WriteFailed(result.completedStatus, fs().lastError());
        } else if (result.completed > 0) {
            result.completedStatus = W("Дополнено описаний: ").str() + std::to_string(result.completed);
        }
    }

    if (writeFailed) {
        // Only the records that reached the base count.
        result.added = base.committed();
        result.status = failedText(baseName, result.added);
        result.outcome = Outcome::WriteFailed(result.status, fs().lastError());
    } else {
        result.status =
            W("Обновление базы завершено. Добавлено предметов: ").str() + std::to_string(result.added);
        if (!result.completionFailed) result.outcome = Outcome::Done(result.status);
    }
    // After a failure the base is counted again, whatever reached it; otherwise the count is
    // known without reading it once more.
    result.countStatus = writeFailed || result.completionFailed || !appended || !known.readWhole()
                             ? CountRecords(basePath)
                             : countRecordsText(known.markers() + base.markersAdded());
    return result;
}

} // namespace zd
