// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/Cp1251.h"

#include <array>

namespace zd {

namespace {

struct ReverseTable {
    std::array<short, 0x2200> byCodePoint{}; // code points below U+2200 cover the whole code page
    ReverseTable() {
        byCodePoint.fill(-1);
        for (int i = 0; i < 0x80; ++i)
            byCodePoint[i] = static_cast<short>(i);
        for (int i = 0; i < 0x80; ++i)
            if (kCp1251High[i] != 0) byCodePoint[kCp1251High[i]] = static_cast<short>(0x80 + i);
    }
};

const ReverseTable& reverseTable() {
    static const ReverseTable table;
    return table;
}

} // namespace

std::string cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    appendCp1251AsUtf8(out, cp1251);
    return out;
}

namespace {

// The UTF-8 of every byte from 0x80, worked out once.
struct HighUtf8 {
    char bytes[3];
    unsigned char size;
};
const std::array<HighUtf8, 128>& highUtf8() {
    static const std::array<HighUtf8, 128> table = [] {
        std::array<HighUtf8, 128> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            std::string s;
            appendUtf8(s, kCp1251High[i] == 0 ? 0xFFFD : kCp1251High[i]);
            for (std::size_t k = 0; k < s.size(); ++k)
                t[i].bytes[k] = s[k];
            t[i].size = static_cast<unsigned char>(s.size());
        }
        return t;
    }();
    return table;
}

} // namespace

void appendCp1251AsUtf8(std::string& out, std::string_view cp1251) {
    const auto& high = highUtf8();
    const std::size_t start = out.size();
    // Room for the longest result (three bytes a character), cut back to what was written.
    out.resize(start + cp1251.size() * 3);
    char* p = out.data() + start;
    for (char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *p++ = c;
        } else {
            const HighUtf8& u = high[b - 0x80];
            p[0] = u.bytes[0];
            p[1] = u.bytes[1];
            p[2] = u.bytes[2];
            p += u.size;
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

bool utf8ToCp1251(std::string_view utf8, std::string& out, int replacement) {
    const auto& table = reverseTable().byCodePoint;
    out.clear();
    out.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A sequence that holds the bits of a character, even of none (a surrogate), is replaced
        // whole; a malformed or cut one byte by byte.
        const Utf8Char c = decodeUtf8(utf8.substr(i));
        const bool whole = c.status == Utf8Char::Status::Ok || c.status == Utf8Char::Status::NoCharacter;
        int byte = -1;
        if (whole && c.cp < table.size()) byte = table[c.cp];
        if (byte < 0) {
            if (replacement < 0) return false;
            out += static_cast<char>(replacement);
            i += whole ? c.length : 1;
            continue;
        }
        out += static_cast<char>(byte);
        i += c.length;
    }
    return true;
}

} // namespace zd
