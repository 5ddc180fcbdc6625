// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1251, the game's code page: every text the program keeps, reads or writes is in it.
// Texts of the program's own are written in the sources as UTF-8 and turned into Windows-1251
// bytes at compile time by W("..."), so a Russian text reads as Russian here and is exact bytes
// in the files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/Utf8.h"

namespace zd {

// Unicode code points of the bytes 0x80 to 0xFF of Windows-1251 (0 where the code page has no
// character; 0x98 is unassigned).
inline constexpr std::array<char32_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// The Windows-1251 byte of a code point, or -1 when the code page has none.
constexpr int cp1251ByteOf(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
    for (std::size_t i = 0; i < kCp1251High.size(); ++i)
        if (kCp1251High[i] == cp && cp != 0) return static_cast<int>(0x80 + i);
    return -1;
}

template <std::size_t N> struct Cp1251Literal {
    std::array<char, N> bytes{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes.data(), size}; }
    constexpr operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
};

// Compile-time conversion of a UTF-8 literal; a character outside the code page stops the build.
template <std::size_t N> consteval Cp1251Literal<N> W(const char (&utf8)[N]) {
    Cp1251Literal<N> out;
    std::size_t i = 0;
    while (i + 1 < N) {
        const Utf8Char c = decodeUtf8(std::string_view(utf8 + i, N - 1 - i));
        if (c.status != Utf8Char::Status::Ok) throw "the literal is not UTF-8";
        if (c.length == 4) throw "characters beyond the Basic Multilingual Plane have no Windows-1251 byte";
        i += c.length;
        int byte = cp1251ByteOf(c.cp);
        if (byte < 0) throw "character has no Windows-1251 byte";
        out.bytes[out.size++] = static_cast<char>(byte);
    }
    return out;
}

// A literal in a buffer of M bytes, so that texts of different lengths can stand in one table.
template <std::size_t M, std::size_t N> consteval Cp1251Literal<M> widenLiteral(Cp1251Literal<N> s) {
    if (s.size > M) throw "the text does not fit the table's buffer";
    Cp1251Literal<M> out;
    for (std::size_t i = 0; i < s.size; ++i)
        out.bytes[i] = s.bytes[i];
    out.size = s.size;
    return out;
}

// Letter case folded the way a case-blind file system folds it: the Latin letters and the Cyrillic
// letters А-я and Ё/ё, each small letter to its capital; every other character stays.
constexpr char32_t foldCase(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;
    if (cp == 0x0451) return 0x0401;
    return cp;
}
// The same fold on a Windows-1251 byte.
constexpr unsigned char foldCaseCp1251(unsigned char b) {
    const char32_t cp = b < 0x80 ? b : kCp1251High[b - 0x80];
    const char32_t folded = foldCase(cp);
    return folded == cp ? b : static_cast<unsigned char>(cp1251ByteOf(folded));
}

// Windows-1251 bytes to UTF-8. Every byte has a meaning except 0x98, which becomes U+FFFD.
std::string cp1251ToUtf8(std::string_view cp1251);
// The same, appended to `out`.
void appendCp1251AsUtf8(std::string& out, std::string_view cp1251);

// UTF-8 to Windows-1251. Returns false (and stops) at the first character that the code page lacks
// or at malformed UTF-8, unless `replacement` is given: then such a character becomes that byte.
bool utf8ToCp1251(std::string_view utf8, std::string& out, int replacement = -1);

} // namespace zd
