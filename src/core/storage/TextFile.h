// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader and the one writer of text files. Reading never fails: a file that cannot be
// opened reads as empty. Lines are at most 255 bytes as read; every line written ends in CR LF.
#pragma once

#include "core/scan/LargeBuffer.h"
#include "core/storage/ChangeKeeper.h"
#include "core/storage/Encoding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class WrittenLinesCheck;

struct PairNeedle;

// Reads a file line by line:
// - a line is the bytes up to the next LF; every CR in it is dropped (the CR of CR LF, and a lone
//   CR of the game's LF CR line ends, which otherwise starts the next line);
// - only the first 255 bytes of a longer line are kept, the rest of it is skipped;
// - the last line needs no line end;
// - a line that begins with the byte 0x1A (the old end-of-file mark) ends the file.
// A file of the program's own (a base, "base.opt") is read in the encoding it is stored in, judged
// by its start (detectFileEncoding): a Windows-1251 file as its bytes stand, a UTF-8 one (an
// editor converted it) line by line into Windows-1251. Logs name their encoding (setEncoding).
class LineReader {
public:
    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, valid until the next call; false at the end of the file.
    bool next(std::string_view& line);
    bool next(std::string& line);

    // Moves past lines that cannot begin with `prefix` (its first byte is looked for in the buffer,
    // in each form the file's lines may take, the way grep skips text), so that a reader looking
    // only for such lines need not read the others one by one. Never passes a line that may begin
    // with it, nor a line that ends the file; the caller still tests the line it reads next. In a
    // UTF-8 file a letter's first byte begins most letters, so there only a prefix of ASCII
    // characters skips. With `pastColour` a line whose text, the colour sequences that begin it
    // stripped (ESC up to "m"), may begin with `prefix` is not passed either.
    void skipToCandidate(std::string_view prefix, bool pastColour = false);

    // Moves past whole records, each closed by a line equal to `marker`, in which no line can
    // hold `needle`: from the current line up to the last marker line before the next place in
    // the buffer where `needle` stands (as grep finds a word, without reading line by line). Only
    // bytes that read exactly as they stand are passed: a lone CR, which reading drops, or a line
    // beginning with 0x1A, which ends the file, stops the skip before them. Call at the start of
    // a record; returns whether records were passed. Only in a file read as its bytes stand.
    // The needle is found by the rarest pair of its bytes (ByteScan).
    bool skipRecordsWithout(const PairNeedle& needle, std::string_view marker);

    // Goes on reading at byte `offset`, a position consumed() gave before a line was read. A
    // position inside the buffer is reached without reading; after a jump the first read is
    // small, since a reader that jumps wants a record, not the rest of the file.
    void seek(std::uint64_t offset);

    // Reads only the bytes [from, to) of the file, as if they were all of it; a reader that read
    // nothing yet, of a file that another reader judged stored in Windows-1251 (the lines are
    // read as they stand, without judging the encoding), whose `from` and `to` are line starts.
    // Again for another range at any time. Offsets (consumed()) stay the file's.
    void readRange(std::uint64_t from, std::uint64_t to);

    // Reads a log written in another encoding: each line is converted to Windows-1251 before it is
    // cut to 255 bytes, and a UTF-8 byte-order mark at the start is dropped. UTF-16 is turned into
    // UTF-8 as the buffer is filled and then read as UTF-8. With `perLine` each line is judged on
    // its own, since a client update can switch a log's encoding part-way: a line that is valid
    // UTF-8 and holds Cyrillic is read as UTF-8 whatever `encoding` says, and with UTF-8 a line
    // that is not valid UTF-8 is read as Windows-1251. Call before reading.
    void setEncoding(LogEncoding encoding, bool perLine = false);
    // Whether lines of more than one encoding were read (`perLine`): lines with letters read as
    // UTF-8 beside lines with letters read otherwise.
    bool mixedEncodings() const { return m_judge.mixed(); }
    // How the file is stored, as judged by its start; a writer of its new version keeps it. Reads
    // the first buffer when nothing was read yet. A missing or empty file is Windows-1251.
    FileEncoding storedEncoding();
    // The same, once reading has begun (a reader that read nothing says Windows-1251).
    FileEncoding storedEncoding() const { return m_judge.stored(); }

    // The file's first bytes (up to n, at most a buffer's worth), read into the buffer without
    // reading a line, so that a log's encoding can be judged before it is read: a pipe cannot be
    // opened twice. Call before anything else.
    std::string_view peekStart(std::size_t n);

    // Whether the line read last was longer than 255 bytes (as stored, or once converted) and
    // lost its end: a file holding such a line is not what its lines say.
    bool lineCut() const { return m_lineCut; }

    bool opened() const { return m_fd >= 0; }
    // Whether the file exists but could not be read to its end: it could not be opened (a
    // directory, no permission), a read failed part-way, or an end-of-file mark (0x1A) hid text
    // after it. It still reads as empty or as far as it was read, but a rewrite must not put what
    // was read in its place.
    bool failed() const { return m_failed; }
    // Where the line that began with the end-of-file mark (0x1A) and ended the reading began, or
    // -1 when reading did not stop at such a line.
    std::int64_t endMarkAt() const { return m_endMarkAt; }
    // Bytes consumed so far and the file's size when opened, for progress reports.
    // In a UTF-16 file both are estimates in the file's bytes.
    std::uint64_t consumed() const;
    std::uint64_t fileSize() const { return m_size; }

    // Feeds every byte read from the file from now on to `check`, in the file's order; set before
    // the first read. A reader that jumps away from its buffer, reads a range or turns UTF-16 into
    // UTF-8 stops feeding it: fedEveryByte() then says false.
    void watchReads(WrittenLinesCheck* check) { m_watch = check; }
    bool fedEveryByte() const { return m_watch != nullptr && !m_watchLost; }

private:
    // fs().read, the bytes read fed to the watching check.
    long readFile(char* at, std::size_t n);
    bool fill();
    bool readRaw();
    bool firstFill();
    bool fillUtf16();
    void appendSegment(const char* p, std::size_t n);
    bool finishLine(std::string_view& line);
    void convertLine(std::string_view& line);

    int m_fd = -1;
    LargeBuffer m_buf;
    std::size_t m_pos = 0, m_len = 0;
    std::uint64_t m_offset = 0, m_size = 0;
    static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
    std::uint64_t m_limit = kNoLimit; // readRange: where reading stops
    bool m_done = false;
    bool m_failed = false;
    bool m_jumped = false;
    WrittenLinesCheck* m_watch = nullptr;
    bool m_watchLost = false;
    std::size_t m_readSize = 0; // after a jump: the size of the next read
    std::int64_t m_endMarkAt = -1;
    std::uint64_t m_lineStart = 0;
    // skipRecordsWithout: the first byte (as an offset in the file) that it must not pass.
    std::uint64_t m_unclean = 0;
    std::string m_line;
    // The line being read was longer than the judge's rawMax(), or than 255 bytes once converted.
    bool m_lineCut = false;
    // The lines' encoding; UTF-16 files are read as the UTF-8 that fill() makes of them.
    EncodingJudge m_judge;
    bool m_started = false;        // the first buffer was read
    bool m_peeked = false;         // peekStart() read the buffer's first bytes already
    std::uint64_t m_textStart = 0; // past a UTF-8 byte-order mark
    std::string m_converted;
    // UTF-16: 0 none, 1 little-endian, 2 big-endian; raw bytes not yet turned into UTF-8 (a code
    // unit or surrogate pair that a read split); the file's bytes turned so far and those of the
    // buffer.
    int m_utf16 = 0;
    bool m_rawEnd = false;
    std::string m_raw;
    std::uint64_t m_rawDone = 0, m_rawInBuffer = 0;
};

// Writes lines, each followed by CR LF, through a large buffer. A failed write sticks: later
// writes are skipped and finish() reports it.
// Lines are given in Windows-1251 and stored in `encoding`: a new version of a UTF-8 file stays
// UTF-8, with its byte-order mark when it had one (written first by Create).
class LineWriter {
public:
    enum class Mode { Create, Append };
    LineWriter(const std::string& path, Mode mode, const FileEncoding& encoding = {});
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void line(std::string_view text);
    // Appends bytes as they stand, with no line end added and no conversion: lines already in the
    // form line() gives them (WrittenLinesCheck), or bytes copied from the file being rewritten.
    void bytes(std::string_view raw);
    // Writes what is buffered, flushes the file to the disk and closes it; false when anything
    // failed since the file was opened.
    bool finish();

private:
    void flushBuffer();
    // Writes to the file past the buffer.
    void write(const char* data, std::size_t n);
    int m_fd = -1;
    bool m_ok = false;
    bool m_create = false;
    // Bytes written, and those the disk was asked to start writing (a new file's).
    std::uint64_t m_written = 0, m_handedToDisk = 0;
    std::unique_ptr<char[]> m_buf;
    std::size_t m_used = 0;
    FileEncoding m_encoding;
    std::string m_encoded;
};

// The bytes of a whole file, as they stand (no line rules): false when it cannot be opened or read
// to its end.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Writes the first `length` bytes of the file `from` (all of it, for a length past its end) to the
// file open for writing as `out`; false when `from` could not be read that far or a write failed.
bool CopyBytes(const std::string& from, std::uint64_t length, int out);
// The bytes of the standard input, read to its end (a terminal's up to end-of-file); false when a
// read failed, and `bytes` then holds what came before.
bool ReadStandardInput(std::string& bytes);

// The scratch file of a rewrite of `target`: `name` beside the file the target finally names, so
// that a base linked in from another disk is replaced there by a rename, and the link stays.
std::string scratchBeside(const std::string& target, std::string_view name);

// Puts a completely written and flushed scratch file in place of `target` (of the file a link
// names, for a link): the scratch file takes the target's permission bits and owner and is renamed
// over it, so the target holds either its old contents or the new ones, never a mix, whatever
// fails. On failure the scratch file is removed and the target is untouched.
// With a keeper, the replaced file is kept as the base's earlier state first; when it cannot be,
// nothing is replaced.
bool ReplaceFile(const std::string& target, const std::string& scratch, ChangeKeeper* keeper = nullptr);

// What a rewrite does when the new contents equal the old byte for byte.
enum class Unchanged { Replace, Keep };

// Finishes a scratch file and puts it in place of the target. With Unchanged::Keep a scratch file
// that holds the target's own bytes is removed instead, and the target is not touched at all. On
// any failure the scratch file is removed and the target keeps its contents.
bool FinishAndReplace(LineWriter& scratchWriter, const std::string& scratch, const std::string& target,
                      Unchanged unchanged = Unchanged::Replace, ChangeKeeper* keeper = nullptr);

// Makes an empty file under a name at which nothing exists yet and flushes it to the disk; on
// failure nothing is left under the name and `cause` receives the system's text.
bool CreateEmptyFile(const std::string& path, std::string& cause);

// Writes `bytes` as the whole contents of `path` as OutputFile writes: a regular file through a
// scratch file beside it, flushed and renamed over it (the file holds its old contents or the new
// ones; false and nothing changed on any failure), a device, a pipe or a descriptor's name into
// it as it stands.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Whether two files hold the same bytes (false when either cannot be read).
bool SameBytes(const std::string& a, const std::string& b);

} // namespace zd
