// SPDX-License-Identifier: GPL-3.0-or-later
// The step that the import and the follower share: how far a reading of a log goes when its end
// may still be growing, and how a missing base is made.
#include "core/model/LogIntoBase.h"

#include "core/storage/Options.h"
#include "support/Identifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zd;
using namespace zd::test;

namespace {

using Lines = std::vector<std::string>;

Lines linesOf(const Record& block) {
    Lines out;
    for (std::size_t i = 0; i < block.size(); ++i)
        out.emplace_back(block[i]);
    return out;
}

} // namespace

// A log as a client leaves it while the game is still printing: a prompt, the helm's block ended
// by its empty line, and the boots' block whose ending line has not come.
TEST(LogIntoBase, AReadingGoesToItsLimitAndLeavesTheBlockWithoutItsEndOpen) {
    const std::string prompt = crlf({"<120/120H 80/80M 100/100V>"});
    const std::string helm = crlf(kHelm), boots = crlf(kBoots), end = crlf({""});
    const std::string log = prompt + helm + end + boots;
    const std::uint64_t helmAt = prompt.size(), bootsAt = helmAt + helm.size() + end.size();
    struct Case {
        const char* what;
        std::uint64_t limit;
        bool endCloses;
        std::vector<Lines> appended;
        std::uint64_t next; // where the next reading goes on
        Lines open;         // the block left for it
    };
    const std::vector<Case> cases = {
        {.what = "to the log's end, which is the end for good",
         .limit = log.size(),
         .endCloses = true,
         .appended = {kHelm, kBoots},
         .next = log.size(),
         .open = {}},
        {.what = "to the log's end, which may grow",
         .limit = log.size(),
         .endCloses = false,
         .appended = {kHelm},
         .next = bootsAt,
         .open = kBoots},
        {.what = "to the helm's last line, which may grow",
         .limit = helmAt + helm.size(),
         .endCloses = false,
         .appended = {},
         .next = helmAt,
         .open = kHelm},
        {.what = "to the helm's last line, the end for good",
         .limit = helmAt + helm.size(),
         .endCloses = true,
         .appended = {kHelm},
         .next = helmAt + helm.size(),
         .open = {}},
        {.what = "to the middle of the helm's last line",
         .limit = helmAt + helm.size() - 3,
         .endCloses = false,
         .appended = {},
         .next = helmAt,
         .open = Lines(kHelm.begin(), kHelm.end() - 1)},
        // Lines that cannot start a block are passed in bulk: the position moves past them only
        // with the next line read within the limit.
        {.what = "to the prompt only",
         .limit = helmAt,
         .endCloses = false,
         .appended = {},
         .next = 0,
         .open = {}},
        {.what = "to the middle of the prompt",
         .limit = helmAt - 3,
         .endCloses = false,
         .appended = {},
         .next = 0,
         .open = {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir td;
        td.write("base.opt", crlf({"master.db = 00000"}));
        td.write("master.db", "");
        td.write("game.log", log);
        const auto base = BaseName::in(td.ws(), "master.db");
        ASSERT_TRUE(base);
        ASSERT_TRUE(RecoverCutAppend(*base));
        KnownFirstLines known(base->path());
        std::vector<std::string> firstLines;
        Record open;
        {
            LogIntoBase into(td.ws(), *base, known, {"test", "test completion"});
            into.collectFirstLines(firstLines);
            LineReader reader(td.file("game.log"));
            reader.setEncoding(LogEncoding::Cp1251, true);
            EXPECT_EQ(into.read(reader, 0, c.limit, c.endCloses, open), c.next);
            EXPECT_TRUE(into.finish());
            EXPECT_EQ(into.appended(), c.appended.size());
        }
        EXPECT_EQ(linesOf(open), c.open);
        std::vector<std::string> expectedFirst;
        for (const auto& block : c.appended)
            expectedFirst.push_back(block[0]);
        EXPECT_EQ(firstLines, expectedFirst);
        EXPECT_EQ(td.read("master.db"), baseOf(c.appended));
    }
}

// The first import or followed record in a new folder goes into a base not made yet; the flags it
// then gets are those a new base gets at start-up, unless base.opt has its own.
TEST(LogIntoBase, AMissingBaseIsMadeWithTheFlagsOfANewBase) {
    struct Case {
        const char* what;
        bool exists;
        std::string flags; // as read for the base
        BaseMade made;
        std::string options; // base.opt afterwards
    };
    const std::string before = crlf({"defbase = new.db", "clearlines = 0"});
    const std::vector<Case> cases = {
        {.what = "a base that exists",
         .exists = true,
         .flags = "",
         .made = BaseMade::Existed,
         .options = before},
        {.what = "a new base without flags",
         .exists = false,
         .flags = "",
         .made = BaseMade::Made,
         .options = crlf({"defbase = new.db", "clearlines = 0", "new.db = 00000"})},
        {.what = "a new base with flags of its own",
         .exists = false,
         .flags = "00100",
         .made = BaseMade::Made,
         .options = before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir td;
        td.write("base.opt", before);
        if (c.exists) td.write("new.db", baseOf({kRing}));
        const auto base = BaseName::in(td.ws(), "new.db");
        ASSERT_TRUE(base);
        std::string cause;
        EXPECT_EQ(MakeMissingBase(td.ws(), *base, c.flags, cause), c.made);
        EXPECT_EQ(cause, "");
        EXPECT_EQ(td.read("new.db"), c.exists ? baseOf({kRing}) : "");
        EXPECT_EQ(td.read("base.opt"), c.options);
    }
}

// The text of a failed append is built in one place for the import and the follower.
TEST(LogIntoBase, AFailedAppendIsSaidWithTheBaseAndTheRecordsThatReachedIt) {
    TempDir td;
    const auto base = BaseName::in(td.ws(), "master.db");
    ASSERT_TRUE(base);
    EXPECT_EQ(appendFailedText(*base, 7), cp("Ошибка записи в базу master.db. Добавлено предметов: 7"));
}
