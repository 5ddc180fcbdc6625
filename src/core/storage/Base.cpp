// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/Base.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

namespace zd {

bool isWrongLine(std::string_view line) {
    // Words of an identification's vocabulary; a line without any of them carries no item data.
    // "(" keeps the player's comment lines.
    static constexpr auto k1 = W("ИзменЯет");
    static constexpr auto k2 = W("Дает постоЯнный эффект");
    static constexpr auto k3 = W("ОтноситсЯ к классу");
    static constexpr auto k4 = W("артефакт!");
    static constexpr auto k5 = W("Содержит");
    static constexpr auto k6 = W("Дает сопротивлЯемость");
    static constexpr auto k7 = W("Толщина");
    static constexpr auto k8 = W("Дает постоЯнный");
    static constexpr auto k9 = W("стоимость");
    static constexpr auto k10 = W("Хранение");
    static constexpr auto k11 = W("емкость");
    static constexpr auto k12 = W("При одевании");
    static constexpr auto k13 = W("При снЯтии");
    static constexpr auto k14 = W("Прочность");
    static constexpr auto k15 = W("лучшает");
    static constexpr auto k16 = W("Дает");
    static const std::array<std::string_view, 17> kRight = {k1,  k2,  k3,  k4,  k5,  k6,  k7,  k8, k9,
                                                            k10, k11, k12, k13, k14, k15, k16, "("};
    for (auto word : kRight)
        if (contains(line, word)) return false;
    return true;
}

std::uint64_t RecordStartNear(const std::string& path, std::uint64_t from, std::uint64_t to) {
    // Read in blocks: the first marker line mostly stands a few hundred bytes on.
    constexpr std::size_t kBlock = 1 << 14;
    // A marker line that begins at a block's last byte still ends in the block as read.
    const std::size_t tail = kRecordMarker.size() + 2;
    std::string buf;
    struct Opened {
        const int fd;
        ~Opened() {
            if (fd >= 0) fs().close(fd);
        }
    } file{fs().open(path, FileSystem::Open::Read)};
    if (file.fd < 0) return 0;
    for (std::uint64_t at = from; at < to;) {
        // The block holds the byte before `at` (an LF there makes `at` a line start), the line
        // starts of [at, blockEnd) and their lines.
        const std::uint64_t blockEnd = std::min<std::uint64_t>(to, at + kBlock);
        const std::uint64_t first = at == 0 ? 0 : at - 1;
        buf.resize(static_cast<std::size_t>(blockEnd - first) + tail);
        const long got = fs().readAt(file.fd, buf.data(), buf.size(), first);
        if (got <= 0) return 0;
        const std::string_view b(buf.data(), static_cast<std::size_t>(got));
        for (std::size_t lf = b.find('\n'); lf != std::string_view::npos; lf = b.find('\n', lf + 1)) {
            const std::uint64_t start = first + lf + 1;
            if (start >= blockEnd) break;
            std::string_view line = b.substr(lf + 1);
            if (!line.starts_with(kRecordMarker)) continue;
            line.remove_prefix(kRecordMarker.size());
            if (line.starts_with("\n")) return start + kRecordMarker.size() + 1;
            if (line.starts_with("\r\n")) return start + kRecordMarker.size() + 2;
        }
        // The file ends in this block.
        if (static_cast<std::size_t>(got) < buf.size()) return 0;
        at = blockEnd;
    }
    return 0;
}

std::uint64_t CountMarkers(const std::string& path) {
    LineReader in(path);
    std::uint64_t count = 0;
    std::string_view line;
    for (;;) {
        in.skipToCandidate(kRecordMarker);
        if (!in.next(line)) break;
        if (isMarker(line)) ++count;
    }
    return count;
}

namespace {

// Records are gathered into writes of up to this size.
constexpr std::size_t kAppendBatch = 1 << 18;

// An append says where it begins before it writes: a journal beside the base ("<base>.append")
// holds the base's size before the append and the bytes that stood after it (an end-of-file mark
// line the append cuts off), with a hash of both, and is flushed to the disk, its folder too,
// before the first byte goes into the base. The batches of records then go into the base without
// a flush each; the append ends by flushing the base and removing the journal. A program killed,
// or a machine that lost its power, in between leaves the journal: the next program that opens
// the base cuts it back to the last whole record written after that size (a record the kernel
// wrote only in part, a tail the disk tore or gave back as zeros, goes), or puts the old end back
// when no whole record came. The records of a finished append were flushed before its end was
// reported, so none of them goes.
constexpr std::string_view kStartTag = "ZIRUDERE-APPEND-AT ";
// Journals of earlier versions hold one batch, written whole before the base's write: a cut write
// is completed from them.
constexpr std::string_view kJournalTag = "ZIRUDERE-APPEND ";

std::uint64_t journalHash(std::uint64_t start, std::string_view tail) {
    return hashBytes(tail, start);
}

} // namespace

std::string appendStartJournal(std::uint64_t start, std::string_view tail) {
    return std::string(kStartTag) + std::to_string(start) + " " + std::to_string(tail.size()) + " " +
           std::to_string(journalHash(start, tail)) + "\n" + std::string(tail);
}

namespace {

// Where the records appended after `start` end whole: after the last marker line that follows
// only whole lines. A NUL byte is no byte the program writes: it is a tail the disk gave back as
// zeros, and everything from its line on goes. Returns `start` when no whole record came.
std::uint64_t endOfWholeRecords(std::string_view appended, std::uint64_t start) {
    std::uint64_t end = start;
    std::size_t pos = 0;
    while (pos < appended.size()) {
        const std::size_t nl = appended.find('\n', pos);
        if (nl == std::string_view::npos) break;
        std::string_view line = appended.substr(pos, nl - pos);
        if (line.find('\0') != std::string_view::npos) break;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl + 1;
        if (isMarker(line)) end = start + pos;
    }
    return end;
}

// Completes or takes back an append that a journal of this version says was under way.
bool recoverStartedAppend(const std::string& basePath, std::string_view journal) {
    unsigned long long start = 0, tailSize = 0, hash = 0;
    int used = 0;
    const std::string header(journal.substr(0, journal.find('\n') + 1));
    // A journal that is not whole never let a byte into the base: it was flushed before the first.
    if (std::sscanf(header.c_str() + kStartTag.size(), "%llu %llu %llu\n%n", &start, &tailSize, &hash,
                    &used) != 3 ||
        used <= 0 || journal.size() != header.size() + tailSize)
        return true;
    const std::string_view tail = journal.substr(header.size());
    if (journalHash(start, tail) != hash) return true;
    std::string bytes;
    if (!ReadWholeFile(basePath, bytes)) return false;
    // A base shorter than where the append began was changed otherwise since: left alone.
    if (bytes.size() < start) return true;
    std::uint64_t end = endOfWholeRecords(std::string_view(bytes).substr(start), start);
    const bool nothingWhole = end == start;
    if (end == bytes.size() && !nothingWhole) return true;
    if (nothingWhole && bytes.size() == start + tail.size() && std::string_view(bytes).substr(start) == tail)
        return true;
    const int fd = fs().open(basePath, FileSystem::Open::Append);
    if (fd < 0) return false;
    bool ok = fs().truncate(fd, end);
    // With no whole record the base gets back the end it had.
    if (ok && nothingWhole && !tail.empty()) ok = fs().write(fd, tail.data(), tail.size());
    ok = fs().sync(fd) && ok;
    return fs().close(fd) && ok;
}

std::string journalOf(const std::string& basePath) {
    return basePath + ".append";
}

} // namespace

bool RecoverAppend(const std::string& basePath) {
    const std::string journal = journalOf(basePath);
    if (!fs().isFile(journal)) return true;
    std::string bytes;
    // A journal that cannot be read may still hold the end of a cut write: it stays, and so does
    // the refusal to append, until it can be read.
    if (!ReadWholeFile(journal, bytes)) return false;
    bool ok = true;
    if (bytes.compare(0, kStartTag.size(), kStartTag) == 0) {
        ok = recoverStartedAppend(basePath, bytes);
    } else if (bytes.compare(0, kJournalTag.size(), kJournalTag) == 0) {
        unsigned long long start = 0, length = 0;
        int used = 0;
        const std::string header = bytes.substr(0, bytes.find('\n') + 1);
        // A journal is written over the one before, so bytes past its length are an older
        // batch's and are not used.
        if (std::sscanf(header.c_str() + kJournalTag.size(), "%llu %llu\n%n", &start, &length, &used) == 2 &&
            used > 0 && bytes.size() >= header.size() + length) {
            const std::string_view data = std::string_view(bytes).substr(header.size(), length);
            int fd = fs().open(basePath, FileSystem::Open::Read);
            const std::int64_t size = fd >= 0 ? fs().size(fd) : -1;
            // Only a base that ends with the first part of the journal's write is completed; a
            // base changed otherwise since is left alone.
            if (size > static_cast<std::int64_t>(start) && size < static_cast<std::int64_t>(start + length)) {
                const std::size_t done = static_cast<std::size_t>(size) - start;
                std::string written(done, '\0');
                if (fs().readAt(fd, written.data(), done, start) == static_cast<long>(done) &&
                    written == data.substr(0, done)) {
                    int out = fs().open(basePath, FileSystem::Open::Append);
                    ok = out >= 0 && fs().write(out, data.data() + done, data.size() - done);
                    ok = out >= 0 && fs().sync(out) && ok;
                    // A completion that a full disk took only in part is cut back to where the
                    // killed write stopped; either way the journal still fits the base.
                    if (!ok && out >= 0) fs().truncate(out, static_cast<std::uint64_t>(size));
                    if (out >= 0) ok = fs().close(out) && ok;
                }
            }
            if (fd >= 0) fs().close(fd);
        }
    }
    // The journal goes only once the base no longer needs it: removed after a failed completion,
    // the next append would close the cut record with a marker, and half a record would stay in
    // the base for good.
    if (!ok) return false;
    if (!fs().remove(journal)) return false;
    fs().syncDir(dirOf(journal));
    return true;
}

bool AppendPending(const std::string& basePath) {
    return fs().isFile(journalOf(basePath));
}

namespace {

// How the file's first `upTo` bytes (all of it when negative) end: whether their last line lacks a
// line end, and whether lines follow their last marker line.
void examineEnd(const std::string& path, std::int64_t upTo, bool& lacksLineEnd, bool& unterminated) {
    lacksLineEnd = unterminated = false;
    int fd = fs().open(path, FileSystem::Open::Read);
    if (fd < 0) return;
    const std::int64_t size = upTo >= 0 ? upTo : fs().size(fd);
    std::string tail(static_cast<std::size_t>(std::min<std::int64_t>(size, 4096)), '\0');
    // A file that holds only a UTF-8 byte-order mark (Notepad's empty file) is an empty base.
    if (size > 0 &&
        fs().readAt(fd, tail.data(), tail.size(), static_cast<std::uint64_t>(size) - tail.size()) ==
            static_cast<long>(tail.size()) &&
        tail != "\xEF\xBB\xBF") {
        lacksLineEnd = tail.back() != '\n';
        std::size_t end = tail.size();
        if (!lacksLineEnd) --end;
        std::size_t start = tail.rfind('\n', end == 0 ? 0 : end - 1);
        std::string last = tail.substr(start == std::string::npos ? 0 : start + 1,
                                       end - (start == std::string::npos ? 0 : start + 1));
        std::erase(last, '\r');
        unterminated = !isMarker(last);
    }
    fs().close(fd);
}

} // namespace

BaseEnd baseEndOf(const LineReader& reader) {
    BaseEnd end;
    end.encoding = reader.storedEncoding();
    if (reader.endMarkAt() >= 0) {
        // Reading stopped at the mark: it failed only when text follows the mark.
        end.hidden = reader.failed();
        if (!end.hidden) end.markAt = reader.endMarkAt();
    }
    return end;
}

BaseEnd ExamineBase(const std::string& path) {
    LineReader reader(path);
    std::string_view line;
    // Only a line that begins with the mark matters: the others are passed in bulk.
    do
        reader.skipToCandidate("\x1a");
    while (reader.next(line));
    return baseEndOf(reader);
}

RecordAppender::RecordAppender(const std::string& path)
    : RecordAppender(path, (RecoverAppend(path), ExamineBase(path))) {}

RecordAppender::RecordAppender(const std::string& path, const BaseEnd& end)
    : m_journal(journalOf(path)), m_path(path) {
    m_encoding = end.encoding;
    // While a cut append waits in its journal, nothing more goes into the base: the journal's write
    // must come first, and a new write would take the journal's place.
    if (AppendPending(path) || !fs().ownerMayWrite(path)) return;
    m_cutAt = end.markAt;
    bool lacksLineEnd = false, unterminated = false;
    examineEnd(path, m_cutAt, lacksLineEnd, unterminated);
    if (lacksLineEnd) m_prefix = "\r\n";
    if (unterminated) m_prefix += std::string(kRecordMarker) + "\r\n";
    m_closesLast = unterminated;
    m_fd = fs().open(path, FileSystem::Open::Append);
    // A base whose end-of-file mark hides text takes nothing.
    m_ok = m_fd >= 0 && !end.hidden;
    if (m_ok) {
        std::int64_t size = m_cutAt >= 0 ? m_cutAt : fs().size(m_fd);
        m_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
}

RecordAppender::~RecordAppender() {
    if (m_fd >= 0 && m_journalled) {
        fs().sync(m_fd);
        fs().close(m_fd);
        if (!m_keepJournal) fs().remove(m_journal);
    }
}

bool RecordAppender::flush() {
    if (!m_ok) return false;
    if (m_buf.empty()) return true;
    auto stop = [this] {
        m_ok = false;
        m_buf.clear();
        m_pendingRecords = 0;
        return false;
    };
    if (!m_journalled) {
        // Before the first write: the end-of-file mark line that the append cuts off, if any, is
        // part of the state before it.
        std::string mark;
        if (m_cutAt >= 0) {
            const int fd = fs().open(m_path, FileSystem::Open::Read);
            const std::int64_t size = fd >= 0 ? fs().size(fd) : -1;
            bool read = size >= m_cutAt;
            if (size > m_cutAt) {
                mark.resize(static_cast<std::size_t>(size - m_cutAt));
                read = fs().readAt(fd, mark.data(), mark.size(), static_cast<std::uint64_t>(m_cutAt)) ==
                       static_cast<long>(mark.size());
            }
            if (fd >= 0) fs().close(fd);
            if (!read) return stop();
        }
        if (m_keeper && !m_keeper->keepTail(m_size, mark)) {
            m_keeper = nullptr;
            return stop();
        }
        // The journal reaches the disk, its name too, before the base is touched. When it cannot
        // be written the disk is full or failing: the base is not touched and the append fails.
        const std::string journal = appendStartJournal(m_size, mark);
        const int jfd = fs().open(m_journal, FileSystem::Open::Create);
        bool journalled = jfd >= 0 && fs().write(jfd, journal.data(), journal.size()) && fs().sync(jfd);
        if (jfd >= 0) journalled = fs().close(jfd) && journalled;
        journalled = journalled && fs().syncDir(dirOf(m_journal));
        if (!journalled) {
            fs().remove(m_journal);
            return stop();
        }
        m_journalled = true;
        if (m_cutAt >= 0) {
            // The end-of-file mark that ended the base goes, or the records would follow it unseen.
            if (!fs().truncate(m_fd, static_cast<std::uint64_t>(m_cutAt))) return stop();
            m_cutAt = -1;
        }
    }
    if (!fs().write(m_fd, m_buf.data(), m_buf.size())) {
        // A full disk may take part of the records: cut it off again, or their lines would join
        // the next record appended. When even that fails, the journal stays: the next opening of
        // the base cuts the part off, and appends wait for it.
        if (!fs().truncate(m_fd, m_size)) m_keepJournal = true;
        return stop();
    }
    m_size += m_buf.size();
    m_committed += m_pendingRecords;
    if (!m_prefix.empty()) m_closedLast = m_closesLast;
    m_prefix.clear();
    m_buf.clear();
    m_pendingRecords = 0;
    return true;
}

bool RecordAppender::recordDone() {
    m_buf.append(kRecordMarker);
    m_buf.append("\r\n", 2);
    ++m_pendingRecords;
    return m_buf.size() < kAppendBatch || flush();
}

void RecordAppender::addLine(std::string_view line) {
    if (m_encoding.utf8)
        m_buf.append(cp1251ToUtf8(line));
    else
        m_buf.append(line);
    m_buf.append("\r\n", 2);
}

bool RecordAppender::append(const Record& record, std::size_t count) {
    m_asked = true;
    if (!m_ok) return false;
    if (m_buf.empty()) m_buf.append(m_prefix);
    for (std::size_t i = 0; i < count; ++i)
        addLine(record[i]);
    return recordDone();
}

bool RecordAppender::append(const std::vector<std::string>& lines) {
    m_asked = true;
    if (!m_ok) return false;
    if (m_buf.empty()) m_buf.append(m_prefix);
    for (const auto& l : lines)
        addLine(l);
    return recordDone();
}

bool RecordAppender::finish() {
    // Nothing was to be written: no failure, even for a base that would have refused records.
    if (!m_asked) {
        if (m_fd >= 0) fs().close(m_fd);
        m_fd = -1;
        return true;
    }
    if (m_fd < 0) return false;
    bool ok = flush();
    ok = fs().sync(m_fd) && ok;
    // Written into a file the name no longer leads to: the caller appends again to the new one.
    m_moved = m_committed > 0 && !fs().holds(m_path, m_fd);
    ok = fs().close(m_fd) && ok;
    m_fd = -1;
    // The records reached the disk before the journal goes: an append reported done keeps them.
    if (m_journalled && !m_keepJournal && fs().remove(m_journal)) fs().syncDir(dirOf(m_journal));
    if (m_keeper) m_keeper->settle();
    return ok;
}

} // namespace zd
