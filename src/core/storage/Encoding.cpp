#include "Encoding.h"

#include "Cp1251.h"
#include "FileSystem.h"
#include "LargeBuffer.h"
#include "Utf8.h"

#include <array>
#include <iconv.h>
#include <memory>

namespace zd {

namespace {

// How often each of the 33 Russian lower-case letters а..я occurs in Russian text, per mille,
// with ё folded into е. Upper-case letters count the same.
constexpr std::array<int, 32> kLetterFrequency = {80, 16, 45, 17,  30, 85, 9,  16, 74, 12, 35,
                                                  44, 32, 67, 110, 28, 47, 55, 63, 26, 3,  10,
                                                  5,  14, 7,  4,   1,  19, 17, 3,  6,  20};

// The KOI8-R byte of each Windows-1251 byte and back, made with iconv from the C library.
struct Koi8Tables {
    std::array<char, 256> toCp1251{};
    Koi8Tables() {
        for (int b = 0; b < 256; ++b)
            toCp1251[b] = b < 0x80 ? static_cast<char>(b) : '?';
        iconv_t cd = iconv_open("CP1251", "KOI8-R");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (int b = 0x80; b < 256; ++b) {
            char in = static_cast<char>(b), out = 0;
            char* inp = &in;
            char* outp = &out;
            std::size_t inLeft = 1, outLeft = 1;
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 0)
                toCp1251[b] = out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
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
    const Utf8Scan scan = scanUtf8(start.substr(0, kFileEncodingSample), true);
    e.utf8 = scan.valid && scan.cyrillic;
    return e;
}

void encodeLine(const FileEncoding& encoding, std::string_view cp1251, std::string& out) {
    if (encoding.utf8)
        out = cp1251ToUtf8(cp1251);
    else
        out.assign(cp1251);
}

} // namespace zd
