// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of a base by the duplicate removal and the listing of items: a line that contains
// "Предмет" begins a record that runs through the next marker line; the lines outside such records
// are stray runs, each ending at a marker line (which belongs to it), just before a "Предмет" line,
// or at the end of the file.
#pragma once

#include "core/storage/Base.h"

namespace zd {

class ItemScanner {
public:
    enum class Kind { Item, Stray };
    explicit ItemScanner(const std::string& path) : m_lines(path) {}

    // The next piece of the base; its lines include the marker line when it has one.
    bool next(Kind& kind, Record& lines) {
        return next(kind, lines, [](std::string_view) { return true; });
    }
    // The same, but an item whose first line `wantBody` refuses is passed up to its marker in
    // bulk: its lines are then its first line and its marker (when it has one).
    template <class Want> bool next(Kind& kind, Record& lines, Want wantBody);
    // Whether the base exists but could not be read to its end (LineReader::failed).
    bool failed() const { return m_lines.failed(); }
    // How the base is stored, for the writer of its new version.
    FileEncoding storedEncoding() { return m_lines.storedEncoding(); }
    // Feeds every byte read to `check` (LineReader::watchReads); set before the first piece.
    void watchReads(WrittenLinesCheck* check) { m_lines.watchReads(check); }
    bool fedEveryByte() const { return m_lines.fedEveryByte(); }
    // The bytes of the file read so far: at the end, where the last piece ends.
    std::uint64_t consumed() const { return m_lines.consumed(); }
    // The file's size when opened.
    std::uint64_t fileSize() const { return m_lines.fileSize(); }
    // Where the piece that next() returned last begins in the file.
    std::uint64_t pieceStart() const { return m_pieceStart; }
    // Reads on from `offset`, a pieceStart() of an item; the next piece is that item.
    void seek(std::uint64_t offset) {
        m_hasPending = false;
        m_lines.seek(offset);
    }

private:
    bool read(std::string_view& line);
    bool startItem(Record& lines);
    void finishItem(Record& lines, bool whole);
    LineReader m_lines;
    std::string m_pending;
    bool m_hasPending = false;
    std::uint64_t m_lineStart = 0, m_pendingStart = 0, m_pieceStart = 0;
};

template <class Want> bool ItemScanner::next(Kind& kind, Record& lines, Want wantBody) {
    if (!startItem(lines)) {
        kind = Kind::Stray;
        return !lines.empty();
    }
    kind = Kind::Item;
    finishItem(lines, wantBody(lines[0]));
    return true;
}

// Whether the lines end with the marker line.
inline bool endsWithMarker(const Record& lines) {
    return !lines.empty() && isMarker(lines.back());
}

} // namespace zd
