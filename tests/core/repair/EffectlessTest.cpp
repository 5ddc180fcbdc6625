// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepairFixtures.h"
#include "core/texts/Texts.h"

#include "support/FailingFileSystem.h"

using namespace zd;
using namespace zd::test;

namespace {

// Adds nothing to BaseFolder, so each test starts from a fresh TempDir whose base is named
// "master.db" and is only ever written by the test itself.
class Effectless : public BaseFolder {};

// The expectations fix the rule only by cases: the amulet is listed although it holds an
// "ИзменЯет" line, while the mask and longClub, whose such lines stand later, are not listed, and
// neither are the scroll, the hand-typed record, the silver ring or the bag.
TEST_F(Effectless, ListsTheRecordsWithoutParameterOrContentLines) {
    // Identified by a player of low skill: the parameter line comes third.
    const std::vector<std::string> amulet = {W("Предмет 'amulet амулет'").str(),
                                             W(" это броня, эту вещь можно одеть на шею.").str(),
                                             W("ИзменЯет удачу на 1.").str()};
    // The "Содержит" content line keeps the scroll out of the report although it has no parameter
    // line.
    const std::vector<std::string> scroll = {
        W("Предмет 'scroll свиток'").str(), W(" это свиток, эту вещь можно держать в левой руке.").str(),
        W("Особые свойства: нет").str(), W("Вес: 1, стоимость: 10, уровень: 1.").str(),
        W("Содержит 1 (из 1) порций 3 уровнЯ магии 'возврат'.").str()};
    const std::vector<std::string> mask = {
        W("Предмет 'mask маска'").str(), W(" это броня, эту вещь можно одеть на лицо.").str(),
        W("Особые свойства: нет").str(), W("ИзменЯет мудрость на 2.").str()};
    // Commented so often that its parameter line stands 28th.
    std::vector<std::string> longClub = oakClub();
    // Twenty numbered comment lines push the final parameter line past every line of oakClub(),
    // yet the record is still not listed.
    for (int i = 0; i < 20; ++i)
        longClub.push_back("(" + std::to_string(i) + ")");
    longClub.push_back(W("ИзменЯет силу на 1.").str());
    // Two lines with no "Предмет" heading form a record that the report leaves out.
    const std::vector<std::string> handTyped = {W("амулет без опознаниЯ").str(), W("тЯжелый").str()};
    // The torch goes in without rec(), so it is the last record, left open with no closing marker,
    // and it is still listed.
    const std::vector<std::string> torch = {W("Предмет 'torch факел'").str(),
                                            W(" это лампа, эту вещь можно держать длЯ освещениЯ.").str(),
                                            W("Вес: 1, стоимость: 2, уровень: 0.").str()};

    // The base opens with a stray game line before any record and later holds a record of one
    // empty line; neither shows in the report, and crlf() ends every line with CR LF.
    const std::string contents = crlf(cat({{W("Вы проголодались.").str()},
                                           rec(amulet),
                                           rec(scroll),
                                           rec(oakClub()),
                                           {""},
                                           rec(mask),
                                           rec(handTyped),
                                           rec(longClub),
                                           rec(silverRing()),
                                           rec(leatherBag()),
                                           torch}));
    dir.write(base, contents);

    RepairResult r = ListEffectlessItems(ws(), base);
    // Listed records come back in file order: the amulet and the oak club as rec() formed them,
    // and the torch exactly as its lines stand.
    EXPECT_EQ(cat({rec(amulet), rec(oakClub()), torch}), r.reportLines());
    EXPECT_FALSE(r.outcome.failed());
    // Listing produces no count status for the main window.
    EXPECT_EQ("", r.countStatus);
    // The base must match its earlier bytes exactly, so listing writes nothing back.
    EXPECT_EQ(contents, readBase());
}

// A missing base gives an empty report, and dir.names() shows that no file was created for it.
TEST_F(Effectless, MissingBaseListsNothing) {
    RepairResult r = ListEffectlessItems(ws(), "absent.db");
    EXPECT_EQ(std::vector<std::string>{}, r.reportLines());
    EXPECT_EQ(std::vector<std::string>{}, dir.names());
}

// Adds a record too long for a 255-byte line and the failure line the addition reports.
class ManualAddition : public BaseFolder {
protected:
    // A staff whose effect line runs past 255 bytes, as a pasted identification can.
    std::vector<std::string> staff() const {
        std::string effects = W("Дает постоЯнный эффект:").str();
        // The fixed phrase is appended until the line holds at least 300 bytes, so the loop ends
        // on the first append that reaches that size.
        while (effects.size() < 300)
            effects += W(" невидимость полет обнаружение_магии").str();
        return {W("Предмет 'staff посох'").str(), effects, W("ИзменЯет мудрость на 3.").str()};
    }
    // The failure line ends with the base's name followed by a period.
    std::string failureLine() const { return W("Не удалось записать предмет в базу ").str() + base + "."; }
};

TEST_F(ManualAddition, AppendsTheTypedLinesWhole) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::string> typed;
        bool confirmed;
        std::string after;
    };
    const std::string club = crlf(rec(oakClub()));
    // Dropping the last two bytes removes the CR LF after the club's final line.
    const std::string clubUnended = club.substr(0, club.size() - 2);
    const std::vector<Case> cases = {
        {.what = "lines past 255 bytes are stored whole",
         .before = club,
         .typed = staff(),
         .confirmed = true,
         .after = club + crlf(rec(staff()))},
        {.what = "an empty pane appends the marker alone",
         .before = club,
         .typed = {},
         .confirmed = true,
         .after = club + crlf({kMarker})},
        {.what = "not confirmed appends nothing",
         .before = club,
         .typed = staff(),
         .confirmed = false,
         .after = club},
        {.what = "a last line without line end is ended first",
         .before = clubUnended,
         .typed = staff(),
         .confirmed = true,
         .after = club + crlf(rec(staff()))},
        {.what = "an empty base",
         .before = "",
         .typed = staff(),
         .confirmed = true,
         .after = crlf(rec(staff()))},
    };
    // Each case rewrites the base first, so no case sees the result of the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(base, c.before);
        RepairResult r = AddItemByHand(ws(), base, c.typed, c.confirmed);
        EXPECT_FALSE(r.outcome.failed());
        // The report is the first typed line; an empty pane reports one empty string rather than
        // nothing.
        EXPECT_EQ(std::vector<std::string>{c.typed.empty() ? "" : c.typed[0]}, r.reportLines());
        // A confirmed addition gives the main window the count of the base as it now is.
        EXPECT_EQ(c.confirmed ? countRecordsText(CountMarkers(dir.file(base))) : std::string(),
                  r.countStatus);
        // The typed lines, followed by the marker, are appended after the existing bytes, and
        // nothing before them changes.
        EXPECT_EQ(c.after, readBase());
    }
}

// On a missing base the report gives the record's first line and then the failure line, and no
// file appears in the folder.
TEST_F(ManualAddition, MissingBaseIsNotCreated) {
    RepairResult r = AddItemByHand(ws(), base, staff(), true);
    EXPECT_TRUE(r.outcome.failed());
    EXPECT_EQ((std::vector<std::string>{staff()[0], failureLine()}), r.reportLines());
    EXPECT_EQ(std::vector<std::string>{}, dir.names());
}

// forEachFailingCall runs the first lambda to reset the base, the second to add the staff, and the
// third to check the result, which gets false on the run where nothing failed; it returns how many
// runs there were.
TEST_F(ManualAddition, FailedAppendIsReportedAndLeavesNoPartOfTheRecord) {
    const std::string club = crlf(rec(oakClub()));
    RepairResult r;
    const int runs = forEachFailingCall(
        [&] { dir.write(base, club); }, [&] { r = AddItemByHand(ws(), base, staff(), true); },
        [&](bool failed) {
            const std::string after = readBase();
            if (!failed) {
                EXPECT_FALSE(r.outcome.failed());
                EXPECT_EQ(club + crlf(rec(staff())), after);
                return;
            }
            // A failure after the record reached the file (a flush, the removal of the journal)
            // may still leave it whole; a part of it never stays.
            if (after != club) {
                EXPECT_EQ(club + crlf(rec(staff())), after);
            }
            // When the base is unchanged, or when the outcome admits a failure, the report must be
            // the first line followed by the failure text that failureTextOfRun forms for that
            // run.
            if (after == club || r.outcome.failed()) {
                EXPECT_TRUE(r.outcome.failed());
                EXPECT_EQ((std::vector<std::string>{staff()[0], failureTextOfRun(base, failureLine())}),
                          r.reportLines());
            }
        });
    // Opening the base, the journal's opening, writing and closing, writing, flushing and closing
    // the base, removing the journal.
    EXPECT_GE(runs, 8);
}

} // namespace

// A UTF-8 base, with or without a byte-order mark, gets the record converted from CP1251; a mark
// alone counts as empty, so no line end is added before the record, and a base without a mark is
// taken as Windows-1251 and left as it is.
TEST_F(ManualAddition, AUtf8BaseGetsTheRecordInUtf8) {
    const std::string club = crlf(rec(oakClub()));
    struct Case {
        const char* what;
        std::string before, after;
    };
    const std::vector<Case> cases = {
        {"UTF-8", toUtf8("CP1251", club), toUtf8("CP1251", club + crlf(rec(staff())))},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + toUtf8("CP1251", club),
         "\xEF\xBB\xBF" + toUtf8("CP1251", club + crlf(rec(staff())))},
        {"a byte-order mark alone is an empty base", "\xEF\xBB\xBF",
         "\xEF\xBB\xBF" + toUtf8("CP1251", crlf(rec(staff())))},
        {"Windows-1251 as it stands", club, club + crlf(rec(staff()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(base, c.before);
        RepairResult r = AddItemByHand(ws(), base, staff(), true);
        EXPECT_FALSE(r.outcome.failed());
        EXPECT_EQ(readBase(), c.after);
    }
}
