// zirudere-cli: the operations of the windows' program for scripts, benchmarks and terminals. It
// parses arguments, converts text, calls one core operation and prints what it returns.
#include "bases/Bases.h"
#include "comments/Comments.h"
#include "import/ImportLog.h"
#include "repair/Repair.h"
#include "search/Search.h"
#include "search/Tables.h"
#include "shell/FolderLock.h"
#include "shell/Startup.h"
#include "storage/Base.h"
#include "storage/Cp1251.h"
#include "storage/Options.h"
#include "storage/Text.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zd;

namespace {

enum Exit { Done = 0, Refused = 1, Usage = 2, WriteFailed = 3 };

const char* kUsage =
    R"(usage: zirudere-cli [OPTIONS] COMMAND [ARGUMENTS]

Options:
  -C, --dir DIR      work in DIR (default: the current directory)
  -b, --base NAME    the current base (default: "defbase" of base.opt)
  --raw              texts in and out are the files' own Windows-1251 bytes
  --color WHEN       auto, always or never: colour found records as the result pane does
  -h, --help         this text
  --version          the version

Commands:
  count
  import LOG [--encoding auto|cp1251|utf-8|koi8-r|utf-16]
  search [-k WORDS] [-p TEXT] [--param NAME]... [--min N] [--max N] [-t TYPE] [--thickness MASK]
  dedupe
  effectless
  wrong-lines
  add-item [FILE]
  comment -k WORDS -n NOTE [--answers SEQ]
  bases
  create NAME [--flags FFFFF] [--default]
  flags [--set FFFFF] [--default] [--rename NEW]
  option get KEY | option set KEY VALUE | option delete KEY
)";

struct UsageError {
    std::string text;
};

class Cli {
public:
    bool raw = false;
    int colour = -1; // -1 auto, 0 never, 1 always
    Workspace ws{"."};
    std::string base;

    // An argument as a text of the program.
    std::string in(const std::string& arg) const {
        if (raw) return arg;
        std::string out;
        if (!utf8ToCp1251(arg, out)) throw UsageError{"'" + arg + "' holds a character that Windows-1251 lacks"};
        return out;
    }
    std::string out(std::string_view text) const { return raw ? std::string(text) : cp1251ToUtf8(text); }
    void print(std::string_view text) const { std::cout << out(text) << '\n'; }
    void error(std::string_view text) const { std::cerr << out(text) << '\n'; }
    void printAll(const std::vector<std::string>& lines) const {
        for (const auto& l : lines) print(l);
    }
    bool useColour() const { return colour == 1 || (colour == -1 && ::isatty(STDOUT_FILENO)); }
};

std::string takeValue(const std::vector<std::string>& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
    return args[++i];
}

std::optional<FlagString> parseFlags(const std::string& text) {
    if (text.size() != 5 || text.find_first_not_of("01") != std::string::npos) return std::nullopt;
    return FlagString::fromStored(text);
}

const char* ansiOf(LineColour c) {
    switch (c) {
    case LineColour::Red: return "\x1b[1;31m";
    case LineColour::Yellow: return "\x1b[1;33m";
    case LineColour::Lime: return "\x1b[1;32m";
    case LineColour::Green: return "\x1b[0;32m";
    case LineColour::Fuchsia: return "\x1b[1;35m";
    case LineColour::Blue: return "\x1b[1;34m";
    case LineColour::White: return "\x1b[1;37m";
    }
    return "";
}

int cmdSearch(Cli& cli, const std::vector<std::string>& args) {
    SearchInput input;
    input.type = W("любой").str();
    std::vector<std::string> params;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-k" || a == "--keywords") input.keywords = cli.in(takeValue(args, i));
        else if (a == "-p" || a == "--params") input.params = cli.in(takeValue(args, i));
        else if (a == "--param") params.push_back(cli.in(takeValue(args, i)));
        else if (a == "--min") input.minLevel = cli.in(takeValue(args, i));
        else if (a == "--max") input.maxLevel = cli.in(takeValue(args, i));
        else if (a == "-t" || a == "--type") input.type = cli.in(takeValue(args, i));
        else if (a == "--thickness") {
            std::string mask = takeValue(args, i);
            if (mask.size() != 8 || mask.find_first_not_of("*:") != std::string::npos)
                throw UsageError{"--thickness takes eight characters '*' or ':'"};
            for (std::size_t b = 0; b < 8; ++b) input.thickness[b] = mask[b] == '*';
        } else throw UsageError{"unknown search option " + a};
    }
    for (const auto& name : params) {
        int row = parameterRow(name);
        if (row < 0) throw UsageError{"unknown parameter '" + cli.out(name) + "'"};
        input.params = statlistChange(input.params, row);
    }
    const bool colour = cli.useColour();
    SearchResult r = RunSearch(cli.ws, cli.base, input, [&](const Record& record) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (colour) std::cout << ansiOf(lineColour(record[i])) << cli.out(record[i]) << "\x1b[0m\n";
            else std::cout << cli.out(record[i]) << '\n';
        }
        if (colour) std::cout << ansiOf(LineColour::White) << kSeparator << "\x1b[0m\n";
        else std::cout << kSeparator << '\n';
    });
    std::cout.flush();
    if (r.error) {
        cli.error(ErrorBoxText(*r.error));
        return Usage;
    }
    cli.print(r.status);
    return r.found ? Done : Refused;
}

int reportRepair(const Cli& cli, const RepairResult& r) {
    for (std::size_t i = 0; i < r.report.size(); ++i) {
        const bool last = i + 1 == r.report.size();
        if (last && r.failed) cli.error(r.report[i]);
        else cli.print(r.report[i]);
    }
    return r.failed ? WriteFailed : Done;
}

std::vector<std::string> readItemLines(const Cli& cli, const std::vector<std::string>& args) {
    std::string bytes;
    if (args.empty() || args[0] == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        FILE* f = std::fopen(args[0].c_str(), "rb");
        if (!f) throw UsageError{"cannot read " + args[0]};
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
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

Answer askAnswer(const Cli& cli, std::string& answers) {
    auto decode = [](const std::string& a) -> std::optional<Answer> {
        if (a == "y" || a == "д") return Answer::Yes;
        if (a == "n" || a == "н") return Answer::No;
        if (a == "c" || a == "о") return Answer::Cancel;
        return std::nullopt;
    };
    if (!answers.empty()) {
        // One character each: a Latin letter or a Russian one in UTF-8 (or in Windows-1251 with --raw).
        std::size_t len = static_cast<unsigned char>(answers[0]) >= 0xC0 && !cli.raw ? 2 : 1;
        std::string a = answers.substr(0, len);
        answers.erase(0, len);
        if (cli.raw) a = cp1251ToUtf8(a);
        auto ans = decode(a);
        if (!ans) throw UsageError{"--answers takes y, n, c (or д, н, о)"};
        return *ans;
    }
    if (!::isatty(STDIN_FILENO)) return Answer::Cancel;
    for (;;) {
        std::cout << "[y/n/c] " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) return Answer::Cancel;
        if (auto ans = decode(line)) return *ans;
    }
}

int cmdComment(Cli& cli, const std::vector<std::string>& args) {
    std::string keywords, note, answers;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-k") keywords = cli.in(takeValue(args, i));
        else if (args[i] == "-n") note = cli.in(takeValue(args, i));
        else if (args[i] == "--answers") answers = takeValue(args, i);
        else throw UsageError{"unknown comment option " + args[i]};
    }
    CommentResult r = AddComment(cli.ws, cli.base, keywords, note, [&](const std::vector<std::string>& pane) {
        cli.printAll(pane);
        std::cout.flush();
        return askAnswer(cli, answers);
    });
    switch (r.outcome) {
    case CommentResult::Outcome::Commented: cli.print(r.mainStatus); return Done;
    case CommentResult::Outcome::Cancelled: return Refused;
    case CommentResult::Outcome::WriteFailed: cli.error(r.status); return WriteFailed;
    case CommentResult::Outcome::NotFound: cli.print(r.status); return Refused;
    default: cli.error(r.status); return Refused;
    }
}

int baseResult(const Cli& cli, const BaseResult& r) {
    if (r.outcome == BaseResult::Outcome::Done) return Done;
    cli.error(r.message);
    return r.outcome == BaseResult::Outcome::WriteFailed ? WriteFailed : Refused;
}

int run(Cli& cli, const std::string& command, const std::vector<std::string>& args) {
    auto expectArgs = [&](std::size_t n) {
        if (args.size() != n) throw UsageError{command + " takes " + std::to_string(n) + " argument(s)"};
    };
    if (command == "count") {
        expectArgs(0);
        cli.print(CountRecords(cli.ws.path(cli.base)));
        return Done;
    }
    if (command == "import") {
        LogEncoding encoding = LogEncoding::Auto;
        std::vector<std::string> logs;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--encoding") {
                if (!encodingFromName(takeValue(args, i), encoding))
                    throw UsageError{"--encoding takes auto, cp1251, utf-8, koi8-r or utf-16"};
            } else {
                logs.push_back(args[i]);
            }
        }
        if (logs.size() != 1) throw UsageError{"import takes one LOG"};
        ImportResult r = ImportLog(cli.ws, cli.base, cli.in(logs[0]), {}, encoding);
        switch (r.outcome) {
        case ImportResult::Outcome::NoSuchFile: cli.error(r.status); return Refused;
        case ImportResult::Outcome::WriteFailed:
            cli.error(r.status);
            if (r.mixedEncodings) cli.print(r.mixedStatus);
            cli.print(r.countStatus);
            return WriteFailed;
        case ImportResult::Outcome::Done:
            cli.print(r.status);
            if (r.mixedEncodings) cli.print(r.mixedStatus);
            cli.print(r.countStatus);
            return Done;
        }
    }
    if (command == "search") return cmdSearch(cli, args);
    if (command == "dedupe") {
        expectArgs(0);
        RepairResult r = RemoveDuplicates(cli.ws, cli.base);
        int code = reportRepair(cli, r);
        cli.print(r.countStatus);
        return code;
    }
    if (command == "effectless") {
        expectArgs(0);
        RepairResult r = ListEffectlessItems(cli.ws, cli.base);
        cli.printAll(r.report);
        return r.report.empty() ? Refused : Done;
    }
    if (command == "wrong-lines") {
        expectArgs(0);
        return reportRepair(cli, RemoveWrongLines(cli.ws, cli.base));
    }
    if (command == "add-item") {
        if (args.size() > 1) throw UsageError{"add-item takes at most one FILE"};
        return reportRepair(cli, AddItemByHand(cli.ws, cli.base, readItemLines(cli, args), true));
    }
    if (command == "comment") return cmdComment(cli, args);
    if (command == "bases") {
        expectArgs(0);
        const std::string def = ReadOption(cli.ws, "defbase");
        for (const auto& name : ListBases(cli.ws))
            cli.print(name + " " + ReadOption(cli.ws, name) + (equalsIgnoringCase(name, def) ? " *" : ""));
        return Done;
    }
    if (command == "create") {
        if (args.empty()) throw UsageError{"create takes a NAME"};
        FlagString flags;
        bool makeDefault = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--flags") {
                auto f = parseFlags(takeValue(args, i));
                if (!f) throw UsageError{"--flags takes five characters 0 or 1"};
                flags = *f;
            } else if (args[i] == "--default") {
                makeDefault = true;
            } else {
                throw UsageError{"unknown create option " + args[i]};
            }
        }
        return baseResult(cli, CreateBase(cli.ws, cli.in(args[0]), flags, makeDefault));
    }
    if (command == "flags") {
        BaseForm form = ReadBaseForm(cli.ws, cli.base);
        if (args.empty()) {
            cli.print(ReadOption(cli.ws, cli.base));
            return Done;
        }
        bool makeDefault = form.isDefault;
        std::string newName = cli.base;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--set") {
                auto f = parseFlags(takeValue(args, i));
                if (!f) throw UsageError{"--set takes five characters 0 or 1"};
                form.flags = *f;
            } else if (args[i] == "--default") {
                makeDefault = true;
            } else if (args[i] == "--rename") {
                newName = cli.in(takeValue(args, i));
            } else {
                throw UsageError{"unknown flags option " + args[i]};
            }
        }
        return baseResult(cli, EditBase(cli.ws, cli.base, newName, form.flags, makeDefault));
    }
    if (command == "option") {
        if (args.size() == 2 && args[0] == "get") {
            cli.print(ReadOption(cli.ws, cli.in(args[1])));
            return Done;
        }
        bool ok;
        if (args.size() == 3 && args[0] == "set") ok = WriteOption(cli.ws, cli.in(args[1]), cli.in(args[2]));
        else if (args.size() == 2 && args[0] == "delete") ok = DeleteOption(cli.ws, cli.in(args[1]));
        else throw UsageError{"option get KEY | option set KEY VALUE | option delete KEY"};
        if (!ok) {
            cli.error(W("Не удалось записать файл настроек base.opt.").str());
            return WriteFailed;
        }
        return Done;
    }
    throw UsageError{"unknown command " + command};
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
                return Done;
            }
            if (a == "--version") {
                std::cout << "zirudere-cli 2.5.0\n";
                return Done;
            }
            if (a == "-C" || a == "--dir") cli.ws.dir = takeValue(all, i);
            else if (a == "-b" || a == "--base") baseArg = takeValue(all, i);
            else if (a == "--raw") cli.raw = true;
            else if (a == "--color") {
                std::string when = takeValue(all, i);
                if (when == "auto") cli.colour = -1;
                else if (when == "always") cli.colour = 1;
                else if (when == "never") cli.colour = 0;
                else throw UsageError{"--color takes auto, always or never"};
            } else if (!a.empty() && a[0] == '-') throw UsageError{"unknown option " + a};
            else break;
        }
        if (i == all.size()) throw UsageError{"no command given"};
        const std::string command = all[i];
        std::vector<std::string> args(all.begin() + static_cast<long>(i) + 1, all.end());

        // The windows' program holds the folder while it runs; two programs must not rewrite the
        // same base at once.
        FolderLock lock;
        if (!lock.acquire(cli.ws.dir, 3000)) {
            cli.error(W("Папка уже открыта другой копией ZIRUdere.").str());
            return Refused;
        }
        PrepareFolder(cli.ws, homeDir());
        cli.base = baseArg ? cli.in(*baseArg) : ReadOption(cli.ws, "defbase");
        return run(cli, command, args);
    } catch (const UsageError& e) {
        std::cerr << "zirudere-cli: " << e.text << "\n" << "Try 'zirudere-cli --help'.\n";
        return Usage;
    }
}
