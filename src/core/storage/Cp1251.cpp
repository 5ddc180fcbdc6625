#include "Cp1251.h"

namespace zd {

namespace {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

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
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            char32_t cp = kCp1251High[b - 0x80];
            appendUtf8(out, cp == 0 ? 0xFFFD : cp);
        }
    }
    return out;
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
        char32_t cp = 0;
        std::size_t len = 0;
        if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        }
        bool valid = len != 0 && i + len <= n;
        for (std::size_t k = 1; valid && k < len; ++k) {
            auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // An overlong form is malformed: "\xC0\x8A" would otherwise smuggle a line end into a line.
        static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && cp < kShortest[len]) valid = false;
        int byte = -1;
        if (valid && cp < table.size()) byte = table[cp];
        if (byte < 0) {
            if (replacement < 0) return false;
            out += static_cast<char>(replacement);
            i += valid ? len : 1;
            continue;
        }
        out += static_cast<char>(byte);
        i += len;
    }
    return true;
}

} // namespace zd
