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

// The runs of text of an RTF document; \'hh escapes are Windows-1251, \uN are Unicode.
std::vector<RtfRun> ParseRtf(std::string_view bytes);

} // namespace zd
