// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, one character at a time: the one decoder and the one encoder that every conversion, the
// encoding detection and the folding of file names use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zd {

struct Utf8Char {
    enum class Status {
        // A character in its shortest form.
        Ok,
        // The bits of a character, complete, that is none: a surrogate, beyond U+10FFFF, or led
        // by 0xF5 to 0xF7. `length` covers the whole sequence, so a converter that replaces it
        // puts one replacement, not one per byte.
        NoCharacter,
        // The end of the text cuts a sequence that was well formed so far.
        Cut,
        // No character begins here: a stray continuation byte, a byte that leads nothing, a lead
        // byte without its continuation bytes, or an overlong form ("\xC0\x8A" would smuggle a
        // line end into a line). `length` is 1.
        Malformed,
    };
    Status status = Status::Malformed;
    char32_t cp = 0;        // the code point (of the bits, for NoCharacter)
    std::size_t length = 1; // the bytes the sequence takes (at least 1)
};

// The character that begins `s` (not empty).
constexpr Utf8Char decodeUtf8(std::string_view s) {
    using Status = Utf8Char::Status;
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) return {Status::Ok, b, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    if (b >= 0xC0 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
        len = 4;
        cp = b & 0x07;
    } else {
        return {};
    }
    if (s.size() < len) {
        // A cut sequence counts as well formed only when its bytes can begin a character as the
        // standard has it: the second byte's range depends on the first.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
        if (b < 0xC2 || b > 0xF4) return {};
        for (std::size_t k = 1; k < s.size(); ++k) {
            const auto c = static_cast<unsigned char>(s[k]);
            if (k == 1 ? c < lo || c > hi : (c & 0xC0) != 0x80) return {};
        }
        return {Status::Cut, 0, s.size()};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if ((c & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (c & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[len]) return {};
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {Status::NoCharacter, cp, len};
    return {Status::Ok, cp, len};
}

// Writes the UTF-8 form of `cp` (at most U+10FFFF) to `out`, which has room for four bytes;
// returns the bytes written.
constexpr std::size_t encodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void appendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, encodeUtf8(cp, bytes));
}

} // namespace zd
