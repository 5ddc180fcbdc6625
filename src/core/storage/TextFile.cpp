// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/TextFile.h"

#include "core/storage/OutputFile.h"

#include "core/scan/ByteScan.h"

#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zd {

namespace {
constexpr std::size_t kReadBuffer = 2 << 20;
// The first read after a jump: a reader that jumps wants a record (a few hundred bytes), not the
// rest of the file; reads after it grow fourfold up to the full buffer.
constexpr std::size_t kReadAfterSeek = 1 << 12;

// Where the first CR or LF of [p, p + n) is, or n: one pass over a line finds both its end and
// any CR in it, sixteen bytes at a time where the processor allows.
inline std::size_t findBreak(const char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r') return i;
    return n;
}
constexpr std::size_t kWriteBuffer = 1 << 18;
// How much a new file takes before the disk is asked to start writing it.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
} // namespace

LineReader::LineReader(const std::string& path) {
    m_fd = fs().open(path, FileSystem::Open::Read);
    if (m_fd < 0) {
        m_done = true;
        m_failed = fs().exists(path);
        return;
    }
    std::int64_t size = fs().size(m_fd);
    m_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // A large file is read in huge pages where the system has them: a fresh buffer then costs one
    // page fault, not 512. A small one (an options file, a short log) gets a buffer its size.
    // A pipe has no size: it gets the full buffer.
    const bool stream = m_size == 0 && fs().isStream(path);
    m_buf = LargeBuffer(
        stream ? kReadBuffer : std::min<std::size_t>(kReadBuffer, std::max<std::uint64_t>(m_size + 1, 4096)));
    m_line.reserve(kLineMax);
}

LineReader::~LineReader() {
    fs().close(m_fd);
}

bool LineReader::fill() {
    if (!m_started) return firstFill();
    if (m_utf16 > 0) return fillUtf16();
    return readRaw();
}

long LineReader::readFile(char* at, std::size_t n) {
    const long r = fs().read(m_fd, at, n);
    if (r > 0 && m_watch) m_watch->feed(at, static_cast<std::size_t>(r));
    return r;
}

bool LineReader::readRaw() {
    if (m_fd < 0) return false;
    std::size_t want = std::min(m_buf.size(), m_jumped ? m_readSize : kReadBuffer);
    if (m_limit != kNoLimit) {
        // A reader of a range stops at its end as at the end of the file.
        if (m_offset >= m_limit) {
            m_pos = m_len = 0;
            return false;
        }
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, m_limit - m_offset));
    }
    long r = readFile(m_buf.data(), want);
    if (m_jumped) {
        m_readSize *= 4;
        m_jumped = m_readSize < kReadBuffer;
    }
    if (r < 0) m_failed = true;
    if (r <= 0) {
        m_pos = m_len = 0;
        return false;
    }
    m_pos = 0;
    m_len = static_cast<std::size_t>(r);
    m_offset += static_cast<std::uint64_t>(r);
    return true;
}

std::string_view LineReader::peekStart(std::size_t n) {
    if (m_started || m_fd < 0) return {};
    n = std::min(n, m_buf.size());
    while (m_len < n) {
        const long r = readFile(m_buf.data() + m_len, n - m_len);
        if (r < 0) m_failed = true;
        if (r <= 0) break;
        m_len += static_cast<std::size_t>(r);
        m_offset += static_cast<std::uint64_t>(r);
    }
    m_peeked = true;
    return {m_buf.data(), m_len};
}

bool LineReader::firstFill() {
    m_started = true;
    // Bytes peeked at are the first read.
    if (!(m_peeked && m_len > 0) && !readRaw()) return false;
    // The encoding is judged by the file's start: a read that gave less (a pipe, a network
    // file) is topped up, so that a byte-order mark or the sample is whole.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>({kFileEncodingSample, m_size, static_cast<std::uint64_t>(m_buf.size())}));
    while (m_len < want) {
        const long r = readFile(m_buf.data() + m_len, m_buf.size() - m_len);
        if (r < 0) m_failed = true;
        if (r <= 0) break;
        m_len += static_cast<std::size_t>(r);
        m_offset += static_cast<std::uint64_t>(r);
    }
    const std::string_view start(m_buf.data(), m_len);
    if (m_utf16 < 0) {
        // The byte order is the mark's; a file without one is little-endian, as Windows writes.
        const std::string_view mark = start.substr(0, 2);
        m_utf16 = mark == "\xFE\xFF" ? 2 : 1;
        const std::size_t skip = mark == "\xFF\xFE" || mark == "\xFE\xFF" ? 2 : 0;
        m_raw.assign(start.substr(skip));
        m_rawDone = skip;
        m_offset = m_pos = m_len = 0;
        return fillUtf16();
    }
    if (const std::size_t textStart = m_judge.judgeStart(start)) m_pos = m_textStart = textStart;
    return true;
}

bool LineReader::fillUtf16() {
    m_watchLost = true;
    // A code unit of two bytes becomes at most three bytes of UTF-8 and a surrogate pair of four
    // bytes four, so this many bytes of the file fill the buffer at most.
    const std::size_t cap = m_buf.size() / 3 * 2;
    const bool bigEndian = m_utf16 == 2;
    for (;;) {
        if (m_raw.size() < cap && !m_rawEnd) {
            const std::size_t have = m_raw.size();
            m_raw.resize(cap);
            const long r = fs().read(m_fd, m_raw.data() + have, cap - have);
            if (r < 0) m_failed = true;
            if (r <= 0) m_rawEnd = true;
            m_raw.resize(have + static_cast<std::size_t>(std::max(r, 0L)));
        }
        const std::size_t limit = std::min(m_raw.size(), cap);
        // Whether the raw bytes end at `limit`: a split unit or pair then waits for the next read.
        const bool whole = m_rawEnd && limit == m_raw.size();
        auto unit = [&](std::size_t i) {
            const auto a = static_cast<unsigned char>(m_raw[i]), b = static_cast<unsigned char>(m_raw[i + 1]);
            return static_cast<char32_t>(bigEndian ? a << 8 | b : b << 8 | a);
        };
        char* out = m_buf.data();
        std::size_t i = 0, o = 0;
        while (i + 2 <= limit) {
            char32_t cp = unit(i);
            std::size_t used = 2;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (i + 4 > limit && !whole) break;
                const char32_t low = i + 4 <= limit ? unit(i + 2) : 0;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    used = 4;
                } else {
                    cp = 0xFFFD; // a high surrogate without its pair is no character
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            o += encodeUtf8(cp, out + o);
            i += used;
        }
        if (whole && i + 2 > limit) i = limit; // an odd last byte is no character
        m_raw.erase(0, i);
        m_rawDone += i;
        if (o > 0) {
            m_pos = 0;
            m_len = o;
            m_offset += o;
            m_rawInBuffer = i;
            return true;
        }
        if (m_rawEnd && m_raw.size() < 2) {
            m_pos = m_len = 0;
            m_rawInBuffer = 0;
            return false;
        }
    }
}

std::uint64_t LineReader::consumed() const {
    if (m_utf16 <= 0) return m_offset - (m_len - m_pos);
    // Within the buffer the file's bytes are taken as spread evenly over the UTF-8 made of them.
    if (m_len == 0) return m_rawDone;
    return m_rawDone - m_rawInBuffer + m_rawInBuffer * m_pos / m_len;
}

FileEncoding LineReader::storedEncoding() {
    if (!m_started) fill();
    return m_judge.stored();
}

void LineReader::seek(std::uint64_t offset) {
    // The encoding is judged at the file's start, whatever is read first. A UTF-16 file, turned
    // into UTF-8 as it is read, has no position to go back to.
    if (!m_started) fill();
    if (m_fd < 0 || m_utf16 != 0) return;
    // The start of the file, as a reader that had read nothing gave it, is where its text begins.
    offset = std::max(offset, m_textStart);
    const std::uint64_t bufferStart = m_offset - m_len;
    m_done = false;
    if (offset >= bufferStart && offset <= m_offset) {
        m_pos = static_cast<std::size_t>(offset - bufferStart);
        return;
    }
    m_pos = m_len = 0;
    m_offset = offset;
    m_jumped = true;
    m_watchLost = true;
    m_readSize = kReadAfterSeek;
    if (!fs().seek(m_fd, offset)) {
        m_failed = m_done = true;
    }
}

void LineReader::readRange(std::uint64_t from, std::uint64_t to) {
    if (m_fd < 0) return;
    m_started = true;
    m_judge.readAsStored();
    m_peeked = m_jumped = false;
    m_watchLost = true;
    m_pos = m_len = 0;
    m_offset = from;
    m_limit = to;
    m_done = m_failed = false;
    m_unclean = 0;
    m_endMarkAt = -1;
    if (!fs().seek(m_fd, from)) m_failed = m_done = true;
}

void LineReader::setEncoding(LogEncoding encoding, bool perLine) {
    m_utf16 = encoding == LogEncoding::Utf16 ? -1 : 0;
    m_judge.setEncoding(encoding, perLine);
}

void LineReader::skipToCandidate(std::string_view prefix, bool pastColour) {
    if (m_done || prefix.empty()) return;
    if (!m_started) fill();
    // The first byte of a line that reads as beginning with prefix[0], in each form the line may
    // take. An ASCII character is the same byte in every encoding read here; a letter is looked
    // for in Windows-1251 and, where lines may be UTF-8 too, by the first byte of its UTF-8 form
    // (0xD0 or 0xD1, which in Windows-1251 only stand for "Р" and "С"). In a UTF-8 or KOI8-R file
    // lines are read one by one.
    const char first = prefix[0];
    char alt = first;
    if (static_cast<unsigned char>(first) >= 0x80) {
        if (m_judge.encoding() != LogEncoding::Cp1251) return;
        if (m_judge.perLine()) {
            // 0x98, which has no character, is read as U+FFFD.
            const char32_t cp = kCp1251High[static_cast<unsigned char>(first) - 0x80];
            char form[4];
            encodeUtf8(cp == 0 ? 0xFFFD : cp, form);
            alt = form[0];
        }
    }
    for (;;) {
        if (m_pos == m_len && !fill()) return;
        const char* buf = m_buf.data();
        // The line starting here, behind the lone CRs that reading drops.
        std::size_t p = m_pos;
        while (p < m_len && buf[p] == '\r')
            ++p;
        // Whether the line that colour sequences begin at `at` may begin with the prefix once they
        // are stripped: its first byte after them (CRs dropped, as reading drops them). One that
        // the buffer's end cuts may.
        auto colouredCandidate = [&](std::size_t at) {
            bool inSequence = false;
            for (std::size_t i = at; i < m_len; ++i) {
                const char c = buf[i];
                if (c == '\n') return false;
                if (c == '\r') continue;
                if (inSequence) {
                    if (c == 'm') inSequence = false;
                } else if (c == '\x1b') {
                    inSequence = true;
                } else {
                    return c == first || c == alt;
                }
            }
            return true;
        };
        if (p == m_len || buf[p] == first || buf[p] == alt || buf[p] == '\x1a' ||
            (pastColour && buf[p] == '\x1b' && colouredCandidate(p)))
            return;
        // Where the first line in [from, end) that is read as beginning with `byte` starts, or end.
        auto lineStartOf = [&](char byte, std::size_t from, std::size_t end) {
            while (from < end) {
                const void* f = std::memchr(buf + from, byte, end - from);
                if (!f) break;
                std::size_t h = static_cast<std::size_t>(static_cast<const char*>(f) - buf);
                std::size_t j = h;
                while (j > m_pos && buf[j - 1] == '\r')
                    --j;
                if (j > m_pos && buf[j - 1] == '\n') return j;
                from = h + 1;
            }
            return end;
        };
        std::size_t next = lineStartOf(first, p, m_len);
        if (alt != first) next = lineStartOf(alt, p, next);
        next = lineStartOf('\x1a', p, next);
        if (pastColour)
            for (std::size_t from = p; from < next;) {
                const std::size_t coloured = lineStartOf('\x1b', from, next);
                if (coloured >= next) break;
                if (colouredCandidate(coloured)) {
                    next = coloured;
                    break;
                }
                // On past the line's ESC, which stands behind the lone CRs that begin the line.
                from = coloured;
                while (buf[from] == '\r')
                    ++from;
                ++from;
            }
        if (next < m_len) {
            m_pos = next;
            return;
        }
        // No candidate in the buffer: pass every whole line in it and look at the rest after the
        // next fill. A line that runs past the buffer is left to next().
        const void* lastLf = ::memrchr(buf + m_pos, '\n', m_len - m_pos);
        if (!lastLf) return;
        m_pos = static_cast<std::size_t>(static_cast<const char*>(lastLf) - buf) + 1;
    }
}

bool LineReader::skipRecordsWithout(const PairNeedle& needle, std::string_view marker) {
    if (m_done || needle.bytes.empty() || marker.empty()) return false;
    if (!m_started) fill();
    // The needle is looked for as bytes: only in lines read as they stand.
    if (m_judge.convertsLines()) return false;
    if (m_pos == m_len && !fill()) return false;
    const std::uint64_t bufferStart = m_offset - m_len;
    if (bufferStart + m_pos < m_unclean) return false;
    const char* buf = m_buf.data();
    // One pass finds the needle or a byte that reads otherwise than it stands (a CR that reading
    // drops, a line beginning with 0x1A that ends the file), whichever comes first.
    const ScanEvent event = findNeedleOrUnclean(buf, m_len, m_pos, true, needle);
    // Just past the LF of the last marker line that ends before `limit`, or 0: walks back line by
    // line from the line that holds `limit`.
    auto lastMarkerBefore = [&](std::size_t limit) -> std::size_t {
        const void* lf = limit > m_pos ? ::memrchr(buf + m_pos, '\n', limit - m_pos) : nullptr;
        while (lf) {
            const std::size_t lineEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - buf);
            const void* before = lineEnd > m_pos ? ::memrchr(buf + m_pos, '\n', lineEnd - m_pos) : nullptr;
            const std::size_t lineStart =
                before ? static_cast<std::size_t>(static_cast<const char*>(before) - buf) + 1 : m_pos;
            std::size_t len = lineEnd - lineStart;
            if (len > 0 && buf[lineStart + len - 1] == '\r') --len;
            if (std::string_view(buf + lineStart, len) == marker) return lineEnd + 1;
            lf = before;
        }
        return 0;
    };
    const std::size_t end = lastMarkerBefore(event.kind == ScanEvent::None ? m_len : event.at);
    // Records before the byte that reads otherwise are still passed; that byte's record is read
    // line by line, and no skip starts before the byte again.
    if (event.kind == ScanEvent::Unclean) m_unclean = bufferStart + event.at + 1;
    if (end == 0) return false;
    m_pos = end;
    return true;
}

void LineReader::appendSegment(const char* p, std::size_t n) {
    std::size_t i = 0;
    for (const std::size_t rawMax = m_judge.rawMax(); i < n && m_line.size() < rawMax; ++i)
        if (p[i] != '\r') m_line += p[i];
    if (i < n) m_lineCut = true;
}

bool LineReader::next(std::string_view& out) {
    if (m_done) return false;
    m_lineStart = consumed();
    m_line.clear();
    m_lineCut = false;
    bool started = false;
    for (;;) {
        if (m_pos == m_len && !fill()) {
            if (!started) {
                m_done = true;
                return false;
            }
            break; // the last line of the file, without a line end
        }
        const char* start = m_buf.data() + m_pos;
        const std::size_t avail = m_len - m_pos;
        if (!started) {
            // The common case: the whole line lies in the buffer and holds no CR but the one of
            // its CR LF.
            const std::size_t len = findBreak(start, avail);
            const std::size_t end = len < avail && start[len] == '\r' ? len + 1 : len;
            if (end < avail && start[end] == '\n') {
                m_pos += end + 1;
                const std::size_t rawMax = m_judge.rawMax();
                m_lineCut = len > rawMax;
                out = std::string_view(start, m_lineCut ? rawMax : len);
                return finishLine(out);
            }
        }
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
        const std::size_t seg = lf ? static_cast<std::size_t>(lf - start) : avail;
        started = true;
        appendSegment(start, seg);
        m_pos += seg;
        if (lf) {
            ++m_pos;
            break;
        }
    }
    out = m_line;
    return finishLine(out);
}

void LineReader::convertLine(std::string_view& line) {
    const LogEncoding from = m_judge.lineEncoding(line, m_lineCut);
    if (from == LogEncoding::Cp1251) {
        if (line.size() > kLineMax) m_lineCut = true;
        line = line.substr(0, kLineMax);
        return;
    }
    toCp1251(from, line, m_converted);
    if (m_converted.size() > kLineMax) {
        m_converted.resize(kLineMax);
        m_lineCut = true;
    }
    line = m_converted;
}

bool LineReader::finishLine(std::string_view& line) {
    if (m_judge.convertsLines()) convertLine(line);
    if (!line.empty() && line[0] == '\x1a') {
        m_done = true;
        m_endMarkAt = static_cast<std::int64_t>(m_lineStart);
        // An end-of-file mark with text after it hides that text from every reader: a rewrite
        // would drop it for good, so the file counts as not read whole.
        if (line.size() > 1 || consumed() < m_size) m_failed = true;
        return false;
    }
    return true;
}

bool LineReader::next(std::string& line) {
    std::string_view v;
    if (!next(v)) return false;
    line.assign(v.data(), v.size());
    return true;
}

LineWriter::LineWriter(const std::string& path, Mode mode, const FileEncoding& encoding)
    : m_encoding(encoding) {
    m_fd = fs().open(path, mode == Mode::Create ? FileSystem::Open::Create : FileSystem::Open::Append);
    m_ok = m_fd >= 0;
    m_create = mode == Mode::Create;
    if (m_ok) m_buf = std::make_unique_for_overwrite<char[]>(kWriteBuffer);
    if (m_ok && mode == Mode::Create && encoding.utf8 && encoding.bom) {
        std::memcpy(m_buf.get(), "\xEF\xBB\xBF", 3);
        m_used = 3;
    }
}

LineWriter::~LineWriter() {
    if (m_fd >= 0) fs().close(m_fd);
}

void LineWriter::flushBuffer() {
    if (m_ok && m_used > 0) write(m_buf.get(), m_used);
    m_used = 0;
}

void LineWriter::write(const char* data, std::size_t n) {
    m_ok = fs().write(m_fd, data, n);
    m_written += n;
    // The disk writes what is written while the rest is made: finish()'s flush then waits for
    // the last few megabytes, not for the whole file.
    if (m_ok && m_create && m_written - m_handedToDisk >= kWritebackStep) {
        fs().startWriteback(m_fd, m_handedToDisk, m_written - m_handedToDisk);
        m_handedToDisk = m_written;
    }
}

void LineWriter::line(std::string_view text) {
    if (!m_ok) return;
    if (m_encoding.utf8) {
        encodeLine(m_encoding, text, m_encoded);
        text = m_encoded;
    }
    if (m_used + text.size() + 2 > kWriteBuffer) {
        flushBuffer();
        if (!m_ok) return;
        if (text.size() + 2 > kWriteBuffer) {
            // Longer than the buffer (lines read are never that long): written on its own.
            m_ok = fs().write(m_fd, text.data(), text.size()) && fs().write(m_fd, "\r\n", 2);
            m_written += text.size() + 2;
            return;
        }
    }
    char* at = m_buf.get() + m_used;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\r';
    at[text.size() + 1] = '\n';
    m_used += text.size() + 2;
}

void LineWriter::bytes(std::string_view raw) {
    // A run as long as the buffer is written from where it stands, not copied on.
    if (raw.size() >= kWriteBuffer) {
        flushBuffer();
        if (m_ok) write(raw.data(), raw.size());
        return;
    }
    while (m_ok && !raw.empty()) {
        if (m_used == kWriteBuffer) flushBuffer();
        const std::size_t take = std::min(raw.size(), kWriteBuffer - m_used);
        std::memcpy(m_buf.get() + m_used, raw.data(), take);
        m_used += take;
        raw.remove_prefix(take);
    }
}

bool LineWriter::finish() {
    if (m_fd < 0) return false;
    flushBuffer();
    if (m_ok) m_ok = fs().sync(m_fd);
    bool closed = fs().close(m_fd);
    m_fd = -1;
    m_ok = m_ok && closed;
    return m_ok;
}

namespace {

// Appends what a descriptor gives up to its end; false when a read failed.
bool readToEnd(int fd, std::string& bytes) {
    char buf[65536];
    long r;
    while ((r = fs().read(fd, buf, sizeof buf)) > 0)
        bytes.append(buf, static_cast<std::size_t>(r));
    return r == 0;
}

} // namespace

bool CopyBytes(const std::string& from, std::uint64_t length, int out) {
    const int in = fs().open(from, FileSystem::Open::Read);
    if (in < 0) return false;
    constexpr std::size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(kChunk);
    bool ok = true;
    while (ok && length > 0) {
        const long n =
            fs().read(in, buf.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length)));
        if (n <= 0) {
            // The end of the file ends a copy of all of it; before the length asked, it is a failure.
            ok = n == 0 && length == std::numeric_limits<std::uint64_t>::max();
            break;
        }
        ok = fs().write(out, buf.get(), static_cast<std::size_t>(n));
        if (length != std::numeric_limits<std::uint64_t>::max()) length -= static_cast<std::uint64_t>(n);
    }
    fs().close(in);
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = fs().open(path, FileSystem::Open::Read);
    if (fd < 0) return false;
    const bool whole = readToEnd(fd, bytes);
    fs().close(fd);
    return whole;
}

bool ReadStandardInput(std::string& bytes) {
    bytes.clear();
    return readToEnd(0, bytes);
}

std::string scratchBeside(const std::string& target, std::string_view name) {
    std::string dir = dirOf(fs().resolveLink(target));
    if (dir.back() != '/') dir += '/';
    return dir + std::string(name);
}

bool ReplaceFile(const std::string& target, const std::string& scratch, ChangeKeeper* keeper) {
    // A link stays a link: its target is what gets the new contents. Renamed over the link itself,
    // the scratch file would become a plain copy in the folder, and the real file would stay old.
    const std::string real = fs().resolveLink(target);
    // A base made read-only, or private (0600), or owned by the player while the program runs as
    // root, keeps that protection through the rewrite.
    if (!fs().copyOwnerAndMode(scratch, real) || (keeper && !keeper->keepWhole(real, scratch))) {
        fs().remove(scratch);
        return false;
    }
    const bool replaced = fs().rename(scratch, real);
    // The kept state stays only when the rename took place.
    if (keeper) keeper->settle();
    if (!replaced) {
        fs().remove(scratch);
        return false;
    }
    // The rename is done; flushing the directory makes it last through a power loss. Its failure
    // leaves the new contents in place, which is what the caller asked for.
    fs().syncDir(dirOf(real));
    return true;
}

bool SameBytes(const std::string& a, const std::string& b) {
    const int fa = fs().open(a, FileSystem::Open::Read);
    const int fb = fa >= 0 ? fs().open(b, FileSystem::Open::Read) : -1;
    bool same = fa >= 0 && fb >= 0 && fs().size(fa) == fs().size(fb);
    if (same) {
        constexpr std::size_t kChunk = 1 << 18;
        std::unique_ptr<char[]> x = std::make_unique_for_overwrite<char[]>(kChunk);
        std::unique_ptr<char[]> y = std::make_unique_for_overwrite<char[]>(kChunk);
        for (;;) {
            const long rx = fs().read(fa, x.get(), kChunk);
            long ry = 0;
            // A read may return less than asked: fill the second buffer to the first one's length.
            while (rx > 0 && ry < rx) {
                const long r = fs().read(fb, y.get() + ry, static_cast<std::size_t>(rx - ry));
                if (r <= 0) break;
                ry += r;
            }
            if (rx < 0 || ry != rx || std::memcmp(x.get(), y.get(), static_cast<std::size_t>(rx)) != 0) {
                same = false;
                break;
            }
            if (rx == 0) break;
        }
    }
    fs().close(fa);
    fs().close(fb);
    return same;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    OutputFile out(path);
    out.write(bytes);
    return out.finish();
}

bool CreateEmptyFile(const std::string& path, std::string& cause) {
    int fd = fs().open(path, FileSystem::Open::Create);
    if (fd < 0) {
        cause = fs().lastError();
        return false;
    }
    bool ok = fs().sync(fd);
    ok = fs().close(fd) && ok;
    // A file that may not have reached the disk is no base; it would only take the name, and the
    // next try would be refused as an existing file.
    if (!ok) {
        cause = fs().lastError();
        fs().remove(path);
        return false;
    }
    fs().syncDir(dirOf(path));
    return true;
}

bool FinishAndReplace(LineWriter& scratchWriter, const std::string& scratch, const std::string& target,
                      Unchanged unchanged, ChangeKeeper* keeper) {
    if (!scratchWriter.finish()) {
        fs().remove(scratch);
        return false;
    }
    // A rewrite that would not change a byte leaves the file alone: its time stamp, its blocks,
    // and a file that other programs hold open.
    if (unchanged == Unchanged::Keep && SameBytes(scratch, target)) {
        fs().remove(scratch);
        return true;
    }
    return ReplaceFile(target, scratch, keeper);
}

} // namespace zd
