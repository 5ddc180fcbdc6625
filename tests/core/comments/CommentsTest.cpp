// SPDX-License-Identifier: GPL-3.0-or-later
// Item comments: a record found by keywords of its first line and confirmed by the player gets the
// note, in parentheses, as its last line.
#include "core/comments/Comments.h"

#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zd;
using namespace zd::test;
using Lines = std::vector<std::string>;
using Kind = Outcome::Kind;

// Copies the views into owned strings, so the W(...) values used in the records below become
// ordinary Lines.
Lines L(std::initializer_list<std::string_view> lines) {
    return Lines(lines.begin(), lines.end());
}

// The first line holds the keywords a search can match; the lines after it are what the pane shows
// and what a note is appended after.
const Lines kRing =
    L({W("Предмет 'ring silver кольцо серебрЯное'"), W(" это броня, эту вещь можно одеть на палец."),
       W("Вес: 1, стоимость: 250, уровень: 12."), W("ИзменЯет проворность на 1.")});
const Lines kRing2 =
    L({W("Предмет 'ring gold кольцо золотое'"), W(" это броня, эту вещь можно одеть на палец."),
       W("Вес: 1, стоимость: 900, уровень: 20."), W("ИзменЯет хитролл на 2.")});
// Its last line is a comment that contains "кольцо", so a search for that word that still skips
// the helm shows that comment lines are never searched.
const Lines kHelm = L({W("Предмет 'helm шлем'"), W(" это броня, эту вещь можно одеть на голову."),
                       W("Вес: 5, стоимость: 300, уровень: 7."), W("(кольцо кольцо)")});

const std::string kBase = "master.db";

// The pane the player is asked about: the whole record, two empty lines, then the question. The
// panes kept by Player are compared with this.
Lines paneOf(const Lines& record) {
    Lines pane = record;
    pane.emplace_back();
    pane.emplace_back();
    pane.push_back(W("Это предмет, к которому необходимо добавить примечание?").str());
    return pane;
}

// Answers the offered records in turn and keeps what was shown.
struct Player {
    // Answers are used in order, one per pane offered; the vector must hold one answer for each
    // pane the test expects to be shown.
    explicit Player(std::vector<Answer> a) : answers(std::move(a)) {}
    std::vector<Answer> answers;
    std::vector<Lines> shown;
    // The lambda captures this, so the Player must outlive every call AddComment makes through it.
    ConfirmRecord callback() {
        return [this](const Lines& pane) {
            shown.push_back(pane);
            // After the push, shown.size() is the 1-based number of the current pane. With answers
            // {No, Yes}, pane 1 gets No, pane 2 gets Yes, and a third pane would get Cancel
            // because it has no answer.
            return shown.size() <= answers.size() ? answers[shown.size() - 1] : Answer::Cancel;
        };
    }
};

// A temporary folder holding only the base kBase. The calls below work on that folder, so each
// case starts from the text it was given.
struct Folder {
    TempDir td;
    explicit Folder(const std::string& base) { td.write(kBase, base); }
    CommentResult comment(const std::string& keywords, const std::string& note, Player& player) {
        return AddComment(td.ws(), kBase, keywords, note, player.callback());
    }
    std::string base() const { return td.read(kBase); }
    // "commtemp" is the scratch file the comment is written through. Every outcome, successful or
    // not, must leave it removed.
    bool scratchLeft() const { return td.exists("commtemp"); }
};

const std::string kNotFound = W("Искомый предмет не найден.").str();
const std::string kAdded = W("Примечание добавлено.").str();

TEST(Comments, KeywordsMustStandInTheFirstLine) {
    const std::string base = baseOf({kRing, kHelm});
    struct Case {
        const char* name;
        std::string keywords;
        Lines offered; // first line of the record offered, or empty
    };
    // Each case sends two No answers, so any record offered is declined and the outcome stays
    // NothingFound. The offered field then records only which record matched.
    const std::vector<Case> cases = {
        {"word of the first line", W("шлем").str(), {kHelm[0]}},
        {"word only in a later line", W("палец").str(), {}},
        {"word only in a comment line", W("кольцо шлем").str(), {}},
        {"letter case counts", W("Шлем").str(), {}},
        {"small я typed for the game's Я", W("серебряное").str(), {kRing[0]}},
        {"blanks around and between", W("  ring   серебряное ").str(), {kRing[0]}},
        {"eleven words, the last one missing",
         W("ring silver ring silver ring silver ring silver ring silver шлем").str(),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(base);
        Player player{{Answer::No, Answer::No}};
        CommentResult result = f.comment(c.keywords, W("заметка").str(), player);
        Lines offered;
        // Keeps only the first line of each pane, which is enough to tell which record was
        // offered.
        for (const auto& pane : player.shown)
            offered.push_back(pane.front());
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(result.outcome.kind, Kind::NothingFound);
        EXPECT_EQ(result.outcome.text, kNotFound);
        EXPECT_FALSE(result.hideWindow);
        // A search that ends without a Yes must leave the base byte for byte as it was.
        EXPECT_EQ(f.base(), base);
        EXPECT_FALSE(f.scratchLeft());
    }
}

// The helm sits between the two rings and is never offered: its "кольцо" is only in a comment
// line. The first ring is declined, and the note goes after the second ring's last line.
TEST(Comments, NoThenYesCommentsTheSecondMatchOnly) {
    Folder f(baseOf({kRing, kHelm, kRing2}));
    Player player{{Answer::No, Answer::Yes}};
    CommentResult result = f.comment(W("кольцо").str(), W("для воина").str(), player);
    EXPECT_EQ(player.shown, std::vector<Lines>({paneOf(kRing), paneOf(kRing2)}));
    EXPECT_EQ(result.outcome.kind, Kind::Done);
    EXPECT_EQ(result.outcome.text, kAdded);
    EXPECT_TRUE(result.hideWindow);
    // The note is written in parentheses as a new last line of kRing2, and the other records stay
    // as they were.
    EXPECT_EQ(f.base(), baseOf({kRing, kHelm, cat({kRing2, L({W("(для воина)")})})}));
    EXPECT_FALSE(f.scratchLeft());
}

// Both rings match, but the first Yes ends the search: only one pane is shown and kRing2 is left
// untouched.
TEST(Comments, FirstConfirmedRecordOnly) {
    Folder f(baseOf({kRing, kRing2}));
    Player player{{Answer::Yes}};
    EXPECT_EQ(f.comment(W("кольцо").str(), W("первое").str(), player).outcome.kind, Kind::Done);
    EXPECT_EQ(player.shown.size(), 1u);
    EXPECT_EQ(f.base(), baseOf({cat({kRing, L({W("(первое)")})}), kRing2}));
}

TEST(Comments, ParenthesesAndNotesThatDoNotFitTheirLine) {
    struct Case {
        const char* name;
        std::string note;
        std::string line;     // what commentLine makes of it
        bool refused = false; // the note does not fit one line of the base: no comment is added
    };
    // A base line holds 255 bytes, so 253 bytes of text plus two brackets is the longest note that
    // fits. 254 bytes would need 256.
    const std::string a254(254, 'a');
    const std::vector<Case> cases = {
        {.name = "in parentheses already", .note = W("(мой)").str(), .line = W("(мой)").str()},
        {.name = "without parentheses", .note = W("мой").str(), .line = W("(мой)").str()},
        {.name = "without the closing one", .note = W("(мой").str(), .line = W("(мой)").str()},
        {.name = "without the opening one", .note = W("мой)").str(), .line = W("(мой)").str()},
        {.name = "blank typed before the note", .note = W(" мой").str(), .line = W("( мой)").str()},
        {.name = "blanks kept inside", .note = W("мой   лучший ").str(), .line = W("(мой   лучший )").str()},
        {.name = "only an opening parenthesis", .note = "(", .line = "()"},
        {.name = "only a closing parenthesis", .note = ")", .line = "()"},
        {.name = "small я kept as typed", .note = W("моя").str(), .line = W("(моя)").str()},
        {.name = "253 characters, the longest that fits",
         .note = std::string(253, 'a'),
         .line = "(" + std::string(253, 'a') + ")"},
        {.name = "253 characters and a closing one",
         .note = std::string(253, 'a') + ")",
         .line = "(" + std::string(253, 'a') + ")"},
        {.name = "255 characters in parentheses",
         .note = "(" + std::string(253, 'a') + ")",
         .line = "(" + std::string(253, 'a') + ")"},
        // A note cut at 255 bytes would lose its closing bracket: refused instead.
        {.name = "254 characters", .note = a254, .line = "(" + a254, .refused = true},
        {.name = "254 characters and a closing one", .note = a254 + ")", .line = "(" + a254, .refused = true},
        {.name = "opening one and 254 characters", .note = "(" + a254, .line = "(" + a254, .refused = true},
        {.name = "300 characters", .note = std::string(300, 'a'), .line = "(" + a254, .refused = true},
        // A note given with line breaks (a script's argument) would lose what follows the break, or
        // split the record: refused.
        {.name = "line break in the note",
         .note = W("мой\r\nвторой").str(),
         .line = W("(мой)").str(),
         .refused = true},
        {.name = "marker after a line break", .note = "x\n<<--VORN-->>\ny", .line = "(x)", .refused = true},
    };
    // commentLine is checked on every case, refused ones too. For those it shows what a cut line
    // would be, for example "(" followed by 254 'a' when the note is 300 bytes long, and
    // AddComment must then refuse the note instead of writing that line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commentLine(c.note), c.line);
        Folder f(baseOf({kHelm, kRing}));
        Player player{{Answer::Yes}};
        const CommentResult r = f.comment(W("шлем").str(), c.note, player);
        if (c.refused) {
            EXPECT_EQ(r.outcome.kind, Kind::BadInput);
            EXPECT_FALSE(r.outcome.text.empty());
            // A refused note must leave the base unchanged even though the player answered Yes.
            EXPECT_EQ(f.base(), baseOf({kHelm, kRing}));
        } else {
            EXPECT_EQ(r.outcome.kind, Kind::Done);
            EXPECT_EQ(f.base(), baseOf({cat({kHelm, {c.line}}), kRing}));
        }
    }
}

// The second search runs on the base the first one wrote, so the pane it shows already ends with
// "(первый)", and the new note goes after it.
TEST(Comments, SecondCommentFollowsTheFirst) {
    Folder f(baseOf({kRing, kHelm}));
    Player first{{Answer::Yes}}, second{{Answer::Yes}};
    f.comment(W("шлем").str(), W("первый").str(), first);
    f.comment(W("шлем").str(), W("второй").str(), second);
    EXPECT_EQ(second.shown, std::vector<Lines>({paneOf(cat({kHelm, L({W("(первый)")})}))}));
    EXPECT_EQ(f.base(), baseOf({kRing, cat({kHelm, L({W("(первый)"), W("(второй)")})})}));
}

TEST(Comments, LastRecordOfTheBase) {
    Folder f(baseOf({kRing, kHelm}));
    Player player{{Answer::Yes}};
    f.comment(W("шлем").str(), W("в конце").str(), player);
    const std::string base = f.base();
    // The base must end with the note, a CRLF, the marker line and a final CRLF: commenting the
    // last record still closes it with a marker.
    const std::string tail = W("(в конце)").str() + "\r\n<<--VORN-->>\r\n";
    ASSERT_GE(base.size(), tail.size());
    EXPECT_EQ(base.substr(base.size() - tail.size()), tail);
    EXPECT_EQ(base, baseOf({kRing, cat({kHelm, L({W("(в конце)")})})}));
}

TEST(Comments, RecordsLongerThan25Lines) {
    Lines longRecord = kRing2;
    // Grows the record to 26 lines. The whole record must still be shown and the note still lands
    // after its last line.
    while (longRecord.size() < 26)
        longRecord.push_back(W("ИзменЯет здоровье на 1.").str());
    Folder f(baseOf({longRecord, kHelm}));
    Player player{{Answer::Yes}};
    f.comment(W("золотое").str(), W("длинное").str(), player);
    EXPECT_EQ(player.shown, std::vector<Lines>({paneOf(longRecord)}));
    EXPECT_EQ(f.base(), baseOf({cat({longRecord, L({W("(длинное)")})}), kHelm}));
}

TEST(Comments, UnterminatedLastRecord) {
    // The helm follows the last marker with no marker of its own, so it forms a last record that
    // is not closed.
    const std::string base = baseOf({kRing}) + crlf(kHelm);
    {
        SCOPED_TRACE("Да");
        Folder f(base);
        Player player{{Answer::Yes}};
        EXPECT_EQ(f.comment(W("шлем").str(), W("без маркера").str(), player).outcome.kind, Kind::Done);
        EXPECT_EQ(player.shown, std::vector<Lines>({paneOf(kHelm)}));
        // On Yes the record gets its note and is closed by a marker, giving the same text baseOf
        // builds.
        EXPECT_EQ(f.base(), baseOf({kRing, cat({kHelm, L({W("(без маркера)")})})}));
    }
    {
        SCOPED_TRACE("Нет");
        Folder f(base);
        Player player{{Answer::No}};
        EXPECT_EQ(f.comment(W("шлем").str(), W("без маркера").str(), player).outcome.kind,
                  Kind::NothingFound);
        EXPECT_EQ(f.base(), base);
        EXPECT_FALSE(f.scratchLeft());
    }
    {
        SCOPED_TRACE("no line end at the very end");
        // Drops the final CRLF (2 bytes), so the unclosed record also ends without a line end. The
        // result must still be the properly closed form.
        Folder f(base.substr(0, base.size() - 2));
        Player player{{Answer::Yes}};
        f.comment(W("шлем").str(), W("без маркера").str(), player);
        EXPECT_EQ(f.base(), baseOf({kRing, cat({kHelm, L({W("(без маркера)")})})}));
    }
}

TEST(Comments, EmptyRecordBeforeTheMatch) {
    // A lone marker at the start forms an empty record before the helm. It must be kept as it is
    // in front of the commented record.
    const std::string base = crlf({"<<--VORN-->>"}) + baseOf({kHelm});
    Folder f(base);
    Player player{{Answer::Yes}};
    f.comment(W("шлем").str(), W("x").str(), player);
    EXPECT_EQ(f.base(), crlf({"<<--VORN-->>"}) + baseOf({cat({kHelm, {"(x)"}})}));
}

TEST(Comments, CancelChangesNothing) {
    const std::string base = baseOf({kRing, kHelm, kRing2});
    Folder f(base);
    // No on the first ring, Cancel on the helm's neighbour kRing2. Cancel ends the search as
    // Refused with the window hidden, and nothing is written.
    Player player{{Answer::No, Answer::Cancel}};
    CommentResult result = f.comment(W("кольцо").str(), W("заметка").str(), player);
    EXPECT_EQ(player.shown.size(), 2u);
    EXPECT_EQ(result.outcome.kind, Kind::Refused);
    EXPECT_EQ(result.outcome.text, W("Примечание не добавлено: отменено.").str());
    EXPECT_TRUE(result.hideWindow);
    EXPECT_EQ(f.base(), base);
    EXPECT_FALSE(f.scratchLeft());
}

TEST(Comments, NoteCheckedBeforeKeywords) {
    struct Case {
        const char* name;
        std::string keywords, note;
        Kind outcome;
        std::string status;
        bool clearNote, clearKeywords;
    };
    const std::string noNote = W("Сначала необходимо ввести примечание.").str();
    const std::string noKeywords = W("Необходимо ввести хотя бы одно ключевое слово.").str();
    // The note is checked first: with both fields empty, only the note is reported and only the
    // note field is cleared. A note of blanks or control bytes counts as empty.
    const std::vector<Case> cases = {
        {.name = "both empty",
         .keywords = "",
         .note = "",
         .outcome = Kind::Refused,
         .status = noNote,
         .clearNote = true,
         .clearKeywords = false},
        {.name = "note of blanks",
         .keywords = W("шлем").str(),
         .note = "   ",
         .outcome = Kind::Refused,
         .status = noNote,
         .clearNote = true,
         .clearKeywords = false},
        {.name = "note of control bytes",
         .keywords = W("шлем").str(),
         .note = "\t \x01",
         .outcome = Kind::Refused,
         .status = noNote,
         .clearNote = true,
         .clearKeywords = false},
        {.name = "keywords empty",
         .keywords = "",
         .note = W("заметка").str(),
         .outcome = Kind::Refused,
         .status = noKeywords,
         .clearNote = false,
         .clearKeywords = true},
        {.name = "keywords of blanks",
         .keywords = "    ",
         .note = W("заметка").str(),
         .outcome = Kind::Refused,
         .status = noKeywords,
         .clearNote = false,
         .clearKeywords = true},
    };
    const std::string base = baseOf({kHelm});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(base);
        Player player{{Answer::Yes}};
        CommentResult result = f.comment(c.keywords, c.note, player);
        EXPECT_EQ(result.outcome.kind, c.outcome);
        EXPECT_EQ(result.outcome.text, c.status);
        EXPECT_EQ(result.clearNote, c.clearNote);
        EXPECT_EQ(result.clearKeywords, c.clearKeywords);
        EXPECT_FALSE(result.hideWindow);
        // Input refused before the search means no pane is ever shown.
        EXPECT_TRUE(player.shown.empty());
        EXPECT_EQ(f.base(), base);
        EXPECT_FALSE(f.scratchLeft());
    }
}

TEST(Comments, MissingOrEmptyBase) {
    // A missing base and an empty one both give NothingFound with no pane. A missing base must not
    // be created by the attempt.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "empty base" : "missing base");
        TempDir td;
        if (exists) td.write(kBase, "");
        Player player{{Answer::Yes}};
        CommentResult result = AddComment(td.ws(), kBase, W("шлем").str(), W("x").str(), player.callback());
        EXPECT_EQ(result.outcome.kind, Kind::NothingFound);
        EXPECT_EQ(result.outcome.text, kNotFound);
        EXPECT_TRUE(player.shown.empty());
        EXPECT_FALSE(td.exists("commtemp"));
        EXPECT_EQ(td.exists(kBase), exists);
    }
}

// Whichever changing call fails, the base is either commented completely or left as it was, and
// no scratch file stays behind.
TEST(Comments, FailingWriteLeavesTheBaseAsItWas) {
    const std::string base = baseOf({kRing, kHelm, kRing2});
    const std::string commented = baseOf({kRing, cat({kHelm, L({W("(x)")})}), kRing2});

    // With 0 nothing is made to fail. This run only counts the calls a successful comment makes,
    // and that count bounds the loop below.
    FailingFileSystem counting(0);
    {
        Folder f(base);
        FileSystemGuard guard(&counting);
        Player player{{Answer::Yes}};
        ASSERT_EQ(f.comment(W("шлем").str(), "x", player).outcome.kind, Kind::Done);
    }
    // At least three counted calls are expected, so the loop covers more than a single point of
    // failure.
    ASSERT_GE(counting.calls(), 3);

    int failures = 0;
    // Run k makes the k-th call fail. Each run starts from a fresh copy of the base.
    for (int k = 1; k <= counting.calls(); ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        Folder f(base);
        FailingFileSystem failing(k);
        CommentResult result;
        {
            FileSystemGuard guard(&failing);
            Player player{{Answer::Yes}};
            result = f.comment(W("шлем").str(), "x", player);
        }
        EXPECT_FALSE(f.scratchLeft());
        // A failure late enough may still leave a fully written base reported as Done. Anything in
        // between is not allowed.
        if (result.outcome.kind == Kind::Done) {
            EXPECT_EQ(f.base(), commented);
            continue;
        }
        ++failures;
        EXPECT_EQ(result.outcome.kind, Kind::WriteFailed);
        EXPECT_EQ(f.base(), base);
        EXPECT_FALSE(result.hideWindow);
        // A failure in the folder of kept states names that folder: the base itself is writable.
        const std::string kept = keptStateFailureText(failing.failedPath(), kBase);
        EXPECT_EQ(result.outcome.text, kept.empty() ? W("Не удалось записать базу ").str() + kBase +
                                                          W(". База осталась без изменений.").str()
                                                    : kept);
    }
    // At least three of the failing calls must surface as WriteFailed, not all end in Done.
    EXPECT_GE(failures, 3);
}

// The number of earlier states kept of the base.
std::size_t keptStates(const TempDir& td) {
    std::size_t n = 0;
    for (const auto& name : td.kept(kBase))
        n += name.ends_with(".state");
    return n;
}

// A comment once added is corrected or removed from the record as shown: the base is rewritten
// with only that line changed, and one earlier state is kept per change.
TEST(Comments, ACommentIsCorrectedAndRemoved) {
    // 255 bytes with no closing bracket: the shape of a note that was cut to fit its line.
    const std::string cutNote = "(" + std::string(254, 'x');
    const Lines helmCut = cat({kHelm, L({cutNote})});
    Folder f(baseOf({kRing, helmCut, kRing2}));

    CommentChange r = EditComment(f.td.ws(), kBase, 2, helmCut, 3, W("(для мага)").str());
    EXPECT_EQ(r.outcome.kind, Kind::Done);
    EXPECT_EQ(r.outcome.text, W("Примечание изменено.").str());
    const Lines corrected = L({kHelm[0], kHelm[1], kHelm[2], W("(для мага)"), cutNote});
    EXPECT_EQ(r.lines, corrected);
    EXPECT_EQ(f.base(), baseOf({kRing, corrected, kRing2}));
    EXPECT_EQ(keptStates(f.td), 1u);
    EXPECT_FALSE(f.scratchLeft());

    // The note without its brackets gets them, as a new comment does; a note cut by an older
    // program is a comment that can be put right.
    r = EditComment(f.td.ws(), kBase, 2, corrected, 4, W("полный текст").str());
    EXPECT_EQ(r.outcome.kind, Kind::Done);
    const Lines mended = L({kHelm[0], kHelm[1], kHelm[2], W("(для мага)"), W("(полный текст)")});
    EXPECT_EQ(r.lines, mended);
    EXPECT_EQ(keptStates(f.td), 2u);

    r = RemoveComment(f.td.ws(), kBase, 2, mended, 3);
    EXPECT_EQ(r.outcome.kind, Kind::Done);
    EXPECT_EQ(r.outcome.text, W("Примечание удалено.").str());
    const Lines removed = L({kHelm[0], kHelm[1], kHelm[2], W("(полный текст)")});
    EXPECT_EQ(r.lines, removed);
    EXPECT_EQ(f.base(), baseOf({kRing, removed, kRing2}));
    EXPECT_EQ(keptStates(f.td), 3u);

    // The same note again changes nothing and keeps nothing.
    r = EditComment(f.td.ws(), kBase, 2, removed, 3, W("полный текст").str());
    EXPECT_EQ(r.outcome.kind, Kind::Done);
    EXPECT_EQ(r.outcome.text, W("Примечание не изменилось.").str());
    EXPECT_EQ(keptStates(f.td), 3u);
}

TEST(Comments, ACorrectionThatCannotBeMadeChangesNothing) {
    const std::string base = baseOf({kRing, kHelm, kRing2});
    struct Case {
        const char* name;
        std::uint64_t index;
        Lines shown;
        std::size_t line;
        std::optional<std::string> note; // none: a removal
        Kind kind;
        std::string text;
    };
    const std::string changed =
        W("Описание в базе изменилось после того, как было показано: откройте его снова.").str();
    const std::vector<Case> cases = {
        {"the record is no longer as shown", 2, cat({kHelm, L({W("(ещё)")})}), 3, W("x").str(), Kind::Refused,
         changed},
        {"another record stands at its number", 1, kHelm, 3, std::nullopt, Kind::Refused, changed},
        {"the base has fewer records", 7, kHelm, 3, W("x").str(), Kind::Refused, changed},
        {"a line that is no comment", 2, kHelm, 2, W("x").str(), Kind::Refused,
         W("Эта строка описания — не примечание.").str()},
        {"the first line", 2, kHelm, 0, std::nullopt, Kind::Refused,
         W("Эта строка описания — не примечание.").str()},
        {"an empty note", 2, kHelm, 3, "  ", Kind::BadInput,
         W("Сначала необходимо ввести примечание.").str()},
        {"a note of two lines", 2, kHelm, 3, "a\nb", Kind::BadInput,
         W("Примечание должно быть одной строкой, без переводов строки.").str()},
        {"a note longer than its line", 2, kHelm, 3, std::string(254, 'x'), Kind::BadInput,
         W("Примечание слишком длинное: вместе со скобками в строке базы умещается 255 знаков.").str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(base);
        const CommentChange r = c.note ? EditComment(f.td.ws(), kBase, c.index, c.shown, c.line, *c.note)
                                       : RemoveComment(f.td.ws(), kBase, c.index, c.shown, c.line);
        EXPECT_EQ(r.outcome.kind, c.kind);
        // Both texts are compared after conversion to UTF-8.
        EXPECT_EQ(cp1251ToUtf8(r.outcome.text), cp1251ToUtf8(c.text));
        // A refused change returns the lines as they were shown, and keeps no state.
        EXPECT_EQ(r.lines, c.shown);
        EXPECT_EQ(f.base(), base);
        EXPECT_FALSE(f.scratchLeft());
        EXPECT_EQ(keptStates(f.td), 0u);
    }
}

// Whichever changing call fails, the comment is changed completely or the base stays as it was.
TEST(Comments, AFailingCorrectionLeavesTheBaseAsItWas) {
    const std::string base = baseOf({kRing, kHelm, kRing2});
    const std::string after = baseOf({kRing, L({kHelm[0], kHelm[1], kHelm[2], W("(x)")}), kRing2});
    FailingFileSystem counting(0);
    {
        Folder f(base);
        FileSystemGuard guard(&counting);
        ASSERT_EQ(EditComment(f.td.ws(), kBase, 2, kHelm, 3, "x").outcome.kind, Kind::Done);
    }
    int failures = 0;
    for (int k = 1; k <= counting.calls(); ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        Folder f(base);
        FailingFileSystem failing(k);
        CommentChange result;
        {
            FileSystemGuard guard(&failing);
            result = EditComment(f.td.ws(), kBase, 2, kHelm, 3, "x");
        }
        EXPECT_FALSE(f.scratchLeft());
        if (result.outcome.kind == Kind::Done) {
            EXPECT_EQ(f.base(), after);
            continue;
        }
        ++failures;
        EXPECT_EQ(result.outcome.kind, Kind::WriteFailed);
        // On failure the returned lines are still the shown ones, kHelm, not the edited ones.
        EXPECT_EQ(result.lines, kHelm);
        EXPECT_EQ(f.base(), base);
    }
    EXPECT_GE(failures, 3);
}

} // namespace

namespace {

// A base larger than the scratch file's write buffer: its copy goes out while the records are
// still being offered.
TEST(Comments, AUtf8BaseStaysUtf8) {
    // An editor converted the base; its keywords are still found and the note goes in as UTF-8.
    const std::string before = baseOf({kRing, kHelm});
    const std::string after = baseOf({cat({kRing, {W("(для ловкача)").str()}}), kHelm});
    // The case with the mark expects the mark kept at the start of the rewritten base.
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(mark.empty() ? "without a byte-order mark" : "with one");
        // The base is the same records converted to UTF-8. Keywords given in the W form must still
        // find the ring, and the note must be stored in UTF-8 like the rest of the base.
        Folder f(mark + toUtf8("CP1251", before));
        Player player({Answer::Yes});
        CommentResult r = f.comment(W("кольцо серебрЯное").str(), W("для ловкача").str(), player);
        EXPECT_EQ(r.outcome.kind, Kind::Done);
        EXPECT_EQ(player.shown, std::vector<Lines>{paneOf(kRing)});
        EXPECT_EQ(f.base(), mark + toUtf8("CP1251", after));
    }
}

TEST(CommentsLarge, BaseLargerThanTheWriteBuffer) {
    std::vector<Lines> records;
    for (int i = 0; i < 4000; ++i) {
        records.push_back(kRing);
        // Each record gets its own number in its first line, so a keyword can pick out exactly one
        // record.
        records.back()[0] = W("Предмет 'ring № ").str() + std::to_string(i) + "'";
    }
    const std::string base = baseOf(records);
    // More than 1 << 19 bytes (524288), larger than the scratch file's write buffer.
    ASSERT_GT(base.size(), 1u << 19);
    // The expected result: "(x)" appended to the last record, record 3999.
    records.back().push_back("(x)");
    const std::string commented = baseOf(records);

    Folder f(base);
    Player player({Answer::Yes});
    // Only record 3999 has "3999'" in its first line. The match is therefore near the end, after
    // most of the base has been copied out.
    EXPECT_EQ(f.comment(W("№ 3999'").str(), "x", player).outcome.kind, Kind::Done);
    EXPECT_EQ(f.base(), commented);

    // Any changing call failing, the mid-scan writes included.
    FailingFileSystem counting(0);
    {
        Folder g(base);
        FileSystemGuard guard(&counting);
        Player p({Answer::Yes});
        g.comment(W("№ 3999'").str(), "x", p);
    }
    // Every call counted above fails once in turn, including the writes made while the search is
    // still running.
    for (int k = 1; k <= counting.calls(); ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        Folder g(base);
        FailingFileSystem failing(k);
        CommentResult result;
        {
            FileSystemGuard guard(&failing);
            Player p({Answer::Yes});
            result = g.comment(W("№ 3999'").str(), "x", p);
        }
        // Each run must end with the base either fully commented or untouched, and never partly
        // written.
        EXPECT_EQ(g.base(), result.outcome.kind == Kind::Done ? commented : base);
        EXPECT_FALSE(g.scratchLeft());
    }
}

} // namespace
