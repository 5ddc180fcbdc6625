// The command-line front run as a player's script runs it: a real process on a real folder,
// reading its standard output, standard error and exit status.
#include "support/TempDir.h"

#include "storage/Cp1251.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace zd;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;

namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun cli(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    std::string cmd = std::string(ZIRUDERE_CLI) + " -C " + quote(dir.path());
    for (const auto& a : args) cmd += " " + quote(a);
    // Beside the folder, not in it, and named after it: tests run in parallel.
    std::string inFile = dir.path() + ".stdin";
    {
        std::ofstream in(inFile, std::ios::binary);
        in << input;
    }
    std::string errFile = dir.path() + ".stderr";
    cmd += " <" + quote(inFile) + " 2>" + quote(errFile);
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream err(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(inFile.c_str());
    std::remove(errFile.c_str());
    return r;
}

const std::vector<std::string> kRing = {
    "Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
    "Особые свойства: волшебное", "Вес: 1, стоимость: 250, уровень: 12.", "ИзменЯет хитролл на 2."};
const std::vector<std::string> kHelm = {
    "Предмет 'helm iron шлем железный'", " это броня, эту вещь можно одеть на голову.", "Особые свойства: нет",
    "Вес: 6, стоимость: 150, уровень: 5.", "Прочность: 80.", "ИзменЯет здоровье на 10."};
const std::vector<std::string> kMail = {
    "Предмет 'mail chain кольчуга'", " это броня, эту вещь можно одеть на тело.", "Особые свойства: нет",
    "Вес: 15, стоимость: 400, уровень: 8.", "ИзменЯет армор класс на -12.", "Толщина этой вещи ->*:*:::::"};

// A base written in Windows-1251 from UTF-8 lines.
std::string base(std::initializer_list<std::vector<std::string>> records) {
    std::string out;
    for (const auto& r : records) {
        std::string bytes;
        for (const auto& line : rec(r)) {
            std::string l;
            utf8ToCp1251(line, l);
            bytes += l + "\r\n";
        }
        out += bytes;
    }
    return out;
}

} // namespace

TEST(Cli, PreparesTheFolderAndCounts) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    dir.write("other.DB", "");
    CliRun r = cli(dir, {"count"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Всего описаний в базе: 2\n");
    // The start-up bookkeeping: default options, and flags for every base.
    EXPECT_NE(dir.read("base.opt").find("defbase = master.db\r\n"), std::string::npos);
    EXPECT_NE(dir.read("base.opt").find("other.DB = 00000"), std::string::npos);

    r = cli(dir, {"bases"});
    EXPECT_EQ(r.out, "master.db 00000 *\nother.DB 00000\n");
    r = cli(dir, {"-b", "other.DB", "count"});
    EXPECT_EQ(r.out, "Всего описаний в базе: 0\n");
}

TEST(Cli, OptionsGetSetDeleteInUtf8AndRaw) {
    TempDir dir;
    EXPECT_EQ(cli(dir, {"option", "set", "note", "кольцо"}).status, 0);
    EXPECT_EQ(cli(dir, {"option", "get", "note"}).out, "кольцо\n");
    EXPECT_NE(dir.read("base.opt").find(W("note = кольцо").str()), std::string::npos);
    EXPECT_EQ(cli(dir, {"--raw", "option", "get", "note"}).out, W("кольцо").str() + "\n");
    EXPECT_EQ(cli(dir, {"option", "delete", "note"}).status, 0);
    EXPECT_EQ(cli(dir, {"option", "get", "note"}).out, "\n");
    // A character Windows-1251 lacks cannot be stored: bad usage.
    EXPECT_EQ(cli(dir, {"option", "set", "note", "☺"}).status, 2);
}

TEST(Cli, SearchPrintsRecordsAndItsStatus) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    CliRun r = cli(dir, {"search", "-k", "кольцо"});
    EXPECT_EQ(r.status, 0);
    std::string expected;
    for (const auto& l : kRing) expected += l + "\n";
    expected += "<--==-->\nПоиск завершен. Найдено предметов: 1\n";
    EXPECT_EQ(r.out, expected);

    r = cli(dir, {"search", "-t", "тело", "--thickness", "*:*:::::", "--param", "AC"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("кольчуга"), std::string::npos);
    EXPECT_EQ(r.out.find("ring"), std::string::npos);

    r = cli(dir, {"search", "-k", "sword"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Поиск завершен. Совпадений нет\n");

    r = cli(dir, {"search", "--min", "abc"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "'abc' is not a valid integer value.\n");

    r = cli(dir, {"--color", "always", "search", "-k", "ring"});
    EXPECT_NE(r.out.find("\x1b[1;31mПредмет 'ring"), std::string::npos);
    EXPECT_NE(r.out.find("\x1b[1;32mИзменЯет хитролл"), std::string::npos);

    EXPECT_EQ(cli(dir, {"search", "--param", "нет такого"}).status, 2);
}

TEST(Cli, ImportAddsNewItemsAndRefusesAMissingLog) {
    TempDir dir;
    dir.write("master.db", base({kRing}));
    std::string log = "\r\n";
    for (const auto& l : kMail) log += l + "\r\n";
    log += "\r\n";
    std::string cp;
    utf8ToCp1251(log, cp);
    dir.write("game.log", cp);
    CliRun r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 1\nВсего описаний в базе: 2\n");
    r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 0\nВсего описаний в базе: 2\n");
    // A UTF-8 log, detected or named.
    std::string utf8Log = "\r\n";
    for (const auto& l : kHelm) utf8Log += l + "\r\n";
    dir.write("utf8.log", utf8Log);
    r = cli(dir, {"import", "--encoding", "cp1251", dir.file("utf8.log")});
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 0\nВсего описаний в базе: 2\n");
    r = cli(dir, {"import", dir.file("utf8.log"), "--encoding", "utf-8"});
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 1\nВсего описаний в базе: 3\n");
    EXPECT_EQ(cli(dir, {"import", "--encoding", "latin1", dir.file("utf8.log")}).status, 2);
    r = cli(dir, {"import", dir.file("none.log")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Такого файла не существует!\n");
}

TEST(Cli, ImportOfALogInTwoEncodingsSaysSoAfterTheEndText) {
    // A client update switched the log from Windows-1251 to UTF-8 part-way.
    TempDir dir;
    dir.write("master.db", base({kRing}));
    std::string cpPart = "\r\n", utf8Part = "\r\n";
    for (const auto& l : kMail)
        cpPart += l + "\r\n";
    for (const auto& l : kHelm)
        utf8Part += l + "\r\n";
    dir.write("game.log", test::fromUtf8("CP1251", cpPart) + utf8Part);
    CliRun r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Обновление базы завершено. Добавлено предметов: 2\n"
              "Лог записан в разных кодировках: строки в UTF-8 и в Windows-1251 прочитаны каждая в своей.\n"
              "Всего описаний в базе: 3\n");
}

TEST(Cli, CommentWithScriptedAnswers) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    // Both records hold "Предмет" in their first line: no to the first, yes to the second.
    CliRun r = cli(dir, {"comment", "-k", "Предмет", "-n", "из клада", "--answers", "нд"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Это предмет, к которому необходимо добавить примечание?"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "Примечание добавлено.\n");
    std::vector<std::string> mail = kMail;
    mail.push_back("(из клада)");
    EXPECT_EQ(dir.read("master.db"), base({kRing, mail}));

    const std::string before = dir.read("master.db");
    r = cli(dir, {"comment", "-k", "Предмет", "-n", "x", "--answers", "n"}); // the answers run out: cancel
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("master.db"), before);
    EXPECT_FALSE(dir.exists("commtemp"));
}

TEST(Cli, RepairCommands) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail, kRing}));
    CliRun r = cli(dir, {"dedupe"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Удаляем: " + kRing[0] + "\nУдалено дубликатов: 1\nВсего описаний в базе: 2\n");

    r = cli(dir, {"add-item"}, "Предмет 'stone камень'\nпросто камень\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Предмет 'stone камень'\n");
    r = cli(dir, {"effectless"});
    EXPECT_EQ(r.out, "Предмет 'stone камень'\nпросто камень\n<<--VORN-->>\n");
    r = cli(dir, {"wrong-lines"});
    EXPECT_EQ(r.out, "Удалена строка: \"просто камень\"\n   из предмета 'stone камень'\n"
                     "Удалена строка: \"Предмет 'stone камень'\"\n   из предмета 'stone камень'\n"
                     "Удалено неправильных строк: 2\n");
}

TEST(Cli, CreateAndEditBases) {
    TempDir dir;
    dir.write("master.db", base({kRing}));
    EXPECT_EQ(cli(dir, {"create", "new.db", "--flags", "10100"}).status, 0);
    EXPECT_EQ(cli(dir, {"-b", "new.db", "flags"}).out, "10100\n");
    CliRun r = cli(dir, {"create", "new.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Такой файл уже существует!\n");
    EXPECT_EQ(cli(dir, {"create", "x.db", "--flags", "12"}).status, 2);

    EXPECT_EQ(cli(dir, {"flags", "--set", "11111", "--rename", "main.db"}).status, 0);
    EXPECT_FALSE(dir.exists("master.db"));
    EXPECT_EQ(dir.read("main.db"), base({kRing}));
    EXPECT_EQ(cli(dir, {"bases"}).out, "main.db 11111 *\nnew.db 10100\n");
}
