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

OptionsEdit::OptionsEdit(const Workspace& ws) : m_ws(ws) {
    LineReader in(ws.optionsFile());
    std::string line;
    while (in.next(line)) m_lines.push_back(line);
    m_readFailed = in.failed();
    m_encoding = in.storedEncoding();
}

void OptionsEdit::write(std::string_view key, std::string_view value) {
    // A value is one line. Text with line breaks (a script's argument, a path) counts up to its
    // first break: the rest would become lines of their own, such as another base's flags.
    value = trimBlanks(value.substr(0, value.find_first_of("\r\n")));
    std::string fresh(key);
    fresh += " = ";
    fresh += value;
    for (auto& line : m_lines) {
        if (!startsWith(settingPart(line), key)) continue;
        // Only the first line of the key is replaced; it keeps its comment.
        fresh += ' ';
        auto hash = line.find('#');
        if (hash != std::string::npos) fresh += line.substr(hash);
        line = std::string(cutLine(fresh));
        return;
    }
    m_lines.emplace_back(cutLine(fresh));
}

void OptionsEdit::remove(std::string_view key) {
    // The line is tested as stored: a line that begins with blanks or "#" never goes.
    std::erase_if(m_lines, [&](const std::string& line) { return startsWith(line, key); });
}

void OptionsEdit::setDefaults(std::string_view importDir) {
    m_lines = {std::string(cutLine(std::string("imppath = ") + std::string(importDir))), "defbase = master.db",
               "master.db = 00000", "clearlines = 0"};
}

std::string OptionsEdit::read(std::string_view key) const {
    if (key.empty()) return {};
    for (const auto& line : m_lines) {
        std::string_view setting = settingPart(line);
        if (!startsWith(setting, key)) continue;
        auto eq = setting.find('=');
        return std::string(trimBlanks(eq == std::string_view::npos ? setting : setting.substr(eq + 1)));
    }
    return {};
}

bool OptionsEdit::save() const {
    // An options file that exists but could not be read is not replaced by the few lines known.
    if (m_readFailed) return false;
    // A rewrite that would give the file's own bytes is left out: no wait for the disk when an
    // import stores the folder it stored last time.
    // The file keeps its encoding: Notepad saves it as UTF-8 with a byte-order mark.
    std::string text = m_encoding.bom ? "\xEF\xBB\xBF" : "", encoded;
    for (const auto& line : m_lines) {
        encodeLine(m_encoding, line, encoded);
        text.append(encoded).append("\r\n");
    }
    std::string stored;
    if (ReadWholeFile(m_ws.optionsFile(), stored) && stored == text) return true;
    const std::string scratch = m_ws.path("temp.opt");
    LineWriter out(scratch, LineWriter::Mode::Create, m_encoding);
    for (const auto& line : m_lines)
        out.line(line);
    return FinishAndReplace(out, scratch, m_ws.optionsFile());
}

bool WriteOption(const Workspace& ws, std::string_view key, std::string_view value) {
    OptionsEdit edit(ws);
    edit.write(key, value);
    return edit.save();
}

bool DeleteOption(const Workspace& ws, std::string_view key) {
    OptionsEdit edit(ws);
    edit.remove(key);
    return edit.save();
}

bool WriteDefaultOptions(const Workspace& ws, std::string_view importDir) {
    OptionsEdit edit(ws);
    edit.setDefaults(importDir);
    return edit.save();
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
