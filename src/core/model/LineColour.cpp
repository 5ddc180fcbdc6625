// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/LineColour.h"

#include "core/model/Parameters.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

namespace zd {

LineColour lineColour(std::string_view line) {
    static constexpr auto kChanges = W("ИзменЯет");
    // The tests run in order and the first match decides, so a line holding this word is red
    // whatever else it holds.
    if (contains(line, W("Предмет"))) return LineColour::Red;
    if (contains(line, kChanges)) {
        // Inside a change line, "affected_by" takes precedence over any sign.
        if (contains(line, "affected_by")) return LineColour::Yellow;
        const bool minus = line.find('-') != std::string_view::npos;
        const bool armourOrSave = lowerIsBetter(line);
        // lowerIsBetter flips the pair: a minus gives Lime where lower is better and Green
        // otherwise; with no minus the two swap.
        if (minus) return armourOrSave ? LineColour::Lime : LineColour::Green;
        return armourOrSave ? LineColour::Green : LineColour::Lime;
    }
    if (contains(line, W("Дает сопротивлЯемость")) || contains(line, W("Дает иммунитет")) ||
        contains(line, W("Оснащено заклинанием")))
        return LineColour::Lime;
    if (contains(line, W("Дает уЯзвимость"))) return LineColour::Green;
    if (contains(line, W("Дает постоЯнный эффект")) || contains(line, W("Содержит")) ||
        contains(line, W("Улучшает умение")) || contains(line, W("вызывает заклинание")))
        return LineColour::Yellow;
    if (contains(line, W("артефакт"))) return LineColour::Fuchsia;
    // Only a line whose very first byte is '(' counts; a space before it leaves it White.
    if (!line.empty() && line[0] == '(') return LineColour::Blue;
    return LineColour::White;
}

std::uint32_t lineColourRgb(LineColour colour) {
    // Only White breaks out of the switch; it and any value outside the enum end in white.
    switch (colour) {
    case LineColour::Red:
        return 0xFF0000;
    case LineColour::Yellow:
        return 0xFFFF00;
    case LineColour::Lime:
        return 0x00FF00;
    case LineColour::Green:
        return 0x008000;
    case LineColour::Fuchsia:
        return 0xFF00FF;
    case LineColour::Blue:
        return 0x0000FF;
    case LineColour::White:
        break;
    }
    return 0xFFFFFF;
}

} // namespace zd
