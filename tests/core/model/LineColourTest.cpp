// SPDX-License-Identifier: GPL-3.0-or-later
// The colour of each line of a found record, by what the line says.
#include "core/model/LineColour.h"

#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
// Google Test finds this PrintTo in namespace zd, so a failed comparison prints the colour's name
// rather than its number.
void PrintTo(LineColour c, std::ostream* os) {
    // Indexed by the colour's integer value, so the names must stay in LineColour's declared order
    // for a failure to print the right one.
    static const char* names[] = {"Red", "Yellow", "Lime", "Green", "Fuchsia", "Blue", "White"};
    *os << names[static_cast<int>(c)];
}
} // namespace zd

namespace {

using namespace zd;

// One table row: a label for the trace, a line as Windows-1251 bytes made by W, and the colour it
// must get.
struct ColourCase {
    const char* name;
    std::string line;
    LineColour colour;
};

// The rows pin the rules. A name line stays Red even when it mentions a change. A minus is Lime
// for armour class and saving throws but Green for other parameters, and a plus reverses that.
// "артефакт" turns a change Lime and a comment Fuchsia. A comment is Blue only when its bracket
// comes first. The game's word needs its capital Я; "Изменяет" is White.
TEST(LineColours, EveryRowOfTheTable) {
    const std::vector<ColourCase> cases = {
        {"name line", W("Предмет 'ring silver кольцо'").str(), LineColour::Red},
        {"name line mentioning a change", W("Предмет 'ИзменЯет армор -1'").str(), LineColour::Red},
        {"changes affected_by", W("ИзменЯет affected_by на sanctuary").str(), LineColour::Yellow},
        {"changes affected_by with a minus", W("ИзменЯет affected_by на -sanctuary").str(),
         LineColour::Yellow},
        {"lowers armour class", W("ИзменЯет армор класс на -5.").str(), LineColour::Lime},
        {"lowers a saving throw", W("ИзменЯет save vs spell на -2.").str(), LineColour::Lime},
        {"lowers another parameter", W("ИзменЯет силу на -1.").str(), LineColour::Green},
        {"hyphen inside a word", W("ИзменЯет анти-магию на 2.").str(), LineColour::Green},
        {"raises armour class", W("ИзменЯет армор класс на 5.").str(), LineColour::Green},
        {"raises a saving throw", W("ИзменЯет save vs rod на 3.").str(), LineColour::Green},
        {"raises another parameter", W("ИзменЯет проворность на 1.").str(), LineColour::Lime},
        {"change with артефакт", W("ИзменЯет силу на 1. артефакт").str(), LineColour::Lime},
        {"resistance", W("Дает сопротивлЯемость к огню").str(), LineColour::Lime},
        {"immunity", W("Дает иммунитет к яду").str(), LineColour::Lime},
        {"spell fitted", W("Оснащено заклинанием 'bless'").str(), LineColour::Lime},
        {"vulnerability", W("Дает уЯзвимость к холоду").str(), LineColour::Green},
        {"permanent effect", W("Дает постоЯнный эффект: infravision").str(), LineColour::Yellow},
        {"charges", W("Содержит 3 (из 5) порций 20 уровнЯ магии 'heal'.").str(), LineColour::Yellow},
        {"skill", W("Улучшает умение 'parry' на 5%").str(), LineColour::Yellow},
        {"casts a spell", W("Иногда вызывает заклинание 'fireball'").str(), LineColour::Yellow},
        {"contents and артефакт", W("Содержит артефакт").str(), LineColour::Yellow},
        {"artefact", W("Это артефакт!").str(), LineColour::Fuchsia},
        {"comment with артефакт", W("(артефакт клана)").str(), LineColour::Fuchsia},
        {"comment", W("(лучшее кольцо для воина)").str(), LineColour::Blue},
        {"comment not at the start", W(" (лучшее кольцо)").str(), LineColour::White},
        {"weight and level", W("Вес: 1, стоимость: 250, уровень: 12.").str(), LineColour::White},
        {"small letter in the game's word", W("Изменяет силу на 1.").str(), LineColour::White},
        {"empty line", "", LineColour::White},
        {"separator", "<--==-->", LineColour::White},
    };
    // EXPECT rather than ASSERT lets every row run, and SCOPED_TRACE names the failing row in the
    // report.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineColour(c.line), c.colour);
    }
}

} // namespace
