#include "Options.h"

#include "Text.h"
#include "FileSystem.h"
#include "TextFile.h"

namespace zd {

namespace {

// The setting part of a line: the comment cut off and blank bytes trimmed at both ends.
std::string_view settingPart(std::string_view line) {
    auto hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    return trimBlanks(line);
}

std::string scratchFor(const Workspace& ws) { return ws.path("temp.opt"); }

bool finishRewrite(const Workspace& ws, LineWriter& out) {
    return FinishAndReplace(out, scratchFor(ws), ws.optionsFile());
}

} // namespace

std::string ReadOption(const Workspace& ws, std::string_view key) {
    if (key.empty()) return {};
    LineReader in(ws.optionsFile());
    std::string_view line;
    while (in.next(line)) {
        std::string_view setting = settingPart(line);
        if (!startsWith(setting, key)) continue;
        auto eq = setting.find('=');
        std::string_view value = eq == std::string_view::npos ? setting : setting.substr(eq + 1);
        return std::string(trimBlanks(value));
    }
    return {};
}

bool WriteOption(const Workspace& ws, std::string_view key, std::string_view value) {
    value = trimBlanks(value);
    LineReader in(ws.optionsFile());
    LineWriter out(scratchFor(ws), LineWriter::Mode::Create);
    bool replaced = false;
    std::string_view line;
    while (in.next(line)) {
        if (replaced || !startsWith(settingPart(line), key)) {
            out.line(line);
            continue;
        }
        std::string fresh(key);
        fresh += " = ";
        fresh += value;
        fresh += ' ';
        auto hash = line.find('#');
        if (hash != std::string_view::npos) fresh += line.substr(hash);
        out.line(cutLine(fresh));
        replaced = true;
    }
    if (!replaced) {
        std::string fresh(key);
        fresh += " = ";
        fresh += value;
        out.line(cutLine(fresh));
    }
    return finishRewrite(ws, out);
}

bool DeleteOption(const Workspace& ws, std::string_view key) {
    LineReader in(ws.optionsFile());
    LineWriter out(scratchFor(ws), LineWriter::Mode::Create);
    std::string_view line;
    while (in.next(line))
        if (!startsWith(line, key)) out.line(line);
    return finishRewrite(ws, out);
}

bool WriteDefaultOptions(const Workspace& ws, std::string_view importDir) {
    LineWriter out(scratchFor(ws), LineWriter::Mode::Create);
    out.line(cutLine(std::string("imppath = ") + std::string(importDir)));
    out.line("defbase = master.db");
    out.line("master.db = 00000");
    out.line("clearlines = 0");
    return finishRewrite(ws, out);
}

FlagString FlagString::fromStored(std::string_view value) {
    FlagString f;
    for (std::size_t i = 0; i < 5; ++i) f.keep[i] = i < value.size() && value[i] == '1';
    return f;
}

std::string FlagString::text() const {
    std::string s;
    for (bool k : keep) s += k ? '1' : '0';
    return s;
}

} // namespace zd
