// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's RTF reader on any bytes: it ends, and every run of text it gives is valid UTF-8 (the
// result pane takes it as such), not empty, and differs in its format from the run before it.

#include "FuzzSupport.h"

#include "core/startup/Rtf.h"

using namespace zd;

namespace {

// Strict UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp, min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool sameFormat(const RtfRun& a, const RtfRun& b) {
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.hasColour == b.hasColour && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<RtfRun> runs = parseRtf(bytes);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        FUZZ_CHECK(!runs[i].text.empty(), "a run holds text");
        FUZZ_CHECK(validUtf8(runs[i].text), "a run's text is valid UTF-8");
        FUZZ_CHECK(i == 0 || !sameFormat(runs[i - 1], runs[i]), "runs of the same format are one run");
        FUZZ_CHECK(runs[i].hasColour || (runs[i].red == 0 && runs[i].green == 0 && runs[i].blue == 0),
                   "a run without a colour has none");
    }
    return 0;
}
