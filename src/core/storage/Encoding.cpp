// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/Encoding.h"

#include "core/scan/LargeBuffer.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"
#include "core/text/Utf8.h"

#include <array>
#include <memory>

namespace zd {

namespace {

// How often each of the 33 Russian lower-case letters а..я occurs in Russian text, per mille,
// with ё folded into е. Upper-case letters count the same.
constexpr std::array<int, 32> kLetterFrequency = {80, 16, 45, 17,  30, 85, 9,  16, 74, 12, 35,
                                                  44, 32, 67, 110, 28, 47, 55, 63, 26, 3,  10,
                                                  5,  14, 7,  4,   1,  19, 17, 3,  6,  20};

// The Windows-1251 byte of each KOI8-R byte from 0x80 on (RFC 1489), and '?' where Windows-1251
// has no such character (the box drawing, the shades, the math signs). Written out rather than
// asked of the C library's iconv: a program linked statically cannot load iconv's tables.
constexpr std::array<unsigned char, 128> kKoi8High = {
    '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',
    '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  0xA0, '?',  0xB0, '?',  0xB7, '?',
    '?',  '?',  '?',  0xB8, '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',
    '?',  '?',  '?',  0xA8, '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',  0xA9,
    0xFE, 0xE0, 0xE1, 0xF6, 0xE4, 0xE5, 0xF4, 0xE3, 0xF5, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
    0xEF, 0xFF, 0xF0, 0xF1, 0xF2, 0xF3, 0xE6, 0xE2, 0xFC, 0xFB, 0xE7, 0xF8, 0xFD, 0xF9, 0xF7, 0xFA,
    0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
    0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, 0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7, 0xDA};

struct Koi8Tables {
    std::array<char, 256> toCp1251{};
    Koi8Tables() {
        for (int b = 0; b < 256; ++b)
            toCp1251[b] = static_cast<char>(b < 0x80 ? b : kKoi8High[b - 0x80]);
    }
};

const Koi8Tables& koi8() {
    static const Koi8Tables tables;
    return tables;
}

// How Russian a Windows-1251 byte looks: the frequency of its letter, and far less for a capital,
// since running text is mostly small letters. The other reading of the same bytes turns most small
// letters into capitals.
int plausibility(unsigned char b) {
    if (b >= 0xE0) return kLetterFrequency[b - 0xE0] * 8;
    if (b >= 0xC0) return kLetterFrequency[b - 0xC0];
    if (b == 0xB8) return kLetterFrequency[5] * 8; // ё
    if (b == 0xA8) return kLetterFrequency[5];     // Ё
    return 0;
}

} // namespace

bool encodingFromName(std::string_view name, LogEncoding& encoding) {
    if (name == "auto")
        encoding = LogEncoding::Auto;
    else if (name == "cp1251" || name == "windows-1251")
        encoding = LogEncoding::Cp1251;
    else if (name == "utf-8" || name == "utf8")
        encoding = LogEncoding::Utf8;
    else if (name == "koi8-r" || name == "koi8r")
        encoding = LogEncoding::Koi8r;
    else if (name == "utf-16" || name == "utf16")
        encoding = LogEncoding::Utf16;
    else
        return false;
    return true;
}

Utf8Scan scanUtf8(std::string_view s, bool cutTailAllowed) {
    Utf8Scan scan;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        scan.ascii = false;
        // The shortest forms of characters only, as the standard has them.
        const Utf8Char c = decodeUtf8(s.substr(i));
        if (c.status != Utf8Char::Status::Ok) {
            scan.valid = c.status == Utf8Char::Status::Cut && cutTailAllowed;
            return scan;
        }
        if (c.cp >= 0x0400 && c.cp <= 0x04FF) scan.cyrillic = true;
        i += c.length;
    }
    return scan;
}

namespace {

// A UTF-16 byte-order mark followed by text that UTF-16 makes of Russian or Latin letters: most
// code units then have the high byte 0x00 (Latin, digits, line ends) or 0x04 (Cyrillic). A
// Windows-1251 log that happens to begin with "яю" has no such pattern.
bool isUtf16(std::string_view s) {
    if (s.size() < 2) return false;
    const bool le = s.substr(0, 2) == "\xFF\xFE";
    if (!le && s.substr(0, 2) != "\xFE\xFF") return false;
    std::size_t units = 0, plausible = 0;
    for (std::size_t i = 2; i + 1 < s.size() && units < 4096; i += 2, ++units) {
        auto high = static_cast<unsigned char>(s[le ? i + 1 : i]);
        if (high == 0x00 || high == 0x04) ++plausible;
    }
    return units == 0 || plausible * 4 >= units * 3;
}

} // namespace

LogEncoding detectEncodingOf(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") return LogEncoding::Utf8;
    if (isUtf16(s)) return LogEncoding::Utf16;
    // UTF-8: every sequence well formed (one cut by the end of the sample aside), Cyrillic present.
    const Utf8Scan utf8 = scanUtf8(s, true);
    if (utf8.valid && utf8.cyrillic) return LogEncoding::Utf8;

    // Windows-1251 or KOI8-R: which reading gives the more Russian-looking letters.
    long cpScore = 0, koiScore = 0;
    const auto& table = koi8().toCp1251;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) continue;
        cpScore += plausibility(b);
        koiScore += plausibility(static_cast<unsigned char>(table[b]));
    }
    return koiScore > 2 * cpScore ? LogEncoding::Koi8r : LogEncoding::Cp1251;
}

LogEncoding DetectEncoding(const std::string& path) {
    int fd = fs().open(path, FileSystem::Open::Read);
    if (fd < 0) return LogEncoding::Cp1251;
    // The first megabyte, in a buffer of whole huge pages (one page fault where the system has them).
    constexpr std::size_t kSample = kEncodingSample;
    LargeBuffer sample(2 * kSample);
    std::size_t got = 0;
    long r;
    while (got < kSample && (r = fs().read(fd, sample.data() + got, kSample - got)) > 0)
        got += static_cast<std::size_t>(r);
    fs().close(fd);
    return detectEncodingOf(std::string_view(sample.data(), got));
}

void toCp1251(LogEncoding from, std::string_view line, std::string& out) {
    switch (from) {
    case LogEncoding::Utf8:
        utf8ToCp1251(line, out, '?');
        return;
    case LogEncoding::Koi8r: {
        const auto& table = koi8().toCp1251;
        out.resize(line.size());
        for (std::size_t i = 0; i < line.size(); ++i)
            out[i] = table[static_cast<unsigned char>(line[i])];
        return;
    }
    default:
        out.assign(line);
        return;
    }
}

FileEncoding detectFileEncoding(std::string_view start) {
    FileEncoding e;
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        e.utf8 = e.bom = true;
        return e;
    }
    // Judged by its lines, not by its first bad byte: a UTF-8 base that an old editor left one
    // stray byte in (0xFF) is still UTF-8, and is read line by line, that line as Windows-1251.
    // A line of Windows-1251 letters is almost never valid UTF-8, so the lines vote: valid UTF-8
    // with Cyrillic against text that is no UTF-8. A tie leaves the file as its bytes stand.
    start = start.substr(0, kFileEncodingSample);
    std::size_t utf8Lines = 0, otherLines = 0;
    for (std::size_t at = 0; at < start.size();) {
        std::size_t end = start.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last) end = start.size();
        // The last line of the sample may be cut in the middle of a letter.
        const Utf8Scan scan = scanUtf8(start.substr(at, end - at), last);
        if (!scan.valid)
            ++otherLines;
        else if (scan.cyrillic)
            ++utf8Lines;
        at = end + 1;
    }
    e.utf8 = utf8Lines > otherLines;
    return e;
}

void encodeLine(const FileEncoding& encoding, std::string_view cp1251, std::string& out) {
    if (encoding.utf8)
        out = cp1251ToUtf8(cp1251);
    else
        out.assign(cp1251);
}

void EncodingJudge::setEncoding(LogEncoding encoding, bool perLine) {
    m_judgeStart = false;
    m_encoding = encoding == LogEncoding::Auto    ? LogEncoding::Cp1251
                 : encoding == LogEncoding::Utf16 ? LogEncoding::Utf8
                                                  : encoding;
    m_perLine = perLine;
    m_rawMax = m_encoding == LogEncoding::Utf8 || perLine ? 4 * kLineMax : kLineMax;
}

std::size_t EncodingJudge::judgeStart(std::string_view start) {
    if (m_judgeStart) {
        m_stored = detectFileEncoding(start);
        if (m_stored.utf8) {
            // A UTF-8 file may hold Windows-1251 lines that an older program appended to it.
            m_encoding = LogEncoding::Utf8;
            m_perLine = true;
            m_rawMax = 4 * kLineMax;
        }
    }
    return (m_encoding == LogEncoding::Utf8 || m_perLine) && start.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

LogEncoding EncodingJudge::lineEncoding(std::string_view line, bool cut) {
    if (!m_perLine) return m_encoding;
    // A line cut at its length limit may end inside a character: that does not make it invalid,
    // and the character lies beyond the 255 kept anyway.
    const Utf8Scan scan = scanUtf8(line, cut);
    // A line of ASCII reads the same in every encoding read here.
    if (scan.ascii) return m_encoding;
    LogEncoding from = m_encoding;
    if (m_encoding == LogEncoding::Utf8)
        from = scan.valid ? LogEncoding::Utf8 : LogEncoding::Cp1251;
    else if (scan.valid && scan.cyrillic)
        from = LogEncoding::Utf8;
    (from == LogEncoding::Utf8 ? m_sawUtf8 : m_sawOther) = true;
    return from;
}

} // namespace zd
