// SPDX-License-Identifier: GPL-3.0-or-later
// A compact reader of the RTF that word processors write, enough to show the intro text with its
// paragraphs, bold, italic, underline and colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct RtfRun {
    std::string text; // UTF-8; "\n" ends a paragraph
    bool bold = false, italic = false, underline = false;
    bool hasColour = false;
    std::uint8_t red = 0, green = 0, blue = 0;
};

// Whether the bytes are an RTF document (they begin with "{\rtf").
bool isRtf(std::string_view bytes);

// The runs of text of an RTF document; \'hh escapes are Windows-1251, \uN are Unicode. The text
// outside escapes is Windows-1251, or UTF-8 with `utf8Text` (an editor saved the file as UTF-8).
std::vector<RtfRun> parseRtf(std::string_view bytes, bool utf8Text = false);

} // namespace zd
