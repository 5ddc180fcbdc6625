// SPDX-License-Identifier: GPL-3.0-or-later
// zirudere-cli: the operations of the windows' program for scripts, benchmarks and terminals. It
// parses arguments, converts text, calls one core operation and prints what it returns.
#include "Version.h"
#include "core/backups/Backups.h"
#include "core/bases/Bases.h"
#include "core/comments/Comments.h"
#include "core/export/Export.h"
#include "core/export/HtmlPage.h"
#include "core/follow/LogFollower.h"
#include "core/follow/LogWatch.h"
#include "core/import/ImportLog.h"
#include "core/items/ItemTable.h"
#include "core/items/ItemVersions.h"
#include "core/kept/KeptStates.h"
#include "core/model/LineColour.h"
#include "core/query/Query.h"
#include "core/query/SavedSearches.h"
#include "core/repair/Repair.h"
#include "core/search/Search.h"
#include "core/search/Tables.h"
#include "core/startup/Startup.h"
#include "core/storage/Base.h"
#include "core/storage/BaseName.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/OutputFile.h"
#include "core/storage/TextFile.h"
#include "core/storage/Workspace.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"
#include "core/texts/Outcome.h"
#include "core/texts/Texts.h"
#include "core/versions/VersionStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

using namespace zd;

namespace {

// The exit status of every outcome, in one place.
int exitStatus(Outcome::Kind kind) {
    switch (kind) {
    case Outcome::Kind::Done:
        return 0;
    case Outcome::Kind::NothingFound:
    case Outcome::Kind::Refused:
        return 1;
    case Outcome::Kind::BadInput:
        return 2;
    case Outcome::Kind::WriteFailed:
        return 3;
    }
    return 1;
}

// The help text, in UTF-8 as a terminal shows it. The manual page zirudere-cli(1) is made from it
// at build time (tools/manpage.sh reads its layout: the usage line, a one-line summary, titled
// sections of entries, running text).
const char* kUsage =
    R"(Использование: zirudere-cli [КЛЮЧИ] КОМАНДА [АРГУМЕНТЫ]

Операции ZIRUdere из терминала: импорт журналов игры, поиск и правка баз предметов.

Ключи:
  -C, --dir ПАПКА    работать в ПАПКЕ (по умолчанию текущая папка); относительные пути
                     к журналам и файлам считаются от неё
  -b, --base ИМЯ     текущая база (по умолчанию "defbase" из base.opt)
  --raw              тексты на входе и выходе в байтах Windows-1251, как в файлах
  --color КОГДА      auto, always или never: раскрашивать найденные описания, как окно
  -h, --help         эта справка
  --version          версия

Команды:
  count                                  число описаний в базе
  import ЖУРНАЛ [--encoding auto|cp1251|utf-8|koi8-r|utf-16]
                                         добавить предметы из журнала игры
                                         ("-" — стандартный ввод)
  watch ЖУРНАЛ [--from-start]            следить за журналом, пока игра его пишет:
                                         новые предметы сразу добавляются в базу
                                         (с конца журнала или с его начала);
                                         остановка — Ctrl+C или SIGTERM, и описание
                                         в конце журнала, все строки которого
                                         дописаны, тогда тоже добавляется
  search [-k СЛОВА] [-p ТЕКСТ] [--param ИМЯ]... [--min N] [--max N] [-t ТИП]
         [--thickness МАСКА] [--where ЗАПРОС | --saved ИМЯ]
                                         поиск; с --where описание должно ответить
                                         и запросу (см. ниже), с --saved — запросу
                                         сохранённого поиска
  dedupe                                 удалить дубликаты
  effectless                             предметы без эффектов
  wrong-lines                            удалить неправильные строки
  add-item [ФАЙЛ]                        добавить описание из файла или со стандартного ввода
  comment -k СЛОВА -n ПРИМЕЧАНИЕ [--answers ОТВЕТЫ]
                                         добавить примечание (ответы: y/n/c или д/н/о)
  bases                                  список баз
  create ИМЯ [--flags FFFFF] [--default]
                                         создать базу
  flags [--set FFFFF] [--default] [--rename НОВОЕ]
                                         флаги, переименование текущей базы
  option get КЛЮЧ | option set КЛЮЧ ЗНАЧЕНИЕ | option delete КЛЮЧ
  export [--format json|csv|html] [--out ФАЙЛ] [ЗАПРОС]
                                         описания базы (или отвечающие запросу)
                                         как таблица полей (UTF-8); ФАЙЛ "-" —
                                         стандартный вывод
  searches | searches save ИМЯ ЗАПРОС | searches delete ИМЯ
                                         сохранённые запросы папки (searches.opt)
  backups                                сохранённые прежние состояния текущей базы
                                         (новые первыми: время, изменение, описаний)
  undo [N]                               отменить последнее изменение текущей базы
                                         (с N — вернуть N-е состояние списка backups)
  versions [ЗАПРОС]                      предметы с сохранёнными версиями (или
                                         отвечающие запросу): номера версий и
                                         разброс различающихся чисел (хитролл 2–4)
  versions --delete N                    удалить версию N (отменяется командой undo)

Запрос: сравнения полей и параметров через и/and, или/or, не/not и скобки:
  уровень<=20 и (хитролл>=2 или "armor class"<=-5) и не свойство=личное
Поля: уровень/level, вес/weight, цена/price, рента/rent, прочность/durability,
тип/kind, слот/wear, свойство/property, эффект/effect, сопротивление/resist,
класс/weapon_class, урон/damage (средний), артефакт/artefact (да или нет),
хранится/storable (да или нет; хранится=нет или рента=нет — вещи, которые нельзя
хранить), версий/versions (число сохранённых версий); параметр — как в строке
"ИзменЯет" (армор класс), по-английски (armor class) или как в списке параметров (AC).
Знаки: >= <= > < = != и ~ (содержит).
Слово без знака ищется в имени предмета; значение с пробелами — в кавычках.
Параметр, которого предмет не меняет, равен 0 в любом сравнении чисел:
проворность!=0 — вещи, меняющие проворность, проворность=0 — не меняющие.
У предмета с версиями сравнение чисел и параметров верно, если верно для описания
или любой версии; хитролл!=2 — ни у одной из них нет 2, все(хитролл>=2) — у описания
и у каждой версии.

Коды выхода: 0 — сделано, 1 — отказ или ничего не найдено, 2 — неверный вызов
или значение, 3 — файл не удалось записать (файлы остались прежними).

Смотрите также: zirudere --help (окна программы).
)";

// Bad usage: the text is the program's (Windows-1251), printed as every other text.
struct UsageError {
    std::string text;
};

// An argument as it stands (UTF-8), shown inside a text of the program.
std::string asText(const std::string& arg) {
    std::string text;
    utf8ToCp1251(arg, text, '?');
    return text;
}

class Cli {
public:
    bool raw = false;
    int colour = -1; // -1 auto, 0 never, 1 always
    Workspace ws{"."};
    // The current base as the folder has it (the name as given when it cannot name a base), and
    // the base itself, looked up once for the whole command.
    std::string base;
    std::optional<BaseName> baseName;

    // An argument as a text of the program.
    std::string in(const std::string& arg) const {
        if (raw) return arg;
        std::string out;
        if (!utf8ToCp1251(arg, out))
            throw UsageError{[&] {
                std::string shown;
                utf8ToCp1251(arg, shown, '?');
                return "'" + shown + W("' содержит знак, которого нет в кодировке Windows-1251").str();
            }()};
        return out;
    }
    std::string out(std::string_view text) const { return raw ? std::string(text) : cp1251ToUtf8(text); }
    void print(std::string_view text) const { std::cout << out(text) << '\n'; }
    void error(std::string_view text) const { std::cerr << out(text) << '\n'; }
    void printAll(const std::vector<std::string>& lines) const {
        for (const auto& l : lines)
            print(l);
    }
    // An outcome's text: a result on standard output, a refusal or failure on standard error,
    // with the system's cause on the line below.
    void say(const Outcome& o) const {
        if (!o.text.empty()) (o.failed() ? error(o.text) : print(o.text));
        if (!o.cause.empty()) error(causeLine(o));
    }
    bool useColour() const { return colour == 1 || (colour == -1 && ::isatty(STDOUT_FILENO)); }
};

std::string takeValue(const std::vector<std::string>& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw UsageError{asText(args[i]) + W(": нужно значение").str()};
    return args[++i];
}

std::optional<FlagString> parseFlags(const std::string& text) {
    if (text.size() != 5 || text.find_first_not_of("01") != std::string::npos) return std::nullopt;
    return FlagString::fromStored(text);
}

const char* ansiOf(LineColour c) {
    switch (c) {
    case LineColour::Red:
        return "\x1b[1;31m";
    case LineColour::Yellow:
        return "\x1b[1;33m";
    case LineColour::Lime:
        return "\x1b[1;32m";
    case LineColour::Green:
        return "\x1b[0;32m";
    case LineColour::Fuchsia:
        return "\x1b[1;35m";
    case LineColour::Blue:
        return "\x1b[1;34m";
    case LineColour::White:
        return "\x1b[1;37m";
    }
    return "";
}

Outcome said(const Cli& cli, Outcome outcome) {
    cli.say(outcome);
    return outcome;
}

// The query of --where or of export, read before the base is: a query that does not read is bad
// input, its text saying where the reading stopped.
std::optional<Outcome> readQuery(const std::string& text, std::optional<Query>& query) {
    ParsedQuery parsed = parseQuery(text);
    if (parsed.error) return parsed.outcome();
    query = std::move(parsed.query);
    return std::nullopt;
}

// What a search command asks: the texts of the query controls, the parameters named one by one,
// and the query over the fields (of --where, or of the saved search --saved names).
struct SearchArgs {
    SearchInput input;
    std::vector<std::string> params;
    std::optional<std::string> where;
};

// The thickness boxes of --thickness: eight characters, "*" a ticked box, ":" an unticked one.
void takeThickness(const std::string& mask, SearchInput& input) {
    if (mask.size() != 8 || mask.find_first_not_of("*:") != std::string::npos)
        throw UsageError{W("--thickness: нужно восемь знаков '*' или ':'").str()};
    for (std::size_t b = 0; b < 8; ++b)
        input.thickness[b] = mask[b] == '*';
}

// A saved search runs its query, as choosing it in the main window's list does. A search that is
// not listed ends the command (said): the file could not be read, this search's line was too long
// to run, or there is none of that name.
std::optional<Outcome> takeSavedQuery(const Cli& cli, const std::string& name,
                                      std::optional<std::string>& where) {
    const SavedSearchList saved = ListSavedSearches(cli.ws);
    for (const auto& search : saved.searches)
        if (search.name == name) where = search.query;
    if (!where && saved.outcome.failed()) return said(cli, saved.outcome);
    if (!where)
        return said(cli, Outcome::Refused(W("Сохранённого поиска '").str() + name + W("' нет.").str()));
    return std::nullopt;
}

// Reads the options in their order: a saved search is looked up where --saved stands, so an
// option after a missing one is not read.
std::optional<Outcome> readSearchArgs(const Cli& cli, const std::vector<std::string>& args,
                                      SearchArgs& search) {
    SearchInput& input = search.input;
    input.type = W("любой").str();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-k" || a == "--keywords")
            input.keywords = cli.in(takeValue(args, i));
        else if (a == "-p" || a == "--params")
            input.params = cli.in(takeValue(args, i));
        else if (a == "--param")
            search.params.push_back(cli.in(takeValue(args, i)));
        else if (a == "--min")
            input.minLevel = cli.in(takeValue(args, i));
        else if (a == "--max")
            input.maxLevel = cli.in(takeValue(args, i));
        else if (a == "-t" || a == "--type")
            input.type = cli.in(takeValue(args, i));
        else if (a == "--thickness")
            takeThickness(takeValue(args, i), input);
        else if (a == "--where" || a == "--saved") {
            if (search.where) throw UsageError{W("--where: запрос задаётся один раз").str()};
            const std::string value = cli.in(takeValue(args, i));
            if (a == "--where")
                search.where = value;
            else if (auto missing = takeSavedQuery(cli, value, search.where))
                return missing;
        } else
            throw UsageError{W("неизвестный ключ поиска ").str() + asText(a)};
    }
    return std::nullopt;
}

// Each --param adds its parameter to the parameter field, as choosing it in the selector does.
void addNamedParameters(SearchArgs& search) {
    for (const auto& name : search.params) {
        int row = parameterRow(name);
        if (row < 0) throw UsageError{W("неизвестный параметр '").str() + name + "'"};
        search.input.params = statlistChange(search.input.params, row);
    }
}

// Prints the records found, each followed by the separator, coloured as the window colours them
// when asked. They are gathered into large writes: a stream call per line would cost more than the
// search.
class FoundPrinter {
public:
    explicit FoundPrinter(const Cli& cli) : m_cli(cli), m_colour(cli.useColour()) {}

    void record(const Record& record) {
        for (std::size_t i = 0; i < record.size(); ++i)
            line(record[i], m_colour ? lineColour(record[i]) : LineColour::White);
        line(kSeparator, LineColour::White);
        if (m_text.size() >= (1u << 16)) flush();
    }
    void flush() {
        std::cout.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        m_text.clear();
    }

private:
    void line(std::string_view text, LineColour colour) {
        if (m_colour) m_text.append(ansiOf(colour));
        if (m_cli.raw)
            m_text.append(text);
        else
            m_text.append(m_cli.out(text));
        m_text.append(m_colour ? "\x1b[0m\n" : "\n");
    }

    const Cli& m_cli;
    const bool m_colour;
    std::string m_text;
};

// A record passes the query when its item, as parsed and with its kept versions, matches it; no
// filter without a query.
RecordFilter queryFilter(const std::optional<Query>& query, const TiedVersions& store) {
    if (!query) return nullptr;
    return [&query, &store](const Record& record) {
        Item item = parseItem(record, 0);
        store.giveVersions(item);
        return query->matches(item);
    };
}

// The end text: the found count or that nothing matched; a level text that is no number as the
// windows' error box says it.
Outcome sayHowTheSearchEnded(const Cli& cli, const SearchResult& r) {
    if (r.stopped())
        cli.error(errorBoxText(r.outcome.text));
    else
        cli.say(r.outcome);
    return r.outcome;
}

Outcome cmdSearch(Cli& cli, const std::vector<std::string>& args) {
    SearchArgs search;
    if (auto missing = readSearchArgs(cli, args, search)) return *missing;
    std::optional<Query> query;
    if (search.where)
        if (auto fault = readQuery(*search.where, query)) return said(cli, *fault);
    addNamedParameters(search);
    FoundPrinter printer(cli);
    const TiedVersions store = query ? ReadTiedVersions(cli.baseName->path()) : TiedVersions();
    const SearchResult r = RunSearch(
        cli.ws, cli.base, search.input, [&printer](const Record& record) { printer.record(record); },
        queryFilter(query, store));
    printer.flush();
    std::cout.flush();
    return sayHowTheSearchEnded(cli, r);
}

Outcome reportRepair(const Cli& cli, const RepairResult& r) {
    // The report on standard output; a failure's text after it, said as an error with its cause.
    for (const std::string& line : r.report)
        cli.print(line);
    cli.say(r.outcome);
    return r.outcome;
}

// A FILE or LOG argument as a path: a relative one is taken in the working folder (-C DIR), as
// "git -C", "make -C" and "tar -C" take theirs.
std::string argPath(const Cli& cli, const std::string& arg) {
    if (arg.empty() || arg[0] == '/') return arg;
    return (cli.ws.dir.empty() ? std::string(".") : cli.ws.dir) + "/" + arg;
}

std::vector<std::string> readItemLines(const Cli& cli, const std::vector<std::string>& args) {
    std::string bytes;
    if (args.empty() || args[0] == "-") {
        // A failed read ends the text, as the end of the input does.
        ReadStandardInput(bytes);
    } else if (!ReadWholeFile(argPath(cli, args[0]), bytes)) {
        // A directory, a missing or unreadable file: nothing is appended.
        throw UsageError{W("Не удалось прочитать файл ").str() + asText(args[0]) + ": " + fs().lastError()};
    }
    std::string text = cli.in(bytes);
    // The lines as the editor pane holds them: a text ending in a line break opens no empty line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

// One answer letter in Windows-1251: y, n, c or д, н, о, in either letter case.
std::optional<Answer> answerOf(unsigned char c) {
    switch (c) {
    case 'y':
    case 'Y':
    case 0xE4:
    case 0xC4:
        return Answer::Yes; // д Д
    case 'n':
    case 'N':
    case 0xED:
    case 0xCD:
        return Answer::No; // н Н
    case 'c':
    case 'C':
    case 0xEE:
    case 0xCE:
        return Answer::Cancel; // о О
    default:
        return std::nullopt;
    }
}

// Answer letters as typed (UTF-8, or Windows-1251 with --raw); nothing when any is no answer.
std::optional<std::vector<Answer>> answersOf(const Cli& cli, const std::string& text) {
    std::string cp;
    if (cli.raw)
        cp = text;
    else if (!utf8ToCp1251(text, cp))
        return std::nullopt;
    std::vector<Answer> answers;
    for (char c : cp) {
        const auto a = answerOf(static_cast<unsigned char>(c));
        if (!a) return std::nullopt;
        answers.push_back(*a);
    }
    return answers;
}

// The answers of --answers, read whole before anything runs, so that a wrong letter is said
// before a record is offered.
std::vector<Answer> parseAnswers(const Cli& cli, const std::string& text) {
    auto answers = answersOf(cli, text);
    if (!answers) throw UsageError{W("--answers: допустимы только буквы y, n, c или д, н, о").str()};
    return *answers;
}

Answer askAnswer(const Cli& cli, std::vector<Answer>& answers, bool given) {
    if (given) {
        // When the given answers run out, the next record is answered with cancel.
        if (answers.empty()) return Answer::Cancel;
        const Answer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    if (!::isatty(STDIN_FILENO)) return Answer::Cancel;
    for (;;) {
        std::cout << "[y/n/c] " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) return Answer::Cancel;
        // The same letters as --answers, one at a time.
        if (auto typed = answersOf(cli, line); typed && typed->size() == 1) return typed->front();
    }
}

Outcome cmdComment(Cli& cli, const std::vector<std::string>& args) {
    std::string keywords, note;
    std::vector<Answer> answers;
    bool given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-k")
            keywords = cli.in(takeValue(args, i));
        else if (args[i] == "-n")
            note = cli.in(takeValue(args, i));
        else if (args[i] == "--answers") {
            answers = parseAnswers(cli, takeValue(args, i));
            given = true;
        } else
            throw UsageError{W("неизвестный ключ команды comment: ").str() + asText(args[i])};
    }
    CommentResult r = AddComment(cli.ws, cli.base, keywords, note, [&](const std::vector<std::string>& pane) {
        cli.printAll(pane);
        std::cout.flush();
        return askAnswer(cli, answers, given);
    });
    cli.say(r.outcome);
    return r.outcome;
}

// Whether the path names a base of the working folder (the same file, under any name or link): an
// export written there would put its table in place of the records.
bool namesBase(const Cli& cli, const std::string& path) {
    if (!fs().exists(path)) return false;
    for (const auto& name : fs().list(cli.ws.dir.empty() ? std::string(".") : cli.ws.dir))
        if (hasBaseExtension(name) && fs().sameFile(path, cli.ws.path(name))) return true;
    return cli.baseName && fs().sameFile(path, cli.baseName->path());
}

// Keeps the items the query selects (all without a query); nothing found, said, when it selects
// none. Standard output is the export's: the text goes to standard error. "--out -" is standard
// output too; any other --out is written as the export goes (OutputFile): a regular file is
// replaced when the export is whole, a device, a pipe or a descriptor's name is written into.
Outcome cmdExport(Cli& cli, const std::vector<std::string>& args) {
    ExportFormat format = ExportFormat::Json;
    std::optional<std::string> outFile, queryText;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format") {
            if (!exportFormatFromName(takeValue(args, i), format))
                throw UsageError{W("--format: json, csv или html").str()};
        } else if (args[i] == "--out") {
            outFile = takeValue(args, i);
            if (*outFile == "-") outFile.reset();
        } else if (!queryText) {
            queryText = cli.in(args[i]);
        } else {
            throw UsageError{W("export: лишний аргумент ").str() + asText(args[i])};
        }
    }
    std::optional<Query> query;
    if (queryText)
        if (auto fault = readQuery(*queryText, query)) return said(cli, *fault);
    fs().clearError();
    std::optional<OutputFile> file;
    if (outFile) {
        const std::string path = argPath(cli, *outFile);
        if (namesBase(cli, path))
            return said(cli, Outcome::BadInput(W("Файл ").str() + asText(*outFile) +
                                               W(" — база описаний: экспорт не пишет поверх базы.").str()));
        file.emplace(path);
        if (!file->ok()) {
            const Outcome failed = Outcome::WriteFailed(
                W("Не удалось записать файл ").str() + asText(*outFile) + ".", fs().lastError());
            cli.say(failed);
            return failed;
        }
    }
    // The formats are UTF-8 whatever --raw says. The base is read as a stream, written as it is read.
    std::function<bool(const Item&)> select;
    if (query) select = [&](const Item& item) { return query->matches(item); };
    std::uint64_t bytes = 0;
    const std::uint64_t written = ExportBase(
        cli.ws, cli.base, format,
        [&](std::string_view piece) {
            bytes += piece.size();
            if (file)
                file->write(piece);
            else
                std::cout << piece;
        },
        select);
    if (written == 0) {
        // Nothing was written: the base has no record, or none answers the query. A file named by
        // --out is left as it was.
        const Outcome none = query ? Outcome::NothingFound(W("Запросу не отвечает ни одно описание.").str())
                                   : Outcome::Refused(W("В базе нет описаний.").str());
        cli.error(none.text);
        return none;
    }
    if (file && !file->finish()) {
        const Outcome failed = Outcome::WriteFailed(
            W("Не удалось записать файл ").str() + asText(*outFile) + ".", fs().lastError());
        cli.say(failed);
        return failed;
    }
    if (format == ExportFormat::Html && bytes > kPageTooBigForBrowsers) cli.error(pageTooBigText(bytes));
    return Outcome::Done();
}

// When the item answers the query through its versions only, which of them: the versions that
// answer it each on its own, or the record and its versions together.
std::optional<std::string> answeredByVersions(const Query& query, const Item& item) {
    if (!item.versions || query.matchesAlone(item)) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (const Item& version : item.versions->items)
        if (query.matchesAlone(version)) numbers.push_back(version.index);
    if (numbers.empty()) return W("  запросу отвечают описание и версии вместе").str();
    std::string text = numbers.size() == 1 ? W("  запросу отвечает версия № ").str()
                                           : W("  запросу отвечают версии № ").str();
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
    return text;
}

// The items of the current base that have kept versions (those QUERY selects, its comparisons
// holding for the record or any version): per item its first line, its versions' numbers and the
// ranges of the fields that differ, and, when only versions made it answer the query, which.
Outcome cmdVersions(Cli& cli, const std::vector<std::string>& args) {
    // `versions --delete N` removes version N, as the listing numbers it.
    if (!args.empty() && args[0] == "--delete") {
        if (args.size() != 2) throw UsageError{W("versions --delete: нужен один номер версии").str()};
        const auto n = parseInt(args[1]);
        if (!n || *n < 1) throw UsageError{W("versions --delete: номер версии — целое число от 1").str()};
        return said(cli, DeleteVersion(cli.ws, cli.base, static_cast<std::uint64_t>(*n)));
    }
    std::optional<std::string> queryText;
    for (const auto& a : args) {
        if (a.size() > 1 && a[0] == '-')
            throw UsageError{W("неизвестный ключ команды versions: ").str() + asText(a)};
        if (queryText) throw UsageError{W("versions: лишний аргумент ").str() + asText(a)};
        queryText = cli.in(a);
    }
    std::optional<Query> query;
    if (queryText)
        if (auto fault = readQuery(*queryText, query)) return said(cli, *fault);
    const VersionedItems versioned = LoadVersionedItems(cli.ws, cli.base);
    if (!versioned.storeReadWhole)
        cli.error(W("Хранилище версий ").str() + cli.base +
                  W(".versions прочитано не целиком: показаны версии, прочитанные до сбоя.").str());
    std::size_t shown = 0;
    for (std::size_t i = 0; i < versioned.items.size(); ++i) {
        const Item& item = versioned.items[i];
        if (query && !query->matches(item)) continue;
        ++shown;
        cli.printAll(versionListing(item, versioned.firstLines[i]));
        if (query)
            if (auto which = answeredByVersions(*query, item)) cli.print(*which);
    }
    if (shown != 0) return Outcome::Done();
    return said(cli, query ? Outcome::NothingFound(W("Запросу не отвечает ни один предмет с сохранёнными "
                                                     "версиями.")
                                                       .str())
                           : Outcome::NothingFound(W("В базе нет предметов с сохранёнными версиями.").str()));
}

// A base name that does not name a file of the working folder ("-b ../other/victim.db", or such
// a "defbase" in a shared base.opt) is refused before anything reads or writes it.
struct BadBase {};

void expectArgs(const std::string& command, const std::vector<std::string>& args, std::size_t n) {
    if (args.size() != n)
        throw UsageError{asText(command) + W(": число аргументов должно быть ").str() + std::to_string(n)};
}

Outcome cmdCount(Cli& cli, const std::vector<std::string>& args) {
    expectArgs("count", args, 0);
    return said(cli, Outcome::Done(CountRecords(cli.baseName->path())));
}

Outcome cmdImport(Cli& cli, const std::vector<std::string>& args) {
    LogEncoding encoding = LogEncoding::Auto;
    std::vector<std::string> logs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--encoding") {
            if (!encodingFromName(takeValue(args, i), encoding))
                throw UsageError{W("--encoding: auto, cp1251, utf-8, koi8-r или utf-16").str()};
        } else {
            logs.push_back(args[i]);
        }
    }
    if (logs.size() != 1) throw UsageError{W("import: нужен один журнал").str()};
    // "-" is standard input, read to its end like any pipe.
    const std::string log = logs[0] == "-" ? std::string("/dev/stdin") : cli.in(logs[0]);
    ImportResult r = ImportLog(cli.ws, *cli.baseName, log, {}, encoding);
    if (!r.notice.empty()) (r.outcome.failed() ? cli.error(r.notice) : cli.print(r.notice));
    if (r.outcome.kind != Outcome::Kind::Done && r.outcome.kind != Outcome::Kind::WriteFailed)
        return said(cli, r.outcome);
    // When only the completion or the versions failed, the appends went well: their end text is
    // no error.
    if (r.completionFailed || r.versionsFailed) cli.print(r.status());
    cli.say(r.outcome);
    if (r.mixedEncodings) cli.print(r.mixedStatus());
    if (r.outcome.done() && r.completed > 0) cli.print(r.completedStatus());
    if (r.outcome.done() && r.versionsAdded > 0) cli.print(r.versionsStatus());
    cli.print(r.countStatus);
    return r.outcome;
}

// Follows the log until SIGINT or SIGTERM: each added item's first line as it is added, then the
// count line. Between two steps nothing runs: the wait is on the system's reports of the log's
// folder and of the two signals.
Outcome cmdWatch(Cli& cli, const std::vector<std::string>& args) {
    bool fromStart = false;
    std::vector<std::string> logs;
    for (const auto& a : args) {
        if (a == "--from-start")
            fromStart = true;
        else
            logs.push_back(a);
    }
    if (logs.size() != 1) throw UsageError{W("watch: нужен один журнал").str()};
    // Standard input comes once and cannot be read again from a position.
    if (logs[0] == "-")
        return said(cli, Outcome::BadInput(W("За стандартным вводом нельзя следить: укажите файл журнала "
                                             "(импорт читает и стандартный ввод: import -).")
                                               .str()));
    // The signals are taken as reports, so that following ends between two steps, with the
    // position remembered and no append cut.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    LogFollower follower(cli.ws, *cli.baseName, cli.in(logs[0]),
                         fromStart ? LogFollower::Start::Beginning : LogFollower::Start::End);
    const Outcome checked = follower.check();
    if (!checked.done()) return said(cli, checked);
    LogWatch watch(follower.logFile());
    if (signals < 0)
        return said(cli, Outcome::Refused(W("Не удалось следить за журналом: система не сообщает о его "
                                            "изменениях.")
                                              .str(),
                                          systemCauseText(errno)));
    // While another program changes the base, the step is tried again this often.
    constexpr int kBusyRetryMs = 300;
    auto show = [&cli](const FollowStep& step) {
        for (const auto& line : step.added)
            cli.print(line);
        if (!step.versionsStatus.empty()) cli.print(step.versionsStatus);
        // A failed write or read is said, and tried again at the next change; a busy base is only
        // waited for.
        if (step.outcome.failed() && !step.busy) cli.say(step.outcome);
        std::cout.flush();
    };
    for (;;) {
        const FollowStep step = follower.step();
        show(step);
        if (watch.wait(signals, step.busy ? kBusyRetryMs : -1) != LogWatch::Woke::Log) break;
    }
    // The log's last block, its lines all there, is closed as the end of a file closes it; a base
    // busy with another program's change is waited for a while.
    for (int tries = 0;; ++tries) {
        const FollowStep last = follower.finish();
        show(last);
        if (!last.busy || tries * kBusyRetryMs >= kWriteWaitMs) break;
        ::usleep(kBusyRetryMs * 1000);
    }
    cli.print(follower.countStatus());
    return Outcome::Done();
}

// The kept states, newest first: time, the change that followed, the number of records, split by
// tabs for scripts.
Outcome cmdBackups(Cli& cli, const std::vector<std::string>& args) {
    expectArgs("backups", args, 0);
    const auto states = ListKeptStates(cli.ws, *cli.baseName);
    if (states.empty())
        return said(cli, Outcome::NothingFound(W("Нет сохранённых состояний базы ").str() + cli.base + "."));
    for (const auto& s : states)
        cli.print(s.time + "\t" + s.operation + "\t" + std::to_string(s.records));
    return Outcome::Done();
}

// `undo N` restores the N-th state as `backups` lists them (1, the newest, without N), as the
// base window restores the one chosen.
Outcome cmdUndo(Cli& cli, const std::vector<std::string>& args) {
    if (args.size() > 1) throw UsageError{W("undo: не больше одного номера состояния").str()};
    RestoreResult r;
    if (args.empty()) {
        r = UndoLastChange(cli.ws, cli.base);
    } else {
        const auto n = parseInt(args[0]);
        if (!n || *n < 1) throw UsageError{W("undo: номер состояния — целое число от 1").str()};
        const auto states = ListKeptStates(cli.ws, *cli.baseName);
        if (static_cast<std::size_t>(*n) > states.size())
            return said(cli, Outcome::NothingFound(W("Нет сохранённого состояния с таким номером.").str()));
        r = RestoreKeptState(cli.ws, cli.base, states[static_cast<std::size_t>(*n) - 1].number);
    }
    cli.say(r.outcome);
    if (r.outcome.done()) cli.print(r.countStatus);
    return r.outcome;
}

Outcome cmdDedupe(Cli& cli, const std::vector<std::string>& args) {
    expectArgs("dedupe", args, 0);
    RepairResult r = RemoveDuplicates(cli.ws, cli.base);
    reportRepair(cli, r);
    cli.print(r.countStatus);
    return r.outcome;
}

Outcome cmdEffectless(Cli& cli, const std::vector<std::string>& args) {
    expectArgs("effectless", args, 0);
    // Nothing to list is no refusal.
    return reportRepair(cli, ListEffectlessItems(cli.ws, cli.base));
}

Outcome cmdWrongLines(Cli& cli, const std::vector<std::string>& args) {
    expectArgs("wrong-lines", args, 0);
    return reportRepair(cli, RemoveWrongLines(cli.ws, cli.base));
}

Outcome cmdAddItem(Cli& cli, const std::vector<std::string>& args) {
    if (args.size() > 1) throw UsageError{W("add-item: не больше одного файла").str()};
    return reportRepair(cli, AddItemByHand(cli.ws, cli.base, readItemLines(cli, args), true));
}

Outcome cmdBases(Cli& cli, const std::vector<std::string>& args) {
    expectArgs("bases", args, 0);
    // The star goes to the one base the default name refers to (the exact name first), as the
    // operations use it: "Master.db" and "master.db" side by side get one star between them.
    const std::string def = cli.ws.nameOnDisk(ReadOption(cli.ws, "defbase"));
    std::vector<std::string> skipped;
    for (const auto& name : ListBases(cli.ws, &skipped))
        cli.print(name + " " + ReadOption(cli.ws, name) + (name == def ? " *" : ""));
    // The file names come from the system in UTF-8 and cannot be given in Windows-1251.
    for (const auto& os : skipped)
        std::cerr << cli.out(W("Пропущен файл ").str()) << os
                  << cli.out(W(": его имя нельзя записать в кодировке Windows-1251.").str()) << '\n';
    return Outcome::Done();
}

Outcome cmdCreate(Cli& cli, const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError{W("create: нужно имя базы").str()};
    FlagString flags;
    bool makeDefault = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--flags") {
            auto f = parseFlags(takeValue(args, i));
            if (!f) throw UsageError{W("--flags: нужно пять знаков 0 или 1").str()};
            flags = *f;
        } else if (args[i] == "--default") {
            makeDefault = true;
        } else {
            throw UsageError{W("неизвестный ключ команды create: ").str() + asText(args[i])};
        }
    }
    return said(cli, CreateBase(cli.ws, cli.in(args[0]), flags, makeDefault));
}

Outcome cmdFlags(Cli& cli, const std::vector<std::string>& args) {
    BaseForm form = ReadBaseForm(cli.ws, cli.base);
    if (args.empty()) {
        // An empty value is printed too, as an empty line.
        cli.print(ReadOption(cli.ws, cli.base));
        return Outcome::Done();
    }
    bool makeDefault = form.isDefault;
    std::string newName = cli.base;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--set") {
            auto f = parseFlags(takeValue(args, i));
            if (!f) throw UsageError{W("--set: нужно пять знаков 0 или 1").str()};
            form.flags = *f;
        } else if (args[i] == "--default") {
            makeDefault = true;
        } else if (args[i] == "--rename") {
            newName = cli.in(takeValue(args, i));
        } else {
            throw UsageError{W("неизвестный ключ команды flags: ").str() + asText(args[i])};
        }
    }
    return said(cli, EditBase(cli.ws, cli.base, newName, form.flags, makeDefault));
}

Outcome cmdSearches(Cli& cli, const std::vector<std::string>& args) {
    if (args.empty()) {
        const SavedSearchList list = ListSavedSearches(cli.ws);
        for (const auto& saved : list.searches)
            cli.print(saved.name + " = " + saved.query);
        return said(cli, list.outcome);
    }
    if (args.size() == 3 && args[0] == "save")
        return said(cli, SaveSearch(cli.ws, cli.in(args[1]), cli.in(args[2])));
    if (args.size() == 2 && args[0] == "delete") return said(cli, DeleteSavedSearch(cli.ws, cli.in(args[1])));
    throw UsageError{W("searches | searches save ИМЯ ЗАПРОС | searches delete ИМЯ").str()};
}

Outcome cmdOption(Cli& cli, const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "get") {
        cli.print(ReadOption(cli.ws, cli.in(args[1])));
        return Outcome::Done();
    }
    // Only what the program reads back as written: a start-up must not stop on it later.
    if (args.size() == 3 && args[0] == "set")
        return said(cli, SetOption(cli.ws, cli.in(args[1]), cli.in(args[2])));
    if (args.size() == 2 && args[0] == "delete") return said(cli, RemoveOption(cli.ws, cli.in(args[1])));
    throw UsageError{W("option get КЛЮЧ | option set КЛЮЧ ЗНАЧЕНИЕ | option delete КЛЮЧ").str()};
}

// The commands: the name typed, whether it works on the current base, and what it does.
struct Command {
    std::string_view name;
    bool onBase;
    Outcome (*run)(Cli&, const std::vector<std::string>&);
};
const Command kCommands[] = {
    {"count", true, cmdCount},
    {"import", true, cmdImport},
    {"watch", true, cmdWatch},
    {"search", true, cmdSearch},
    {"export", true, cmdExport},
    {"dedupe", true, cmdDedupe},
    {"effectless", true, cmdEffectless},
    {"wrong-lines", true, cmdWrongLines},
    {"add-item", true, cmdAddItem},
    {"comment", true, cmdComment},
    {"flags", true, cmdFlags},
    {"bases", false, cmdBases},
    {"create", false, cmdCreate},
    {"option", false, cmdOption},
    {"searches", false, cmdSearches},
    {"backups", true, cmdBackups},
    {"undo", true, cmdUndo},
    {"versions", true, cmdVersions},
};

// A base name that does not name a file of the working folder ("-b ../other/victim.db", or such
// a "defbase" in a shared base.opt) is refused before anything reads or writes it.
Outcome run(Cli& cli, const std::string& name, const std::vector<std::string>& args) {
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        if (command.onBase && !cli.baseName)
            return said(cli,
                        Outcome::BadInput(cli.base.empty() ? W("Текущая база не задана: укажите -b ИМЯ или "
                                                               "строку defbase в base.opt.")
                                                                 .str()
                                                           : badBaseNameText()));
        return command.run(cli, args);
    }
    throw UsageError{W("неизвестная команда ").str() + asText(name)};
}

std::string homeDir() {
    const char* home = std::getenv("HOME");
    std::string dir = home && *home ? home : "/";
    if (dir.back() != '/') dir += '/';
    return dir;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> all(argv + 1, argv + argc);
    Cli cli;
    std::optional<std::string> baseArg;
    try {
        std::size_t i = 0;
        for (; i < all.size(); ++i) {
            const std::string& a = all[i];
            if (a == "-h" || a == "--help") {
                std::cout << kUsage;
                return exitStatus(Outcome::Kind::Done);
            }
            if (a == "--version") {
                std::cout << "zirudere-cli " << kVersion << "\n";
                return exitStatus(Outcome::Kind::Done);
            }
            if (a == "-C" || a == "--dir")
                cli.ws.dir = takeValue(all, i);
            else if (a == "-b" || a == "--base")
                baseArg = takeValue(all, i);
            else if (a == "--raw")
                cli.raw = true;
            else if (a == "--color") {
                std::string when = takeValue(all, i);
                if (when == "auto")
                    cli.colour = -1;
                else if (when == "always")
                    cli.colour = 1;
                else if (when == "never")
                    cli.colour = 0;
                else
                    throw UsageError{W("--color: auto, always или never").str()};
            } else if (!a.empty() && a[0] == '-')
                throw UsageError{W("неизвестный ключ ").str() + asText(a)};
            else
                break;
        }
        if (i == all.size()) throw UsageError{W("не задана команда").str()};
        const std::string command = all[i];
        std::vector<std::string> args(all.begin() + static_cast<long>(i) + 1, all.end());

        if (!fs().isDir(cli.ws.dir.empty() ? "." : cli.ws.dir))
            return exitStatus(said(cli, Outcome::BadInput(W("Папка ").str() + asText(cli.ws.dir) +
                                                          W(" не существует.").str()))
                                  .kind);
        const PrepareResult prepared = PrepareFolder(cli.ws, homeDir());
        if (prepared.outcome.failed()) return exitStatus(said(cli, prepared.outcome).kind);
        // The windows' text for the same failure.
        if (prepared.optionsWriteFailed) cli.error(startupOptionsNotWrittenText());
        for (const auto& line : prepared.pendingAppends)
            cli.error(line);
        // A base is keyed by the name of its file: "-b MASTER.db" works on master.db and reads and
        // writes the flags of master.db.
        const std::string given = baseArg ? cli.in(*baseArg) : ReadOption(cli.ws, "defbase");
        cli.baseName = BaseName::in(cli.ws, given);
        cli.base = cli.baseName ? cli.baseName->name() : given;
        return exitStatus(run(cli, command, args).kind);
    } catch (const UsageError& e) {
        std::cerr << "zirudere-cli: " << cli.out(e.text) << "\n"
                  << cli.out(W("Справка: zirudere-cli --help").str()) << "\n";
        return exitStatus(Outcome::Kind::BadInput);
    }
}
