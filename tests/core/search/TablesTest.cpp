// SPDX-License-Identifier: GPL-3.0-or-later
// The type and parameter lists: the keys the game's texts use, and the parameter field composed
// by choosing parameters.
#include "core/search/Tables.h"

#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zd;

// The rows whose keys differ from their names: the game's "Я" inside words, the accusative of the
// wear slot, and the English words of the game.
TEST(Tables, KeysSpeltAsTheGameWritesThem) {
    // Each case pairs the name a player picks with the row that itemTypeRow or parameterRow must
    // return for it, and with the key stored in that row of the table.
    struct Case {
        std::string name;
        int row;
        std::string key;
    };
    // The rows run from 0 to 32 and are spread across the type table, so a shift anywhere in its
    // order shows up here as a wrong row.
    const std::vector<Case> types = {
        {W("любой").str(), 0, ""},
        {W("голова").str(), 2, W("голову").str()},
        {W("запястье").str(), 3, W("запЯстье").str()},
        {W("левая рука").str(), 5, W("левую руку").str()},
        {W("масло").str(), 9, "oil"},
        {W("пояс").str(), 14, W("поЯс").str()},
        {W("тело").str(), 20, W("тело").str()},
        {W("ухо").str(), 22, W("уху").str()},
        {W("фляжка").str(), 23, W("флЯжка").str()},
        {W("шею").str(), 24, W("шею").str()},
        {W("лимит").str(), 32, "limit"},
    };
    for (const auto& c : types) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(itemTypeRow(c.name), c.row);
        // The lookup's row is also the index into ItemTypeTable, so each name and its key must sit
        // in the same entry. The cast is needed because rows are int and the table takes a size_t.
        EXPECT_EQ(ItemTypeTable()[static_cast<std::size_t>(c.row)].key, c.key);
    }
    // A name may be spelt differently from its key, as "дамроллл" with three l's is. Its key
    // "дамролл" is not a name in its own right: the next test gets -1 for it.
    const std::vector<Case> parameters = {
        {W("сила").str(), 0, W("силу").str()},   {W("мана").str(), 8, W("магию").str()},
        {W("хп").str(), 9, W("здоровье").str()}, {W("дамроллл").str(), 11, W("дамролл").str()},
        {"AC", 12, W("армор класс").str()},      {W("аффект").str(), 14, "affected"},
        {"s_para", 19, "save vs paralysis"},
    };
    for (const auto& c : parameters) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(parameterRow(c.name), c.row);
        EXPECT_EQ(ParameterTable()[static_cast<std::size_t>(c.row)].key, c.key);
    }
}

// Both lookups compare exact bytes. A capital letter, a trailing blank, a key typed in place of a
// name, and the empty string each give -1, so nothing is trimmed or case-folded.
TEST(Tables, NamesFoundOnlyWhenTypedExactly) {
    for (std::string_view text :
         {W("Тело").view(), W("тело ").view(), W("голову").view(), W("").view(), W("дамролл").view()}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(itemTypeRow(text), -1);
        EXPECT_EQ(parameterRow(text), -1);
    }
}

TEST(Tables, StatlistChangeAppendsTheQuotedKey) {
    struct Case {
        const char* name;
        std::string before;
        int row;
        std::string after;
    };
    // statlistChange appends the row's key in double quotes, one blank after any text already in
    // the field. A repeated row is appended again. A row of -1, or 20 (outside the parameter
    // table), returns the field unchanged.
    const std::vector<Case> cases = {
        {"empty field", "", 0, W("\"силу\"").str()},
        {"second parameter", W("\"силу\"").str(), 8, W("\"силу\" \"магию\"").str()},
        {"the same parameter again", W("\"силу\"").str(), 0, W("\"силу\" \"силу\"").str()},
        {"after typed text", "abc", 11, W("abc \"дамролл\"").str()},
        {"key with blanks", "", 19, "\"save vs paralysis\""},
        {"no row chosen", "abc", -1, "abc"},
        {"row beyond the table", "abc", 20, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statlistChange(c.before, c.row), c.after);
    }
}

// Only the exact name "тело" enables the boxes. A capital, a blank on either side, another type
// and the empty string all disable them.
TEST(Tables, ThicknessBoxesOnlyForTheBody) {
    EXPECT_TRUE(thicknessEnabled(W("тело")));
    for (std::string_view text :
         {W("Тело").view(), W("тело ").view(), W(" тело").view(), W("любой").view(), W("").view()}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(thicknessEnabled(text));
    }
}

} // namespace
