// SPDX-License-Identifier: GPL-3.0-or-later
// The byte scan of the bulk skip: where in a buffer a needle may stand, or a byte that reading
// would not take as it stands, looked for in one pass the way grep looks for a word. The needle
// is found by the pair of its bytes that are rarest in the game's text (Windows-1251): the bytes
// where both stand are compared with the whole needle. The pass runs 32 bytes at a time (AVX2)
// or 16 (SSE2), as the processor allows, or byte by byte (the portable path, the reference).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zd {

enum class ScanPath : std::uint8_t { Portable, Sse2, Avx2 };

// Whether the processor runs the path.
bool scanPathAvailable(ScanPath path);
// The path the scans take: the fastest available, unless a test chose one.
ScanPath activeScanPath();
// For tests: every scan takes `path` (an available one) from now on; nothing goes back to the
// fastest. Not to be called while a scan runs.
void forceScanPath(std::optional<ScanPath> path);

// How often a byte stands in the game's text, in parts per 10,000 (Windows-1251).
std::uint16_t byteFrequency(unsigned char byte);

// A needle with the positions of its rarest pair of bytes (first < second; equal for a needle of
// one byte).
struct PairNeedle {
    explicit PairNeedle(std::string_view needle);
    std::string_view bytes;
    std::size_t first = 0, second = 0;
    // The frequency score of the pair, lower is rarer: picks the rarest of several needles.
    std::uint32_t score = 0;
};

struct ScanEvent {
    enum Kind : std::uint8_t { None, Needle, Unclean };
    Kind kind = None;
    std::size_t at = 0; // where the needle begins, or the unclean byte; n for None
};

// The first event in [from, n) of `buf`: a place where the whole needle stands (within n), or a
// byte that reading would not take as it stands: a CR whose next byte (within n) is no LF, or a
// 0x1A that begins a line (after an LF, or at `from` when `lineStart`). A CR at n - 1 is not
// reported: its next byte is not known. The needle must not be empty.
ScanEvent findNeedleOrUnclean(const char* buf, std::size_t n, std::size_t from, bool lineStart,
                              const PairNeedle& needle, ScanPath path);
inline ScanEvent findNeedleOrUnclean(const char* buf, std::size_t n, std::size_t from, bool lineStart,
                                     const PairNeedle& needle) {
    return findNeedleOrUnclean(buf, n, from, lineStart, needle, activeScanPath());
}

// Follows a file's bytes, block after block, and tells whether every line stands in it as the line
// writer writes it: each line ends with CR LF (the last one too), holds no other CR or LF, is at
// most kLineMax bytes long, and none begins with the end mark 0x1A. The lines of such a file
// (Windows-1251, no byte-order mark), read and written again, come out as the same bytes: a
// rewrite may copy them as they stand.
class WrittenLinesCheck {
public:
    void feed(const char* p, std::size_t n) { feed(p, n, activeScanPath()); }
    void feed(const char* p, std::size_t n, ScanPath path);
    // At the end of the file: whether all of it holds written lines (an empty file does).
    bool finish() const { return m_ok && !m_afterCr && m_pos == m_lineStart; }
    // Whether the bytes fed so far hold no line that could not be written as it stands.
    bool ok() const { return m_ok; }

private:
    void feedPortable(const char* p, std::size_t n);
    std::uint64_t m_pos = 0, m_lineStart = 0;
    bool m_afterCr = false, m_afterLf = true, m_ok = true;
};

} // namespace zd
