// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/ByteScan.h"

#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define ZD_SCAN_X86 1
#include <immintrin.h>
#endif

namespace zd {

namespace {

// Parts per 10,000 of the bytes of identifications and game output: small Cyrillic letters by
// their frequency in Russian text, "Я" (0xDF) as the game writes every "я", line ends and
// blanks, digits, the Latin of the items' English names, the bytes of the marker line.
constexpr std::array<std::uint16_t, 256> kFrequency = [] {
    std::array<std::uint16_t, 256> f{};
    for (auto& v : f)
        v = 1;
    f[' '] = 1400;
    f['\r'] = 280;
    f['\n'] = 280;
    for (int c = '0'; c <= '9'; ++c)
        f[static_cast<std::size_t>(c)] = 45;
    f['1'] = 90;
    f['2'] = 70;
    f['0'] = 60;
    for (int c = 'a'; c <= 'z'; ++c)
        f[static_cast<std::size_t>(c)] = 25;
    for (const char c : std::string_view("eaorsnitl"))
        f[static_cast<unsigned char>(c)] = 55;
    for (const char c : std::string_view("qjzxkvwy"))
        f[static_cast<unsigned char>(c)] = 8;
    for (int c = 'A'; c <= 'Z'; ++c)
        f[static_cast<std::size_t>(c)] = 4;
    for (const char c : std::string_view("VORN")) // the marker line
        f[static_cast<unsigned char>(c)] = 35;
    f['<'] = 70;
    f['>'] = 70;
    f['-'] = 80;
    f['.'] = 140;
    f[','] = 90;
    f[':'] = 70;
    f['\''] = 45;
    f['*'] = 10;
    f['_'] = 10;
    f['!'] = 6;
    f['('] = 6;
    f[')'] = 6;
    f['%'] = 3;
    // Small Cyrillic letters, а (0xE0) to я (0xFF).
    constexpr std::uint16_t small[32] = {
        470, // а
        95,  // б
        260, // в
        95,  // г
        175, // д
        500, // е
        55,  // ж
        95,  // з
        420, // и
        75,  // й
        210, // к
        260, // л
        190, // м
        400, // н
        650, // о
        170, // п
        280, // р
        330, // с
        380, // т
        160, // у
        15,  // ф
        55,  // х
        30,  // ц
        85,  // ч
        40,  // ш
        20,  // щ
        3,   // ъ
        115, // ы
        105, // ь
        18,  // э
        38,  // ю
        5,   // я: the game writes "Я"
    };
    for (std::size_t i = 0; i < 32; ++i)
        f[0xE0 + i] = small[i];
    // Capitals, 0xC0 to 0xDF: the first letters of lines, and "Я" for every "я".
    for (std::size_t i = 0xC0; i < 0xE0; ++i)
        f[i] = 12;
    f[0xDF] = 110; // Я
    f[0xC8] = 40;  // И (ИзменЯет)
    f[0xCF] = 30;  // П (Предмет, Прочность)
    f[0xC2] = 30;  // В
    f[0xC4] = 20;  // Д
    f[0xD5] = 15;  // Х
    f[0xCE] = 15;  // О
    f[0xD2] = 15;  // Т
    f[0xD1] = 15;  // С
    f[0xA8] = 2;   // Ё
    f[0xB8] = 2;   // ё
    return f;
}();

std::atomic<int> g_forced{-1};

ScanPath fastestPath() {
#if defined(ZD_SCAN_X86)
    static const ScanPath best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return ScanPath::Avx2;
        if (__builtin_cpu_supports("sse2")) return ScanPath::Sse2;
        return ScanPath::Portable;
    }();
    return best;
#else
    return ScanPath::Portable;
#endif
}

// Whether an event stands at k (k in [from, n)); the reference of every path.
inline ScanEvent::Kind eventAt(const char* buf, std::size_t n, std::size_t from, bool lineStart,
                               const PairNeedle& nd, std::size_t k) {
    const char c = buf[k];
    if (c == '\r' && k + 1 < n && buf[k + 1] != '\n') return ScanEvent::Unclean;
    if (c == '\x1a' && (k == from ? lineStart : buf[k - 1] == '\n')) return ScanEvent::Unclean;
    const std::size_t len = nd.bytes.size();
    if (k + len <= n && c == nd.bytes[0] && std::memcmp(buf + k, nd.bytes.data(), len) == 0)
        return ScanEvent::Needle;
    return ScanEvent::None;
}

ScanEvent scanScalar(const char* buf, std::size_t n, std::size_t from, std::size_t to, bool lineStart,
                     const PairNeedle& nd) {
    for (std::size_t k = from; k < to; ++k)
        if (const auto kind = eventAt(buf, n, from, lineStart, nd, k); kind != ScanEvent::None)
            return {kind, k};
    return {ScanEvent::None, n};
}

// Checks the positions of one block whose masks said that something may stand there.
inline ScanEvent checkBits(const char* buf, std::size_t n, std::size_t from, bool lineStart,
                           const PairNeedle& nd, std::size_t x, std::uint32_t bits) {
    while (bits != 0) {
        const std::size_t k = x + static_cast<std::size_t>(__builtin_ctz(bits));
        bits &= bits - 1;
        if (const auto kind = eventAt(buf, n, from, lineStart, nd, k); kind != ScanEvent::None)
            return {kind, k};
    }
    return {ScanEvent::None, n};
}

#if defined(ZD_SCAN_X86)

__attribute__((target("sse2"))) ScanEvent scanSse2(const char* buf, std::size_t n, std::size_t from,
                                                   bool lineStart, const PairNeedle& nd) {
    const std::size_t i = nd.first, j = nd.second;
    const std::size_t reach = std::max<std::size_t>(j, 1);
    const __m128i b1 = _mm_set1_epi8(nd.bytes[i]), b2 = _mm_set1_epi8(nd.bytes[j]);
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), eof = _mm_set1_epi8('\x1a');
    std::size_t x = from;
    for (; x + 16 + reach <= n; x += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + x));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + x + 1));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + x + i));
        const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + x + j));
        const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(p1, b1), _mm_cmpeq_epi8(p2, b2));
        const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(c, cr));
        const __m128i any = _mm_or_si128(_mm_or_si128(pair, loneCr), _mm_cmpeq_epi8(c, eof));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(any));
        if (bits != 0)
            if (const ScanEvent e = checkBits(buf, n, from, lineStart, nd, x, bits);
                e.kind != ScanEvent::None)
                return e;
    }
    for (std::size_t k = x; k < n; ++k)
        if (const auto kind = eventAt(buf, n, from, lineStart, nd, k); kind != ScanEvent::None)
            return ScanEvent{kind, k};
    return ScanEvent{ScanEvent::None, n};
}

__attribute__((target("avx2"))) ScanEvent scanAvx2(const char* buf, std::size_t n, std::size_t from,
                                                   bool lineStart, const PairNeedle& nd) {
    const std::size_t i = nd.first, j = nd.second;
    const std::size_t reach = std::max<std::size_t>(j, 1);
    const __m256i b1 = _mm256_set1_epi8(nd.bytes[i]), b2 = _mm256_set1_epi8(nd.bytes[j]);
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), eof = _mm256_set1_epi8('\x1a');
    std::size_t x = from;
    for (; x + 32 + reach <= n; x += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + x));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + x + 1));
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + x + i));
        const __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + x + j));
        const __m256i pair = _mm256_and_si256(_mm256_cmpeq_epi8(p1, b1), _mm256_cmpeq_epi8(p2, b2));
        const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(c, cr));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(pair, loneCr), _mm256_cmpeq_epi8(c, eof));
        const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
        if (bits != 0)
            if (const ScanEvent e = checkBits(buf, n, from, lineStart, nd, x, bits);
                e.kind != ScanEvent::None)
                return e;
    }
    for (std::size_t k = x; k < n; ++k)
        if (const auto kind = eventAt(buf, n, from, lineStart, nd, k); kind != ScanEvent::None)
            return ScanEvent{kind, k};
    return ScanEvent{ScanEvent::None, n};
}

#endif

} // namespace

bool scanPathAvailable(ScanPath path) {
    switch (path) {
    case ScanPath::Portable:
        return true;
    case ScanPath::Sse2:
        return fastestPath() != ScanPath::Portable;
    case ScanPath::Avx2:
        return fastestPath() == ScanPath::Avx2;
    }
    return false;
}

ScanPath activeScanPath() {
    const int forced = g_forced.load(std::memory_order_relaxed);
    return forced >= 0 ? static_cast<ScanPath>(forced) : fastestPath();
}

void forceScanPath(std::optional<ScanPath> path) {
    g_forced.store(path && scanPathAvailable(*path) ? static_cast<int>(*path) : -1,
                   std::memory_order_relaxed);
}

std::uint16_t byteFrequency(unsigned char byte) {
    return kFrequency[byte];
}

PairNeedle::PairNeedle(std::string_view needle) : bytes(needle) {
    const std::size_t len = needle.size();
    if (len == 0) return;
    auto freq = [&](std::size_t k) {
        return static_cast<std::uint32_t>(byteFrequency(static_cast<unsigned char>(needle[k])));
    };
    if (len == 1) {
        score = freq(0) * 10000;
        return;
    }
    // The pair whose bytes are rarest together; two different bytes are told apart better than
    // one byte twice. Needles are lines (255 bytes at most): all pairs are tried.
    std::uint32_t best = UINT32_MAX;
    for (std::size_t a = 0; a < len; ++a)
        for (std::size_t b = a + 1; b < len; ++b) {
            std::uint32_t s = freq(a) * freq(b);
            if (needle[a] == needle[b]) s = freq(a) * 10000;
            if (s < best) {
                best = s;
                first = a;
                second = b;
            }
        }
    score = best;
}

ScanEvent findNeedleOrUnclean(const char* buf, std::size_t n, std::size_t from, bool lineStart,
                              const PairNeedle& needle, ScanPath path) {
    if (from >= n) return {ScanEvent::None, n};
#if defined(ZD_SCAN_X86)
    if (path == ScanPath::Avx2 && scanPathAvailable(ScanPath::Avx2))
        return scanAvx2(buf, n, from, lineStart, needle);
    if (path == ScanPath::Sse2 && scanPathAvailable(ScanPath::Sse2))
        return scanSse2(buf, n, from, lineStart, needle);
#else
    (void)path;
#endif
    return scanScalar(buf, n, from, n, lineStart, needle);
}

void WrittenLinesCheck::feedPortable(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n && m_ok; ++i) {
        const char c = p[i];
        const std::uint64_t at = m_pos + i;
        if (m_afterCr) {
            // The CR ended a line: the line ran from its start to the CR.
            m_ok = c == '\n' && at - 1 - m_lineStart <= kLineMax;
            m_afterCr = false;
            m_afterLf = true;
            m_lineStart = at + 1;
        } else if (c == '\r') {
            m_afterCr = true;
            m_afterLf = false;
        } else {
            m_ok = c != '\n' && !(c == '\x1a' && m_afterLf);
            m_afterLf = false;
        }
    }
    m_pos += n;
}

void WrittenLinesCheck::feed(const char* p, std::size_t n, ScanPath path) {
    std::size_t i = 0;
#if defined(ZD_SCAN_X86)
    if (path != ScanPath::Portable && scanPathAvailable(ScanPath::Sse2)) {
        const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r'), ends = _mm_set1_epi8('\x1a');
        // Bit k of a mask: byte k of the 64-byte block is that byte.
        auto masks = [&](const char* at, std::uint64_t& lf, std::uint64_t& cr, std::uint64_t& end) {
            lf = cr = end = 0;
            for (int q = 0; q < 4; ++q) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * q));
                const int shift = 16 * q;
                lf |= static_cast<std::uint64_t>(
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs))))
                      << shift;
                cr |= static_cast<std::uint64_t>(
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs))))
                      << shift;
                end |= static_cast<std::uint64_t>(
                           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ends))))
                       << shift;
            }
        };
        for (; i + 64 <= n && m_ok; i += 64) {
            std::uint64_t lf, cr, end;
            masks(p + i, lf, cr, end);
            const std::uint64_t base = m_pos + i;
            if ((lf | cr | end) == 0 && !m_afterCr) {
                m_afterLf = false;
                continue;
            }
            // Bit k: byte k follows a CR, an LF. Every LF follows a CR and every CR is followed
            // by an LF (the block's last CR by the next block's first byte); no 0x1A begins a line.
            const std::uint64_t afterCr = (cr << 1) | (m_afterCr ? 1u : 0u);
            const std::uint64_t afterLf = (lf << 1) | (m_afterLf ? 1u : 0u);
            if (lf != afterCr || (end & afterLf) != 0) {
                m_ok = false;
                break;
            }
            if (lf != 0) {
                // Only the line that began before the block can be too long: the others lie in it.
                const std::uint64_t first = base + static_cast<unsigned>(__builtin_ctzll(lf));
                if (first - 1 - m_lineStart > kLineMax) {
                    m_ok = false;
                    break;
                }
                m_lineStart = base + 63 - static_cast<unsigned>(__builtin_clzll(lf)) + 1;
            }
            m_afterCr = (cr >> 63) & 1u;
            m_afterLf = (lf >> 63) & 1u;
        }
        m_pos += i;
    }
#else
    (void)path;
#endif
    if (m_ok) feedPortable(p + i, n - i);
}

} // namespace zd
