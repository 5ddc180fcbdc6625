// The one reader and the one writer of text files. Reading never fails: a file that cannot be
// opened reads as empty. Lines are at most 255 bytes as read; every line written ends in CR LF.
#pragma once

#include "Encoding.h"
#include "LargeBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Reads a file line by line:
// - a line is the bytes up to the next LF; every CR in it is dropped (the CR of CR LF, and a lone
//   CR of the game's LF CR line ends, which otherwise starts the next line);
// - only the first 255 bytes of a longer line are kept, the rest of it is skipped;
// - the last line needs no line end;
// - a line that begins with the byte 0x1A (the old end-of-file mark) ends the file.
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
    // the way grep skips text), so that a reader looking only for such lines need not read the
    // others one by one. Never passes a line that may begin with it, nor a line that ends the
    // file; the caller still tests the line it reads next.
    void skipToCandidate(std::string_view prefix);

    // Moves past whole records, each closed by a line equal to `marker`, in which no line can
    // hold `needle`: from the current line up to the last marker line before the next place in
    // the buffer where `needle` stands (as grep finds a word, without reading line by line). Only
    // bytes that read exactly as they stand are passed: a lone CR, which reading drops, or a line
    // beginning with 0x1A, which ends the file, stops the skip before them. Call at the start of
    // a record; returns whether records were passed.
    bool skipRecordsWithout(std::string_view needle, std::string_view marker);

    // Goes on reading at byte `offset`, a position consumed() gave before a line was read. A
    // position inside the buffer is reached without reading; after a jump the first read is
    // small, since a reader that jumps wants a record, not the rest of the file.
    void seek(std::uint64_t offset);

    // Reads a log written in another encoding: each line is converted to Windows-1251 before it is
    // cut to 255 bytes, and a UTF-8 byte-order mark at the start is dropped. Call before reading.
    void setEncoding(LogEncoding encoding);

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
    std::uint64_t consumed() const { return m_offset - (m_len - m_pos); }
    std::uint64_t fileSize() const { return m_size; }

private:
    bool fill();
    void appendSegment(const char* p, std::size_t n);
    bool finishLine(std::string_view& line);

    int m_fd = -1;
    LargeBuffer m_buf;
    std::size_t m_pos = 0, m_len = 0;
    std::uint64_t m_offset = 0, m_size = 0;
    bool m_done = false;
    bool m_failed = false;
    bool m_jumped = false;
    std::int64_t m_endMarkAt = -1;
    std::uint64_t m_lineStart = 0;
    // skipRecordsWithout: the first byte (as an offset in the file) that it must not pass.
    std::uint64_t m_unclean = 0;
    std::string m_line;
    // Bytes kept of a line as stored: 255, or enough for 255 characters of UTF-8.
    std::size_t m_rawMax = 255;
    LogEncoding m_encoding = LogEncoding::Cp1251;
    std::string m_converted;
};

// Writes lines, each followed by CR LF, through a large buffer. A failed write sticks: later
// writes are skipped and finish() reports it.
class LineWriter {
public:
    enum class Mode { Create, Append };
    LineWriter(const std::string& path, Mode mode);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void line(std::string_view text);
    // Writes what is buffered, flushes the file to the disk and closes it; false when anything
    // failed since the file was opened.
    bool finish();
    bool ok() const { return m_ok; }

private:
    void flushBuffer();
    int m_fd = -1;
    bool m_ok = false;
    std::unique_ptr<char[]> m_buf;
    std::size_t m_used = 0;
};

// The bytes of a whole file, as they stand (no line rules): false when it cannot be opened or read
// to its end.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// The scratch file of a rewrite of `target`: `name` beside the file the target finally names, so
// that a base linked in from another disk is replaced there by a rename, and the link stays.
std::string scratchBeside(const std::string& target, std::string_view name);

// Puts a completely written and flushed scratch file in place of `target` (of the file a link
// names, for a link): the scratch file takes the target's permission bits and owner and is renamed
// over it, so the target holds either its old contents or the new ones, never a mix, whatever
// fails. On failure the scratch file is removed and the target is untouched.
bool ReplaceFile(const std::string& target, const std::string& scratch);

// What a rewrite does when the new contents equal the old byte for byte.
enum class Unchanged { Replace, Keep };

// Finishes a scratch file and puts it in place of the target. With Unchanged::Keep a scratch file
// that holds the target's own bytes is removed instead, and the target is not touched at all. On
// any failure the scratch file is removed and the target keeps its contents.
bool FinishAndReplace(LineWriter& scratchWriter, const std::string& scratch, const std::string& target,
                      Unchanged unchanged = Unchanged::Replace);

// Makes an empty file under a name at which nothing exists yet and flushes it to the disk; on
// failure nothing is left under the name and `cause` receives the system's text.
bool CreateEmptyFile(const std::string& path, std::string& cause);

// Whether two files hold the same bytes (false when either cannot be read).
bool SameBytes(const std::string& a, const std::string& b);

} // namespace zd
