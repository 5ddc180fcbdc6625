// SPDX-License-Identifier: GPL-3.0-or-later
// The records a search found in a base, kept as where they stand in it and read back from the base
// when they are shown, so that what is kept grows by a few bytes per record, never with their text
// (a search that finds every record of a 300 MB base keeps 24 MB, not 300).
//
// The base is opened before the search runs and stays open while the records are kept: a rewrite
// (duplicate removal, a comment, an undo) puts a new file in the base's place by a rename and
// leaves the open one as it was, and appends go behind the records. A record whose bytes changed
// in place all the same (another program wrote into the base) does not read back as other text:
// each record's lines are checked against a hash taken when it was found.
#pragma once

#include "core/storage/Base.h"
#include "core/storage/TextFile.h"
#include "core/storage/Workspace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class FoundRecords {
public:
    // Opens the base at `path`; a base that cannot be opened keeps records that never read back.
    explicit FoundRecords(const std::string& path);
    // The base of that name in the working folder, as the search reads it: a name that leaves the
    // folder reads as no base at all.
    FoundRecords(const Workspace& ws, const std::string& baseName);
    FoundRecords(const FoundRecords&) = delete;
    FoundRecords& operator=(const FoundRecords&) = delete;

    // One more found record, as the search read it from this base (its offset and lines).
    void add(const Record& record);

    // Forgets the records kept so far (the pane cleared by its line limit); the base stays open.
    void forget() {
        m_chunks.clear();
        m_size = 0;
        m_lines = 0;
    }

    std::size_t size() const { return m_size; }
    std::size_t lineCount(std::size_t i) const { return entry(i).lines; }
    // The lines of records [0, i): record i's first line counted over all the kept records.
    std::uint64_t linesBefore(std::size_t i) const { return entry(i).before; }
    // The record that holds line `line` of the records kept (their lines one after another, each
    // record followed by `extra` lines that are no part of it: the pane's separator), and the line
    // within that record (lineCount(record) and above for the extra lines).
    struct Place {
        std::size_t record = 0;
        std::uint64_t line = 0;
    };
    Place find(std::uint64_t line, std::uint64_t extra) const;

    // Record i as it was found, into `record`; false (and `record` empty) when the base no longer
    // holds it as it was found.
    bool read(std::size_t i, Record& record);

    // Bytes kept, for the benchmark and the tests of the memory rule.
    std::size_t keptBytes() const {
        return m_chunks.capacity() * sizeof(m_chunks[0]) + m_chunks.size() * kChunk * sizeof(Entry);
    }

    // The check a record's lines are read back against.
    static std::uint32_t checkOf(const Record& record);

private:
    struct Entry {
        std::uint64_t offset;
        std::uint64_t before; // lines of the records before this one
        std::uint32_t lines;
        std::uint32_t check;
    };
    // In blocks of a fixed size, so that growing never copies what is kept nor holds twice its
    // size for a while.
    static constexpr std::size_t kChunk = 8192;
    const Entry& entry(std::size_t i) const { return m_chunks[i / kChunk][i % kChunk]; }
    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    std::size_t m_size = 0;
    std::uint64_t m_lines = 0;
    LineReader m_reader;
};

} // namespace zd
