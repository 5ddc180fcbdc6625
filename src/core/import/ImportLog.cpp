#include "ImportLog.h"

#include "storage/Base.h"
#include "storage/Cp1251.h"
#include "storage/FileSystem.h"
#include "storage/LineTable.h"
#include "storage/Options.h"
#include "storage/Text.h"

namespace zd {

namespace {

constexpr auto kPredmet = W("Предмет");

// The first lines of the base's records, plus those appended by this import. A hash table, so a
// base of a million records imports in linear time.
class KnownFirstLines {
public:
    explicit KnownFirstLines(const std::string& basePath) {
        // A record's first line is the line after a marker (or the first of the file). An empty
        // record (a marker right after a marker) has no first line; the record after it is still
        // read, so its first line is known too.
        LineReader reader(basePath);
        QueuedInserts queue(m_lines);
        auto done = [](std::uint64_t, std::uint32_t, bool, std::string_view) {};
        std::string_view line;
        bool atStart = true;
        for (;;) {
            // Inside a record only the marker that ends it matters.
            if (!atStart) reader.skipToCandidate(kRecordMarker);
            if (!reader.next(line)) break;
            if (isMarker(line)) {
                atStart = true;
                ++m_markers;
            } else if (atStart) {
                queue.push(line, 0, done);
                atStart = false;
            }
        }
        queue.drain(done);
        m_end = baseEndOf(reader);
        m_readWhole = !reader.failed();
    }
    // Adds the line; false when it was known already (then nothing is copied: a log identifies
    // the same item again and again).
    bool add(std::string_view line) { return m_lines.insert(line).second; }
    // The base's records as read: its marker lines.
    std::uint64_t markers() const { return m_markers; }
    bool readWhole() const { return m_readWhole; }
    // How the base ends, for the appender.
    const BaseEnd& end() const { return m_end; }

private:
    LineTable m_lines;
    std::uint64_t m_markers = 0;
    BaseEnd m_end;
    bool m_readWhole = true;
};

// The kinds of item the fixed rules and the base's flags leave out. `block` holds the lines as
// read (colour sequences stripped where line 1 had them); `kept` is the number of lines that will
// be written. Line numbers count from 1.
class BlockFilter {
public:
    explicit BlockFilter(std::string_view flags) : m_flags(flags) {}

    bool drops(const Record& block, std::size_t kept) const {
        auto line = [&](std::size_t n) { return block[n - 1]; };
        if (acts(0) && contains(line(3), W("рунное"))) return true;
        if (acts(1) && isUpgraded(block, kept)) return true;
        if (acts(2) && isSkin(line(1))) return true;
        if (acts(3) && contains(line(1), "sigil")) return true;
        if (acts(4) && contains(line(2), W("мусор"))) return true;
        static constexpr auto kBook = W("книга");
        static constexpr auto kKey = W("ключ");
        static constexpr auto kCorpse = W("труп");
        static constexpr auto kPaper = W("бумага");
        static constexpr auto kScroll = W("свиток");
        static constexpr auto kHoly = W("holy symbol faith символ свЯщенный");
        static constexpr auto kUntakeable = W("Эту вещь нельзЯ взЯть.");
        static constexpr auto kContents = W("Содержимое:");
        const std::string_view two = line(2);
        return contains(two, kBook) || contains(two, kKey) || contains(two, kCorpse) || contains(two, kPaper) ||
               contains(two, kScroll) || contains(line(1), kHoly) || contains(line(3), kUntakeable) ||
               contains(line(7), kContents);
    }

private:
    // A flag filter acts when its position holds exactly "0"; a missing position reads as "0".
    bool acts(std::size_t pos) const { return pos >= m_flags.size() || m_flags[pos] == '0'; }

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

    std::string m_flags;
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
    const std::string flags = ReadOption(ws, baseName);
    const std::string path(cutLine(logPath));
    const std::string logFile = ws.path(path);
    if (!fs().isFile(logFile)) {
        result.outcome = ImportResult::Outcome::NoSuchFile;
        result.status = W("Такого файла не существует!").str();
        return result;
    }
    // The log's directory is remembered before the log is read, whatever the import finds later.
    const std::string dir = importDirOf(path);
    if (!dir.empty()) WriteOption(ws, "imppath", dir);

    const std::string basePath = ws.path(baseName);
    // An append that a killed program left cut is completed first: its records must be known too.
    RecoverAppend(basePath);
    KnownFirstLines known(basePath);
    RecordAppender base(basePath, known.end());
    BlockFilter filter(flags);
    bool writeFailed = false;

    // The first megabyte chooses the log's encoding, but a log that a client appended to across
    // an update changes it part-way: a detected log is judged line by line as well. An encoding
    // the player named is taken for every line.
    const bool detected = encoding == LogEncoding::Auto;
    result.encoding = detected ? DetectEncoding(logFile) : encoding;
    LineReader log(logFile);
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
        while (log.next(line) && !line.empty() && !isMarker(line)) block.add(line);

        if (block[0].find('\x1b') != std::string_view::npos) {
            stripped.clear();
            for (std::size_t i = 0; i < block.size(); ++i) {
                // A line that only its colour kept from being a marker line, or from beginning
                // with the end-of-file byte 0x1A, stays as read: stripped, it would cut the record
                // in two, or hide it and every record after it from all readers.
                std::string plain = StripAnsi(block[i]);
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
        if (!known.add(block[0])) continue;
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

    if (writeFailed) {
        // Only the records that reached the base count.
        result.added = base.committed();
        result.outcome = ImportResult::Outcome::WriteFailed;
        result.status = failedText(baseName, result.added);
    } else {
        result.status = W("Обновление базы завершено. Добавлено предметов: ").str() + std::to_string(result.added);
    }
    // After a failure the base is counted again, whatever reached it; otherwise the count is
    // known without reading it once more.
    result.countStatus = writeFailed || !appended || !known.readWhole()
                             ? CountRecords(basePath)
                             : CountRecordsText(known.markers() + base.markersAdded());
    return result;
}

} // namespace zd
