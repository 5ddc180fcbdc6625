// SPDX-License-Identifier: GPL-3.0-or-later
// Item bases: plain text files of records, each closed by the marker line "<<--VORN-->>".
#pragma once

#include "core/scan/ByteScan.h"
#include "core/storage/ChangeKeeper.h"
#include "core/storage/TextFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

inline constexpr std::string_view kRecordMarker = "<<--VORN-->>";

inline bool isMarker(std::string_view line) {
    return line == kRecordMarker;
}

// Whether a line carries none of the words of an identification: the lines that the wrong-line
// removal takes off the end of a record (prompts, other game output). The completion of cut
// records reads it too, so that it never puts back what the player removed.
bool isWrongLine(std::string_view line);

// The lines of one record, kept in one buffer that is reused from record to record so that
// streaming a base allocates nothing per line.
class Record {
public:
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    // Line i counted from 0; a line the record does not have reads as empty.
    std::string_view operator[](std::size_t i) const {
        if (i >= m_ends.size()) return {};
        std::size_t b = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_text).substr(b, m_ends[i] - b);
    }
    std::string_view back() const { return (*this)[size() - 1]; }
    void clear() {
        m_text.clear();
        m_ends.clear();
        terminated = true;
    }
    void add(std::string_view line) {
        m_text.append(line);
        m_ends.push_back(m_text.size());
    }
    // False for the lines after the last marker of a base that does not end with one.
    bool terminated = true;
    // Where the record begins in the file (LineReader::consumed before its first line): the same
    // record of an unchanged base has the same offset in every reading.
    std::uint64_t offset = 0;

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

// Streams a base record by record: a record is the lines up to the next marker line, the marker
// excluded. The lines after the last marker, when there are any, form a last record that is not
// terminated. Every line is kept as read.
class RecordReader {
public:
    // What the line read first at the start of a record is.
    enum class FirstLine {
        // A marker line there closes an empty record (a marker typed twice).
        MarkerClosesRecord,
        // Whatever it holds, a marker too, it is the record's first line, and the record runs to
        // the next marker after it.
        AnyLine,
    };
    explicit RecordReader(const std::string& path, FirstLine first = FirstLine::MarkerClosesRecord)
        : m_lines(path), m_first(first) {}

    // From now on, before each record the records in which no line can hold `needle` are passed
    // in bulk (LineReader::skipRecordsWithout). `needle` must outlive the reading.
    void skipRecordsWithout(std::string_view needle) {
        if (needle.empty())
            m_needle.reset();
        else
            m_needle.emplace(needle);
    }

    // Reads only the records that begin in [from, to) (LineReader::readRange): `from` and `to` are
    // record starts, of a base that another reader judged stored in Windows-1251.
    void readRange(std::uint64_t from, std::uint64_t to) { m_lines.readRange(from, to); }

    // The next record; false at the end of the base.
    bool next(Record& record) {
        return next(record, [](std::string_view) { return true; });
    }
    // The next record whose first line `wantRest` takes: a record it refuses is passed up to its
    // marker in bulk, without its lines being read one by one, and is not returned. An empty
    // record has no first line to refuse and is always returned.
    template <class Want> bool next(Record& record, Want wantRest);

    // The lines beneath, for how the base is stored, whether it was read whole, and for a reader
    // that goes on line by line.
    LineReader& lines() { return m_lines; }
    const LineReader& lines() const { return m_lines; }

private:
    LineReader m_lines;
    FirstLine m_first;
    std::optional<PairNeedle> m_needle;
};

template <class Want> bool RecordReader::next(Record& record, Want wantRest) {
    std::string_view line;
    for (;;) {
        if (m_needle) m_lines.skipRecordsWithout(*m_needle, kRecordMarker);
        record.clear();
        record.offset = m_lines.consumed();
        if (!m_lines.next(line)) return false;
        if (isMarker(line) && m_first == FirstLine::MarkerClosesRecord) return true;
        record.add(line);
        if (wantRest(record[0])) break;
        for (;;) {
            m_lines.skipToCandidate(kRecordMarker);
            if (!m_lines.next(line) || isMarker(line)) break;
        }
    }
    record.terminated = false;
    while (m_lines.next(line)) {
        if (isMarker(line)) {
            record.terminated = true;
            break;
        }
        record.add(line);
    }
    return true;
}

// Where a record begins near `from`: just past the first marker line that begins in [from, to),
// a line "<<--VORN-->>" right after an LF and ended by LF or CR LF. Such a line reads as a marker
// whatever stands before it, so the line after it begins a record in every reading from the
// start. 0 when no marker line begins there (a marker at the file's first byte has no LF before
// it and is not taken). A big base is cut there into parts read at once; the bytes are read
// from `from` on, not from the start.
std::uint64_t RecordStartNear(const std::string& path, std::uint64_t from, std::uint64_t to);
// The same within a megabyte of `from`.
inline std::uint64_t RecordStartNear(const std::string& path, std::uint64_t from) {
    return RecordStartNear(path, from, from + (std::uint64_t{1} << 20));
}

// The number of marker lines of a file (0 for a missing one).
std::uint64_t CountMarkers(const std::string& path);

// How a base ends for its readers. New records must go where readers will see them: before an
// end-of-file mark (0x1A) that ends the base, and never behind one that hides text after it.
struct BaseEnd {
    // Text stands after an end-of-file mark, hidden from every reader.
    bool hidden = false;
    // Where an end-of-file mark line with nothing after it begins, or -1.
    std::int64_t markAt = -1;
    // How the base is stored: records are appended in the same encoding.
    FileEncoding encoding;
};
BaseEnd ExamineBase(const std::string& path);
// The same, from a reader that has read the base to its end.
BaseEnd baseEndOf(const LineReader& reader);

// Ends an append to the base that a killed program or a power cut left unfinished, by its journal:
// the base keeps the whole records written after where the append began and loses what follows
// them (a journal of an earlier version completes its cut write instead); then the journal goes.
// False when the base could not be cut or written (an I/O error, a full disk) or the journal could
// not be read: the journal then stays, and the base takes no record until a later call succeeds.
bool RecoverAppend(const std::string& basePath);
// The journal an append writes before its first record: the base's size where the records go,
// and the bytes after it that the append cuts off.
std::string appendStartJournal(std::uint64_t start, std::string_view tail);
// Whether a journal of a cut append still stands beside the base.
bool AppendPending(const std::string& basePath);

// Appends records to the end of an existing base. Whole records are gathered into large writes;
// before the first, a journal beside the base, flushed to the disk, says where the append began,
// so that the records a killed program or a power cut left in part are cut off when the base is
// next opened for appending, or at the next start (RecoverAppend); a write that a full disk takes
// only in part is cut off at once. When the base's
// last line has no line end, one is written first, or the first appended line would merge into it;
// when lines follow the base's last marker (a hand-edited base, or an empty line after the
// marker), a marker closes them first, or the first appended record would join them and lose its
// first line. An end-of-file mark line that ends the base is cut off before the first write; a
// base whose mark hides text after it takes no record, as no reader would ever see it. The lines
// are given in Windows-1251 and written in the base's encoding (a base an editor turned into UTF-8
// stays UTF-8).
class RecordAppender {
public:
    explicit RecordAppender(const std::string& path);
    // With the base's end known from a reading of it that the caller made after completing a cut
    // append (RecoverAppend); the one-argument form does both itself.
    RecordAppender(const std::string& path, const BaseEnd& end);
    ~RecordAppender();
    RecordAppender(const RecordAppender&) = delete;
    RecordAppender& operator=(const RecordAppender&) = delete;

    // The base's state before the first write is kept by `keeper` (which must outlive the
    // appender): its length and what stood after it; a state that cannot be kept stops the append.
    void keepOldIn(ChangeKeeper& keeper) { m_keeper = &keeper; }
    // False when the base could not be opened (a missing base is not created), when its owner may
    // not write it, or while the journal of a cut append stands beside it.
    bool opened() const { return m_fd >= 0; }
    // Lines [0, count) of the record, then the marker. False once a write has failed.
    bool append(const Record& record, std::size_t count);
    bool append(const std::vector<std::string>& lines);
    // Writes what is gathered, flushes the base to the disk and closes it. True when nothing was
    // asked to be appended, whatever the base.
    bool finish();
    // The records that reached the file.
    std::uint64_t committed() const { return m_committed; }
    // After finish(): the base's name no longer led to the file written when it was closed
    // (another program saved the base by a rename, or removed it): the records are not in the base.
    bool moved() const { return m_moved; }
    // The marker lines that reached the file: one per record, and the one that closed the lines
    // after the base's last marker.
    std::uint64_t markersAdded() const { return m_committed + (m_closedLast ? 1 : 0); }

private:
    bool recordDone();
    bool flush();
    void addLine(std::string_view line);
    int m_fd = -1;
    bool m_ok = false;
    std::string m_journal;
    std::string m_prefix; // what goes before the first appended record
    bool m_closesLast = false, m_closedLast = false;
    bool m_asked = false; // append() was called
    bool m_moved = false;
    bool m_journalled = false;  // a journal of ours stands beside the base
    bool m_keepJournal = false; // a part of a write could not be cut off: the journal must stay
    std::int64_t m_cutAt = -1;  // where the base is cut before the first write
    std::uint64_t m_size = 0, m_committed = 0, m_pendingRecords = 0;
    std::string m_buf;
    FileEncoding m_encoding;
    std::string m_path;
    ChangeKeeper* m_keeper = nullptr;
};

} // namespace zd
