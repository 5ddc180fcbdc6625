/*
 * Converts text between Windows-1251 and UTF-8: bytes below 0x80 pass unchanged both ways, high
 * bytes go through kCp1251High, and the way back uses a code-point-indexed table built from
 * kCp1251High once.
 */
#include "Cp1251.h"

namespace zd {

namespace {

struct ReverseTable {
    std::array<short, 0x2200> byCodePoint{}; // code points below U+2200 cover the whole code page
    ReverseTable() {
        // -1 marks a code point that no byte encodes, so utf8ToCp1251 replaces or refuses it.
        byCodePoint.fill(-1);
        for (int i = 0; i < 0x80; ++i)
            byCodePoint[i] = static_cast<short>(i);
        // A zero entry is a byte with no character: it gets no reverse entry and reads forward as
        // U+FFFD.
        for (int i = 0; i < 0x80; ++i)
            if (kCp1251High[i] != 0) byCodePoint[kCp1251High[i]] = static_cast<short>(0x80 + i);
    }
};

const ReverseTable& reverseTable() {
    // Built on the first call only; C++ makes that initialisation thread-safe.
    static const ReverseTable table;
    return table;
}

} // namespace

std::string cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    appendCp1251AsUtf8(out, cp1251);
    return out;
}

void appendCp1251AsUtf8(std::string& out, std::string_view cp1251) {
    out.reserve(out.size() + cp1251.size() * 2);
    for (char c : cp1251) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            char32_t cp = kCp1251High[b - 0x80];
            appendUtf8(out, cp == 0 ? 0xFFFD : cp);
        }
    }
}

// With a negative replacement it returns false at the first character without a byte, leaving out
// holding the part converted so far.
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
