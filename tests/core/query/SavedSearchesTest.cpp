// SPDX-License-Identifier: GPL-3.0-or-later
// Saved searches: named queries in "searches.opt", read afresh by every call, changed only by a
// whole rewrite that leaves the old file on any failure.
#include "core/query/SavedSearches.h"

#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/query/Query.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zd;
using zd::test::cp;
using zd::test::cps;
using zd::test::crlf;
using zd::test::TempDir;

namespace {

// The list as "NAME = QUERY" lines in UTF-8, as a failure prints it best.
std::vector<std::string> listed(const Workspace& ws) {
    const SavedSearchList list = ListSavedSearches(ws);
    EXPECT_EQ(list.outcome.kind, Outcome::Kind::Done);
    std::vector<std::string> lines;
    for (const auto& s : list.searches)
        lines.push_back(cp1251ToUtf8(s.name + " = " + s.query));
    return lines;
}

} // namespace

TEST(SavedSearches, SaveReplaceDeleteAndReadAfresh) {
    TempDir dir;
    EXPECT_EQ(listed(dir.ws()), std::vector<std::string>{});
    EXPECT_FALSE(dir.exists("searches.opt"));

    Outcome r = SaveSearch(dir.ws(), cp("кольца"), cp("слот~палец и хитролл>=2"));
    EXPECT_EQ(r.kind, Outcome::Kind::Done);
    EXPECT_EQ(cp1251ToUtf8(r.text), "Поиск 'кольца' сохранён.");
    EXPECT_EQ(SaveSearch(dir.ws(), "  ac  ", "  armor class<=-5 ").kind, Outcome::Kind::Done);
    EXPECT_EQ(dir.read("searches.opt"),
              crlf({cp("кольца = слот~палец и хитролл>=2"), "ac = armor class<=-5"}));

    // A "restart": another workspace object on the same folder reads the file afresh.
    const Workspace again{dir.path()};
    EXPECT_EQ(listed(again),
              (std::vector<std::string>{"кольца = слот~палец и хитролл>=2", "ac = armor class<=-5"}));

    // The same name takes the new query in its place once the player agrees, shown the old query;
    // a player who does not keeps the old one and the file as it was.
    std::vector<std::string> asked;
    const std::string beforeReplace = dir.read("searches.opt");
    r = SaveSearch(again, cp("кольца"), cp("слот~палец"), [&](const SavedSearch& old) {
        asked.push_back(cp1251ToUtf8(old.name + " = " + old.query));
        return false;
    });
    EXPECT_EQ(r.kind, Outcome::Kind::Refused);
    EXPECT_EQ(cp1251ToUtf8(r.text), "Поиск 'кольца' не сохранён: прежний запрос оставлен.");
    EXPECT_EQ(asked, std::vector<std::string>{"кольца = слот~палец и хитролл>=2"});
    EXPECT_EQ(dir.read("searches.opt"), beforeReplace);
    r = SaveSearch(again, cp("кольца"), cp("слот~палец"), [&](const SavedSearch&) { return true; });
    EXPECT_EQ(r.kind, Outcome::Kind::Done);
    EXPECT_EQ(cp1251ToUtf8(r.text), "Поиск 'кольца' заменён.");
    EXPECT_EQ(listed(dir.ws()), (std::vector<std::string>{"кольца = слот~палец", "ac = armor class<=-5"}));
    // A new name asks nothing; without a question (the command line) a save replaces.
    r = SaveSearch(again, "new", cp("вес>1"), [&](const SavedSearch&) {
        ADD_FAILURE() << "asked about a new name";
        return false;
    });
    EXPECT_EQ(r.kind, Outcome::Kind::Done);
    EXPECT_EQ(DeleteSavedSearch(dir.ws(), "new").kind, Outcome::Kind::Done);

    r = DeleteSavedSearch(dir.ws(), cp("кольца"));
    EXPECT_EQ(r.kind, Outcome::Kind::Done);
    EXPECT_EQ(cp1251ToUtf8(r.text), "Поиск 'кольца' удалён.");
    EXPECT_EQ(listed(again), std::vector<std::string>{"ac = armor class<=-5"});
    r = DeleteSavedSearch(dir.ws(), cp("кольца"));
    EXPECT_EQ(r.kind, Outcome::Kind::NothingFound);
    EXPECT_EQ(cp1251ToUtf8(r.text), "Сохранённого поиска 'кольца' нет.");
    EXPECT_EQ(dir.read("searches.opt"), crlf({"ac = armor class<=-5"}));
}

// A file the player edited by hand: lines of other shapes stay, a name saved twice is one name
// after a save, and an editor's UTF-8 with its byte-order mark stays UTF-8.
TEST(SavedSearches, AHandEditedFileKeepsWhatItHolds) {
    TempDir dir;
    dir.write("searches.opt", crlf({cp("# мои поиски"), "", cp("  броня   =   тип=броня  "), "rings=ring",
                                    "= lost", "rings = old"}));
    EXPECT_EQ(listed(dir.ws()),
              (std::vector<std::string>{"броня = тип=броня", "rings = ring", "rings = old"}));
    EXPECT_EQ(SaveSearch(dir.ws(), "rings", cp("кольцо")).kind, Outcome::Kind::Done);
    EXPECT_EQ(dir.read("searches.opt"), crlf({cp("# мои поиски"), "", cp("  броня   =   тип=броня  "),
                                              cp("rings = кольцо"), "= lost"}));
    EXPECT_EQ(DeleteSavedSearch(dir.ws(), cp("броня")).kind, Outcome::Kind::Done);
    EXPECT_EQ(dir.read("searches.opt"), crlf({cp("# мои поиски"), "", cp("rings = кольцо"), "= lost"}));

    dir.write("searches.opt", "\xEF\xBB\xBF" + std::string("rings = ring\r\n"));
    EXPECT_EQ(SaveSearch(dir.ws(), cp("щиты"), cp("слот~щита")).kind, Outcome::Kind::Done);
    EXPECT_EQ(dir.read("searches.opt"), "\xEF\xBB\xBF" + std::string("rings = ring\r\nщиты = слот~щита\r\n"));
    EXPECT_EQ(listed(dir.ws()), (std::vector<std::string>{"rings = ring", "щиты = слот~щита"}));
}

TEST(SavedSearches, WhatCannotBeSavedIsRefusedAndTheFileStays) {
    struct Case {
        const char* name;
        std::string searchName, query;
        std::string message;
    };
    const std::string queryError = cp1251ToUtf8(queryErrorText(*parseQuery(cp("вес>=")).error));
    const std::vector<Case> cases = {
        {"an empty name", "", "вес>1", "Пустое имя поиска."},
        {"a name of blanks", "   ", "вес>1", "Пустое имя поиска."},
        {"a name holding '='", "a=b", "вес>1", "Имя поиска не может содержать \"=\" или перевод строки."},
        {"a name with a line break", "a\nb", "вес>1",
         "Имя поиска не может содержать \"=\" или перевод строки."},
        {"a query with a line break", "a", "вес>1\nи вес<5",
         "Запрос должен быть одной строкой, без переводов строки."},
        {"a query that does not read", "a", "вес>=", queryError},
        {"an empty query", "a", "", "Ошибка в запросе, знак 1: пустой запрос"},
        {"a line too long to be read back", "a", std::string(252, 'x'),
         "Строка поиска длиннее 255 знаков и была бы обрезана."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string before = crlf({"rings = ring"});
        dir.write("searches.opt", before);
        const Outcome r = SaveSearch(dir.ws(), cp(c.searchName), cp(c.query));
        EXPECT_EQ(r.kind, Outcome::Kind::BadInput);
        EXPECT_EQ(cp1251ToUtf8(r.text), c.message);
        EXPECT_EQ(dir.read("searches.opt"), before);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"searches.opt"});
    }
    // The longest line that reads back whole is taken.
    TempDir dir;
    EXPECT_EQ(SaveSearch(dir.ws(), "a", std::string(251, 'x')).kind, Outcome::Kind::Done);
    EXPECT_EQ(listed(dir.ws()), std::vector<std::string>{"a = " + std::string(251, 'x')});
}

// Each file-changing call of a save and of a removal failing in turn: the file holds its old or its
// new bytes, the new ones only when the operation said done, no scratch file is left, and a
// failure names the system's cause.
TEST(SavedSearches, AFailingFileSystemLeavesTheOldFile) {
    struct Case {
        const char* name;
        std::function<Outcome(const TempDir&)> run;
        std::string after;
    };
    const std::string before = crlf({"rings = ring", cp("броня = тип=броня")});
    const std::vector<Case> cases = {
        {"save", [](const TempDir& d) { return SaveSearch(d.ws(), "rings", cp("кольцо")); },
         crlf({cp("rings = кольцо"), cp("броня = тип=броня")})},
        {"new name", [](const TempDir& d) { return SaveSearch(d.ws(), "mail", "kind=mail"); },
         crlf({"rings = ring", cp("броня = тип=броня"), "mail = kind=mail"})},
        {"removal", [](const TempDir& d) { return DeleteSavedSearch(d.ws(), "rings"); },
         crlf({cp("броня = тип=броня")})},
    };
    for (const auto& c : cases) {
        for (bool sticky : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (sticky ? ", every call from the failing one" : ""));
            TempDir dir;
            Outcome outcome;
            const int runs = test::forEachFailingCall(
                [&] { dir.write("searches.opt", before); }, [&] { outcome = c.run(dir); },
                [&](bool failed) {
                    EXPECT_EQ(dir.names(), std::vector<std::string>{"searches.opt"});
                    if (outcome.done()) {
                        EXPECT_EQ(dir.read("searches.opt"), c.after);
                    } else {
                        EXPECT_TRUE(failed);
                        EXPECT_EQ(outcome.kind, Outcome::Kind::WriteFailed);
                        EXPECT_EQ(cp1251ToUtf8(outcome.text), "Не удалось записать файл searches.opt.");
                        EXPECT_EQ(outcome.cause, systemCauseText(ENOSPC));
                        EXPECT_EQ(dir.read("searches.opt"), before);
                    }
                },
                sticky);
            EXPECT_GT(runs, 3);
        }
    }
}

// A file that exists but cannot be read is neither listed as empty nor replaced.
TEST(SavedSearches, AnUnreadableFileIsNotRewritten) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("searches.opt"));
    EXPECT_EQ(ListSavedSearches(dir.ws()).outcome.kind, Outcome::Kind::Refused);
    EXPECT_EQ(cp1251ToUtf8(ListSavedSearches(dir.ws()).outcome.text),
              "Не удалось прочитать файл searches.opt.");
    EXPECT_EQ(SaveSearch(dir.ws(), "a", "b").kind, Outcome::Kind::WriteFailed);
    EXPECT_EQ(DeleteSavedSearch(dir.ws(), "a").kind, Outcome::Kind::WriteFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("searches.opt")));
}

// A line that an editor made longer than 255 bytes cannot be read whole: its query would run cut,
// a different query. It is refused by name with the reason, the others are listed, and no save or
// removal rewrites the file (the rewrite would cut the line for good).
TEST(SavedSearches, ALineLongerThanALineIsRefusedByName) {
    const std::string longQuery = cp("вес>1 и ") + std::string(250, 'x');
    struct Case {
        const char* name;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"Windows-1251", crlf({"rings = ring", cp("длинный = ") + longQuery, cp("броня = тип=броня")})},
        {"UTF-8 whose letters make it longer once converted",
         "\xEF\xBB\xBF" +
             crlf({"rings = ring", "длинный = вес>1 и " + std::string(250, 'x'), "броня = тип=броня"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("searches.opt", c.file);
        const SavedSearchList list = ListSavedSearches(dir.ws());
        std::vector<std::string> names;
        for (const auto& s : list.searches)
            names.push_back(cp1251ToUtf8(s.name));
        EXPECT_EQ(names, (std::vector<std::string>{"rings", "броня"}));
        EXPECT_EQ(list.outcome.kind, Outcome::Kind::Refused);
        EXPECT_EQ(cp1251ToUtf8(list.outcome.text),
                  "Сохранённый поиск 'длинный' не прочитан: его строка в файле searches.opt длиннее 255 "
                  "знаков, и запрос был бы обрезан. Исправьте её в текстовом редакторе.");
        for (const Outcome& change :
             {SaveSearch(dir.ws(), "mail", "kind=mail"), DeleteSavedSearch(dir.ws(), "rings"),
              SaveSearch(dir.ws(), cp("длинный"), "kind=mail")}) {
            EXPECT_EQ(change.kind, Outcome::Kind::Refused);
            EXPECT_EQ(cp1251ToUtf8(change.text), cp1251ToUtf8(list.outcome.text));
        }
        EXPECT_EQ(dir.read("searches.opt"), c.file);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"searches.opt"});
    }
    // Two such lines: each is named.
    TempDir dir;
    dir.write("searches.opt", crlf({"a = " + longQuery, "b = " + longQuery}));
    const SavedSearchList list = ListSavedSearches(dir.ws());
    EXPECT_TRUE(list.searches.empty());
    EXPECT_EQ(cp1251ToUtf8(list.outcome.text),
              "Сохранённые поиски 'a', 'b' не прочитаны: их строки в файле searches.opt длиннее 255 "
              "знаков, и запросы были бы обрезаны. Исправьте их в текстовом редакторе.");
}
