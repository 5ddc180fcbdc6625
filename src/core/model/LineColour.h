// SPDX-License-Identifier: GPL-3.0-or-later
// The colour of each line of an item's record wherever the program shows whole records (the result
// pane of the windows, the terminal, the exported page), by what the line says, and the colours the
// result pane gives them.
#pragma once

#include <cstdint>
#include <string_view>

namespace zd {

enum class LineColour { Red, Yellow, Lime, Green, Fuchsia, Blue, White };
inline constexpr int kLineColourCount = 7;
static_assert(static_cast<int>(LineColour::White) + 1 == kLineColourCount);

// The colour of a record line, by what the line says.
LineColour lineColour(std::string_view line);

// The colour as the result pane shows it, 0xRRGGBB.
std::uint32_t lineColourRgb(LineColour colour);

// The result pane's background and the colour of its text that is no record line.
inline constexpr std::uint32_t kPaneBackgroundRgb = 0x000000;
inline constexpr std::uint32_t kPaneTextRgb = 0xC0C0C0;

} // namespace zd
