// SPDX-License-Identifier: GPL-3.0-or-later
// Saved searches: named queries in "searches.opt", read afresh by every call, changed only by a
// whole rewrite that leaves the old file on any failure.
#include "items/SavedSearches.h"

#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "items/Query.h"
#include "storage/Cp1251.h"
#include "storage/FileSystem.h"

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

    // The same name takes the new query in its place.
    EXPECT_EQ(SaveSearch(again, cp("кольца"), cp("слот~палец")).kind, Outcome::Kind::Done);
    EXPECT_EQ(listed(dir.ws()), (std::vector<std::string>{"кольца = слот~палец", "ac = armor class<=-5"}));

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
