// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repair/Repair.h"
#include "core/repair/Scan.h"
#include "core/texts/Texts.h"

#include "core/kept/KeptStates.h"
#include "core/model/Versions.h"
#include "core/scan/ByteScan.h"
#include "core/scan/LineTable.h"
#include "core/scan/ThreadedLines.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/TextFile.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <cerrno>

namespace zd {

namespace {

std::atomic<bool> g_collisions{false};

// The size of base from which a second thread numbers the first lines: below it, the thread and
// the batches in flight cost more than they save.
constexpr std::uint64_t kThreadedNumbering = std::uint64_t{8} << 20;

// Lines typed by hand between the records are the player's own data: a stray run is kept unless
// it holds nothing but blank lines and its marker.
bool keepStrayRun(const Record& run) {
    const std::size_t n = endsWithMarker(run) ? run.size() - 1 : run.size();
    for (std::size_t i = 0; i < n; ++i)
        if (!trimBlanks(run[i]).empty()) return true;
    return false;
}

// The pieces of a base as the first pass met them: where each begins, whether it is an item, and
// for a stray run whether it is kept.
struct Pieces {
    bool wanted = false;
    LargeArray<std::uint64_t> starts;
    // A piece that ends with its marker line is, written again, its own bytes; one that does not
    // gets a marker line after them.
    std::vector<bool> isItem, strayKept, closed;
    std::uint64_t end = 0;

    void add(std::uint64_t start, ItemScanner::Kind kind, const Record& lines) {
        starts.push_back(start);
        isItem.push_back(kind == ItemScanner::Kind::Item);
        strayKept.push_back(kind == ItemScanner::Kind::Stray && keepStrayRun(lines));
        closed.push_back(endsWithMarker(lines));
    }
    // Whether the kept pieces can be copied as they stand: the first pass read the whole base, and
    // every line of it stands as a rewrite writes it.
    bool copyable(bool readWhole) const { return wanted && readWhole && written.finish(); }
    // Where piece k ends: where the next begins, or where the last piece read ends.
    std::uint64_t endOf(std::size_t k) const { return k + 1 < starts.size() ? starts[k + 1] : end; }
    WrittenLinesCheck written;
};

// Reads a base forward, in windows of a quarter of a megabyte, for copying its pieces as they
// stand: the bytes of each range asked for, the ranges in the order they stand in the file. Ranges
// close together share one read, so a base whose kept pieces are broken by many small dropped ones
// is read in a few hundred reads, not one per run.
class ForwardReader {
public:
    // `size`: the base's size when its pieces were found; a base of another size has changed
    // since. The base is opened at the first read: one with nothing to copy needs none.
    ForwardReader(const std::string& path, std::uint64_t size) : m_path(path), m_size(size) {}
    ~ForwardReader() {
        if (m_fd >= 0) fs().close(m_fd);
    }
    ForwardReader(const ForwardReader&) = delete;
    ForwardReader& operator=(const ForwardReader&) = delete;

    // Gives the bytes of [from, to) to `take`, in one or more parts; false when a read fell short
    // or failed (then and after, nothing is given). `from` is at least the last range's end.
    template <class Take> bool read(std::uint64_t from, std::uint64_t to, Take&& take) {
        while (m_ok && from < to) {
            if (from < m_start || from >= m_start + m_len) fill(from);
            if (!m_ok) break;
            const std::uint64_t end = std::min(to, m_start + m_len);
            take(std::string_view(m_buf.get() + (from - m_start), static_cast<std::size_t>(end - from)));
            from = end;
        }
        return m_ok;
    }
    // The bytes of [from, to) in one read of their own, past the window: for ranges far apart.
    bool readApart(std::uint64_t from, std::uint64_t to, std::string& bytes) {
        bytes.resize(static_cast<std::size_t>(to - from));
        if (m_ok && open()) {
            const long n = fs().readAt(m_fd, bytes.data(), bytes.size(), from);
            m_ok = n == static_cast<long>(bytes.size());
        }
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    // Reading more at once saves few reads, but each fresh page of the buffer costs a fault.
    static constexpr std::size_t kWindow = std::size_t(256) << 10;
    bool open() {
        if (m_fd < 0) {
            m_fd = fs().open(m_path, FileSystem::Open::Read);
            m_ok = m_fd >= 0 && fs().size(m_fd) == static_cast<std::int64_t>(m_size);
        }
        return m_ok;
    }
    void fill(std::uint64_t at) {
        if (!open()) return;
        if (!m_buf) m_buf = std::make_unique_for_overwrite<char[]>(kWindow);
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, m_size - std::min(at, m_size)));
        const long n = want == 0 ? -1 : fs().readAt(m_fd, m_buf.get(), want, at);
        // The base is as long as it was checked to be: a short read means it changed.
        m_ok = n == static_cast<long>(want) && want > 0;
        m_start = at;
        m_len = m_ok ? want : 0;
    }

    std::string m_path;
    std::uint64_t m_size;
    int m_fd = -1;
    std::unique_ptr<char[]> m_buf;
    std::uint64_t m_start = 0, m_len = 0;
    bool m_ok = true;
};

// The first copies of the duplicated lines as the copying pass meets them, put aside for writing
// after every other piece: up to 32 MB of them, the rest read again where they stand.
std::atomic<std::size_t> g_asideLimit{std::size_t(32) << 20};
struct FirstCopies {
    static constexpr std::size_t kApart = static_cast<std::size_t>(-1);
    std::size_t limit = g_asideLimit;
    std::vector<std::size_t> pieces; // the pieces, in the order of the base
    std::vector<std::size_t> aside;  // each one's place in `bytes`, or kApart
    std::string bytes;
};

// How the first pass tells the first lines apart. By hash it keeps no text and takes a fifth of
// the memory, which on a large base is most of the pass's time; two different lines of one hash
// are then taken for one, so every line taken for another is compared with it: the third and
// later copies with the second in the first pass, the first with the second as it is read for
// writing. A pair that differs sends the removal back to the start, telling the lines apart by
// their text.
enum class Grouping { ByHash, ByText };

inline std::uint64_t firstLineHash(std::string_view line) {
    return g_collisions.load(std::memory_order_relaxed) ? 0 : LineHashes::hash(line);
}

// The first lines of a base's items, numbered in the order of first occurrence: the first item
// of every number, and the numbers that repeat, each with its line as the second item gave it.
class FirstLines {
public:
    FirstLines(Grouping grouping, std::uint64_t baseSize) : m_grouping(grouping), m_baseSize(baseSize) {}

    // On the numbering thread.
    void add(const std::vector<ThreadedLines::Line>& batch) {
        auto done = [this](const ThreadedLines::Line& line, std::uint32_t number, bool added) {
            m_firstOfNumber.push_back(added);
            if (added) {
                m_repeat.push_back(kNone);
            } else if (m_repeat[number] == kNone) {
                m_repeat[number] = static_cast<std::uint32_t>(duplicated.size());
                duplicated.emplace_back(number, std::string(line.text));
            } else if (duplicated[m_repeat[number]].second != line.text) {
                collided = true;
            }
        };
        if (m_grouping == Grouping::ByText) {
            insertBatch(m_text, batch, LineTable::hash, done);
            return;
        }
        insertBatch(m_hashes, batch, firstLineHash, done);
        // Once a few megabytes of the base are read, the table takes the room the whole base
        // will need at the same density, in one piece.
        if (!m_reserved && m_hashes.size() >= kProjectAfter && !batch.empty() && batch.back().at > 0) {
            m_reserved = true;
            const double lines = static_cast<double>(m_hashes.size()) * static_cast<double>(m_baseSize) /
                                 static_cast<double>(batch.back().at);
            const auto room = static_cast<std::size_t>(lines * 1.1) + kProjectAfter;
            m_hashes.reserve(room);
            m_repeat.reserve(room);
        }
    }
    // After the pass: marks the first item of every number as a single or as the first copy of a
    // repeated line, and puts the repeated lines in the order of first occurrence.
    void settle(std::uint64_t items, std::vector<bool>& single, std::vector<bool>& firstCopy) {
        single.assign(items, false);
        firstCopy.assign(items, false);
        // The numbers were given in the order of the items that first had them.
        std::size_t number = 0;
        for (std::size_t item = 0; item < m_firstOfNumber.size(); ++item)
            if (m_firstOfNumber[item]) (m_repeat[number++] != kNone ? firstCopy : single)[item] = true;
        std::sort(duplicated.begin(), duplicated.end());
    }

    std::vector<std::pair<std::uint32_t, std::string>> duplicated; // number, line
    // Two different lines were given one number.
    bool collided = false;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static constexpr std::size_t kProjectAfter = 32768;
    Grouping m_grouping;
    std::uint64_t m_baseSize;
    bool m_reserved = false;
    LineHashes m_hashes;
    LineTable m_text;
    // For every item, whether it was the first with its line; for every number, where its
    // second item's line stands in `duplicated` (kNone while there is none).
    std::vector<bool> m_firstOfNumber;
    LargeArray<std::uint32_t> m_repeat;
};

// What the first pass found, for the passes that write the kept pieces.
struct FirstPass {
    // Two bits per item, so that the later passes need no lookups: whether it is the only item of
    // its first line, and whether it is the first copy of a duplicated one.
    std::vector<bool> single, firstCopy;
    // The duplicated first lines in the order of first occurrence, each with its number.
    std::vector<std::pair<std::uint32_t, std::string>> duplicated;
    std::uint64_t items = 0;
    Pieces runs;
    // A base that exists but could not be read whole must not be replaced by what was read of it.
    bool readWhole = true;
    FileEncoding encoding;
};

// Pass 1 numbers the distinct first lines in the order of first occurrence and finds the items to
// keep: the first item of every first line, marked as a single or as the first copy of a
// duplicated line. Nothing when two different first lines were given one number (by hash).
std::optional<FirstPass> findFirstCopies(const std::string& basePath, Grouping grouping) {
    FirstPass found;
    ItemScanner scan(basePath);
    FirstLines first(grouping, scan.fileSize());
    {
        // The first lines of a large base are numbered on a second thread while this one reads on.
        const bool ownThread =
            scan.fileSize() >= kThreadedNumbering && std::thread::hardware_concurrency() > 1;
        ThreadedLines numbering([&first](const std::vector<ThreadedLines::Line>& batch) { first.add(batch); },
                                ownThread);
        // Where each piece begins, and whether every line stands as it would be written, for
        // copying the kept pieces as they stand; told by this pass's own reading.
        Pieces& runs = found.runs;
        runs.wanted = !lineByLineRewritesForced();
        if (runs.wanted) {
            scan.watchReads(&runs.written);
            runs.starts.reserve(static_cast<std::size_t>(scan.fileSize() / 256));
        }
        ItemScanner::Kind kind;
        Record lines;
        while (scan.next(kind, lines, [](std::string_view) { return false; })) {
            if (runs.wanted) runs.add(scan.pieceStart(), kind, lines);
            if (kind == ItemScanner::Kind::Item) numbering.push(lines[0], found.items++, scan.pieceStart());
        }
        numbering.finish();
    }
    if (first.collided) return std::nullopt;
    found.readWhole = !scan.failed();
    found.encoding = scan.storedEncoding();
    found.runs.end = scan.consumed();
    found.runs.wanted = found.runs.wanted && !found.encoding.utf8 && scan.fedEveryByte();
    first.settle(found.items, found.single, found.firstCopy);
    found.duplicated = std::move(first.duplicated);
    return found;
}

// The new base as the writing passes give it. Every piece written ends with exactly one marker
// line, so the pieces are the new count.
struct NewBase {
    Rewrite& out;
    std::uint64_t records = 0;
    // Whether every piece was read as the first pass found it: only then is the new base whole.
    bool whole = true;

    void writeClosed(const Record& piece) {
        for (std::size_t i = 0; i < piece.size(); ++i)
            out.line(piece[i]);
        if (!endsWithMarker(piece)) out.line(kRecordMarker);
        ++records;
    }
};

// Pass 2, copying: every line stands as it would be written, so the singles and the kept stray
// runs are copied as they stand, run by run, each closed by its marker line, and the first copies
// of the duplicated lines are put aside as they pass. Returns the first copies and sets whether
// every item was met.
FirstCopies copyKeptRuns(const FirstPass& found, ForwardReader& reader, NewBase& base) {
    const Pieces& runs = found.runs;
    FirstCopies firstCopies;
    std::uint64_t item = 0;
    auto write = [&base](std::string_view bytes) { base.out.bytes(bytes); };
    std::uint64_t runFrom = 0, runTo = 0; // kept bytes not yet copied
    auto copyRun = [&] {
        reader.read(runFrom, runTo, write);
        runFrom = runTo;
    };
    for (std::size_t k = 0; k < runs.starts.size(); ++k) {
        const std::uint64_t from = runs.starts[k], to = runs.endOf(k);
        bool keep = runs.strayKept[k];
        if (runs.isItem[k]) {
            keep = found.single[item];
            if (found.firstCopy[item]) {
                copyRun();
                firstCopies.pieces.push_back(k);
                if (firstCopies.bytes.size() + (to - from) <= firstCopies.limit) {
                    firstCopies.aside.push_back(firstCopies.bytes.size());
                    reader.read(from, to, [&](std::string_view b) { firstCopies.bytes.append(b); });
                } else {
                    firstCopies.aside.push_back(FirstCopies::kApart);
                }
            }
            ++item;
        }
        if (keep) {
            if (from != runTo) {
                copyRun();
                runFrom = from;
            }
            runTo = to;
            if (!runs.closed[k]) {
                copyRun();
                base.out.line(kRecordMarker);
            }
            ++base.records;
        }
    }
    copyRun();
    base.whole = reader.ok() && item == found.items && firstCopies.pieces.size() == found.duplicated.size();
    return firstCopies;
}

// Pass 3, copying: the first copies in the order of first occurrence, which is the base's order,
// each checked to hold the line its second copy gave.
void copyFirstCopies(const FirstPass& found, const FirstCopies& firstCopies, ForwardReader& reader,
                     NewBase& base) {
    const Pieces& runs = found.runs;
    std::string apart;
    for (std::size_t n = 0; base.whole && n < firstCopies.pieces.size(); ++n) {
        const std::size_t k = firstCopies.pieces[n];
        std::string_view piece;
        if (firstCopies.aside[n] != FirstCopies::kApart) {
            piece = std::string_view(firstCopies.bytes)
                        .substr(firstCopies.aside[n], runs.endOf(k) - runs.starts[k]);
        } else {
            base.whole = reader.readApart(runs.starts[k], runs.endOf(k), apart);
            piece = apart;
        }
        // Every line of the piece ends with CR LF: the first line is what comes before the first.
        base.whole = base.whole && piece.substr(0, piece.find("\r\n")) == found.duplicated[n].second;
        if (!base.whole) break;
        base.out.bytes(piece);
        if (!runs.closed[k]) base.out.line(kRecordMarker);
        ++base.records;
    }
}

// Passes 2 and 3 when every line of the base stands as it would be written: the kept pieces copied
// as they stand.
void copyKeptPieces(const std::string& basePath, const FirstPass& found, NewBase& base, StateKeeper& keeper) {
    ForwardReader reader(basePath, found.runs.end);
    const FirstCopies firstCopies = copyKeptRuns(found, reader, base);
    copyFirstCopies(found, firstCopies, reader, base);
    keeper.knowRecords(
        static_cast<std::uint64_t>(std::count(found.runs.closed.begin(), found.runs.closed.end(), true)));
}

// Pass 2, line by line: the singles and the lines typed by hand written in their places. Returns
// where the first copies of the duplicated lines begin; `markers` counts the marker lines read.
std::vector<std::uint64_t> writeSingles(ItemScanner& scan, const FirstPass& found, NewBase& base,
                                        std::uint64_t& markers) {
    std::vector<std::uint64_t> firstCopyAt;
    std::uint64_t item = 0;
    ItemScanner::Kind kind;
    Record lines;
    while (base.whole && scan.next(kind, lines)) {
        if (endsWithMarker(lines)) ++markers;
        if (kind == ItemScanner::Kind::Stray) {
            if (keepStrayRun(lines)) base.writeClosed(lines);
        } else if (item >= found.items) {
            base.whole = false; // the base no longer matches the first pass
        } else {
            if (found.single[item]) base.writeClosed(lines);
            if (found.firstCopy[item]) firstCopyAt.push_back(scan.pieceStart());
            ++item;
        }
    }
    base.whole =
        base.whole && !scan.failed() && item == found.items && firstCopyAt.size() == found.duplicated.size();
    return firstCopyAt;
}

// Pass 3, line by line: the first copy of every duplicated line, in the order of first occurrence,
// each read where it begins.
void writeFirstCopies(ItemScanner& scan, const FirstPass& found,
                      const std::vector<std::uint64_t>& firstCopyAt, NewBase& base) {
    ItemScanner::Kind kind;
    Record lines;
    for (std::size_t k = 0; base.whole && k < firstCopyAt.size(); ++k) {
        scan.seek(firstCopyAt[k]);
        base.whole = scan.next(kind, lines) && kind == ItemScanner::Kind::Item &&
                     lines[0] == found.duplicated[k].second && !scan.failed();
        if (base.whole) base.writeClosed(lines);
    }
}

// Passes 2 and 3 read line by line, for a base whose lines do not all stand as they would be
// written (or when a test asks for it).
void writeKeptRecords(const std::string& basePath, const FirstPass& found, NewBase& base,
                      StateKeeper& keeper) {
    ItemScanner scan(basePath);
    // Every marker line of the base ends exactly one piece: the kept state's record count, without
    // a pass of its own.
    std::uint64_t markers = 0;
    const std::vector<std::uint64_t> firstCopyAt = writeSingles(scan, found, base, markers);
    keeper.knowRecords(markers);
    writeFirstCopies(scan, found, firstCopyAt, base);
}

// The removed copies that say something else of their item than its first copy (versionHash) and
// than every version the store keeps: they go into the store, each once, in the base's order.
struct MovedCopies {
    std::vector<Record> records;
    std::map<std::string, std::uint64_t, std::less<>> perLine; // how many of each first line
};

// Reads the copies of the duplicated lines: the first copies and the removed ones, by their places
// when the pieces are known, otherwise in a pass of their own. False when the base could not be
// read as the first pass found it.
bool readCopies(const std::string& basePath, const FirstPass& found,
                const std::function<void(bool first, const Record&)>& take) {
    Record lines;
    if (found.runs.copyable(found.readWhole)) {
        const Pieces& runs = found.runs;
        ForwardReader reader(basePath, runs.end);
        std::string bytes;
        std::uint64_t item = 0;
        for (std::size_t k = 0; k < runs.starts.size(); ++k) {
            if (!runs.isItem[k]) continue;
            const bool single = found.single[item], first = found.firstCopy[item];
            ++item;
            if (single) continue;
            if (!reader.readApart(runs.starts[k], runs.endOf(k), bytes)) return false;
            // Every line of a copyable base ends with CR LF; the marker closes the piece.
            lines.clear();
            for (std::size_t at = 0; at < bytes.size();) {
                const std::size_t end = bytes.find("\r\n", at);
                const std::string_view line(bytes.data() + at,
                                            (end == std::string::npos ? bytes.size() : end) - at);
                at = end == std::string::npos ? bytes.size() : end + 2;
                if (isMarker(line)) break;
                lines.add(line);
            }
            take(first, lines);
        }
        return item == found.items;
    }
    ItemScanner scan(basePath);
    ItemScanner::Kind kind;
    std::uint64_t item = 0;
    while (scan.next(kind, lines)) {
        if (kind != ItemScanner::Kind::Item) continue;
        if (item >= found.items) return false;
        const bool single = found.single[item], first = found.firstCopy[item];
        ++item;
        if (single) continue;
        Record record = lines;
        if (endsWithMarker(record)) {
            Record open;
            for (std::size_t i = 0; i + 1 < record.size(); ++i)
                open.add(record[i]);
            record = std::move(open);
        }
        take(first, record);
    }
    return !scan.failed() && item == found.items;
}

std::optional<MovedCopies> copiesToMove(const std::string& basePath, const FirstPass& found,
                                        VersionIndex& stored) {
    MovedCopies moved;
    if (found.duplicated.empty()) return moved;
    // Removed copies are weighed once their first copy is known: it stands anywhere among them. A
    // copy that says nothing the kept one does not (the same lines, or fewer of them: a copy cut
    // short) is no version; one that says more or else is.
    std::map<std::string, Record, std::less<>> firstCopies;
    std::vector<std::pair<std::uint64_t, Record>> removed;
    VersionIndex seen;
    const bool read = readCopies(basePath, found, [&](bool first, const Record& record) {
        if (record.empty()) return;
        if (first) {
            firstCopies.emplace(std::string(record[0]), record);
            return;
        }
        const std::uint64_t hash = versionHash(record);
        if (seen.add(record[0], hash)) removed.emplace_back(hash, record);
    });
    if (!read) return std::nullopt;
    for (const auto& [hash, record] : removed) {
        const auto it = firstCopies.find(record[0]);
        if (it == firstCopies.end() || saysNothingMore(record, it->second) || !stored.add(record[0], hash))
            continue;
        moved.records.push_back(record);
        ++moved.perLine[std::string(record[0])];
    }
    return moved;
}

// A removal refused before the base was read: the report is why, and there is no count line.
RepairResult refused(Outcome why) {
    RepairResult result;
    result.fail(std::move(why));
    return result;
}

// A removal that could not be made: the report ends with why, and the count line is the base's own.
RepairResult notRemoved(RepairResult result, Outcome why, const std::string& basePath) {
    result.fail(std::move(why));
    result.countStatus = CountRecords(basePath);
    return result;
}

// The report: every duplicated line, then how many went (or why none did), and the new count.
RepairResult removalReport(const FirstPass& found, const MovedCopies& moved, std::optional<Outcome> failure,
                           const NewBase& base, const std::string& basePath) {
    RepairResult result;
    // The duplicates found were not removed when the rewrite failed: the report must not say they
    // were.
    const auto prefix = failure ? W("Не удалён: ").str() : W("Удаляем: ").str();
    for (const auto& d : found.duplicated) {
        const auto it = moved.perLine.find(d.second);
        // A copy that says something else of the item is kept as its version.
        if (it != moved.perLine.end() && !failure)
            result.report.push_back(prefix + d.second + W(" (перенесено в версии: ").str() +
                                    std::to_string(it->second) + ")");
        else
            result.report.push_back(prefix + d.second);
    }
    if (failure) return notRemoved(std::move(result), std::move(*failure), basePath);
    if (found.duplicated.empty()) {
        result.report.push_back(W("В базе нету дубликатов.").str());
    } else {
        result.report.push_back(W("Удалено дубликатов: ").str() + std::to_string(found.duplicated.size()));
        if (!moved.records.empty())
            result.report.push_back(W("Копий перенесено в версии: ").str() +
                                    std::to_string(moved.records.size()));
    }
    result.countStatus = countRecordsText(base.records);
    return result;
}

// The removal; nothing when two different first lines were taken for one (Grouping::ByHash) and
// the removal must start again by text. Nothing is changed then.
std::optional<RepairResult> removeDuplicates(const Workspace& ws, const std::string& baseName,
                                             Grouping grouping) {
    const std::string basePath = ws.path(cutLine(baseName));
    if (!isBaseName(cutLine(baseName))) return refused(Outcome::BadInput(badBaseNameText()));
    const WriteLock turn(ws, basePath);
    if (!turn.held()) return refused(Outcome::Refused(writeBusyText()));
    // A base its owner may not write (made read-only to keep it safe) is not rewritten.
    if (!fs().ownerMayWrite(basePath))
        return notRemoved({}, Outcome::WriteFailed(rewriteFailedText(baseName), systemCauseText(EACCES)),
                          basePath);
    fs().clearError();

    const std::optional<FirstPass> found = findFirstCopies(basePath, grouping);
    if (!found) return std::nullopt;

    Rewrite out(basePath, kDuplicatesScratch, found->encoding);
    StateKeeper keeper(ws, cutLine(baseName), W("удаление дубликатов").str());
    // The base and its version store are one change: its state is settled once both are written.
    UnsettledKeeper unsettled(keeper);
    out.keepOldIn(unsettled);
    NewBase base{.out = out, .whole = found->readWhole};
    if (found->runs.copyable(found->readWhole)) {
        copyKeptPieces(basePath, *found, base, keeper);
    } else {
        writeKeptRecords(basePath, *found, base, keeper);
    }
    // By hash, the duplicates are known to be such only once every first copy was read again and
    // found to be its second copy's line. One that differs, or a removal that failed before, sends
    // the removal back to the start, telling the lines apart by their text: a report must not name
    // lines that may differ.
    if (grouping == Grouping::ByHash && !base.whole && !found->duplicated.empty()) return std::nullopt;

    // Copies that differ from the one kept go into the version store before the base loses them;
    // should the base then not be written, the store is put back as it was.
    const std::string store = versionsPathOf(basePath);
    bool storeWhole = true;
    VersionIndex stored = ReadVersionIndex(store, storeWhole);
    std::optional<MovedCopies> moved = copiesToMove(basePath, *found, stored);
    std::optional<Outcome> failure;
    if (!moved || (!moved->records.empty() && !storeWhole)) {
        out.abandon();
        failure = Outcome::WriteFailed(rewriteFailedText(baseName), fs().lastError());
        moved.emplace();
    } else if (!moved->records.empty()) {
        VersionsKeeper keepStore(keeper);
        std::vector<const Record*> records;
        for (const Record& record : moved->records)
            records.push_back(&record);
        if (!AddVersions(store, records, found->encoding, keepStore)) {
            out.abandon();
            failure =
                changeFailed(keeper,
                             W("Не удалось перенести копии в файл ").str() + std::string(cutLine(baseName)) +
                                 std::string(kVersionsSuffix) + W(". База не изменена.").str(),
                             fs().lastError());
        }
    }
    // With no duplicate the new base differs at most in its line ends and closing markers; a base
    // already in order is left as it is.
    if (!failure &&
        !out.commit(base.whole, found->duplicated.empty() ? Unchanged::Keep : Unchanged::Replace)) {
        failure = changeFailed(keeper, rewriteFailedText(baseName), fs().lastError());
        keeper.takeBackVersions(fs().resolveLink(store));
    }
    keeper.settle();
    return removalReport(*found, *moved, std::move(failure), base, basePath);
}

} // namespace

void forceFirstLineHashCollisions(bool on) {
    g_collisions = on;
}

void setFirstCopiesAside(std::size_t bytes) {
    g_asideLimit = bytes;
}

RepairResult RemoveDuplicates(const Workspace& ws, const std::string& baseName) {
    if (auto result = removeDuplicates(ws, baseName, Grouping::ByHash)) return std::move(*result);
    return *removeDuplicates(ws, baseName, Grouping::ByText);
}

} // namespace zd
