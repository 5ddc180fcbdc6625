// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/Options.h"

#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/TextFile.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

namespace zd {

namespace {

// The setting part of a line: the comment cut off and blank bytes trimmed at both ends.
std::string_view settingPart(std::string_view line) {
    auto hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    return trimBlanks(line);
}

// Whether a setting belongs to the key: the key, then optional blanks, then "=" or nothing. A key
// is no prefix of a longer one: "master.db" must not take the flags of "master.db.db = 11111" or
// "master.db_old.db = 10000", nor remove their lines when its base is renamed or deleted.
bool claims(std::string_view setting, std::string_view key) {
    if (!startsWith(setting, key)) return false;
    const std::string_view rest = trimBlanks(setting.substr(key.size()));
    return rest.empty() || rest[0] == '=';
}

// The lookup of a key, the same in the file and in an edit of it: the value of the first line
// that belongs to the key, after its "=" (the whole setting when it has none), blanks trimmed.
// False when the line is not the key's.
bool valueOf(std::string_view line, std::string_view key, std::string& value) {
    const std::string_view setting = settingPart(line);
    if (!claims(setting, key)) return false;
    const auto eq = setting.find('=');
    value = trimBlanks(eq == std::string_view::npos ? setting : setting.substr(eq + 1));
    return true;
}

} // namespace

std::string ReadOption(const Workspace& ws, std::string_view key) {
    std::string value;
    if (key.empty()) return value;
    LineReader in(ws.optionsFile());
    std::string_view line;
    while (in.next(line))
        if (valueOf(line, key, value)) break;
    return value;
}

OptionsEdit::OptionsEdit(const Workspace& ws) : m_ws(ws) {
    LineReader in(ws.optionsFile());
    std::string line;
    while (in.next(line))
        m_lines.push_back(line);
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
        if (!claims(settingPart(line), key)) continue;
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
    std::erase_if(m_lines, [&](const std::string& line) {
        return startsWith(line, key) && claims(settingPart(line), key);
    });
}

void OptionsEdit::setDefaults(std::string_view importDir) {
    m_lines = {std::string(cutLine(std::string("imppath = ") + std::string(importDir))),
               "defbase = master.db", "master.db = 00000", "clearlines = 0"};
}

std::string OptionsEdit::read(std::string_view key) const {
    std::string value;
    if (key.empty()) return value;
    for (const auto& line : m_lines)
        if (valueOf(line, key, value)) break;
    return value;
}

std::optional<std::string> OptionsEdit::stored(std::string_view key) const {
    std::string value = read(key);
    if (value.empty()) return std::nullopt;
    return value;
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
    Rewrite out(m_ws.optionsFile(), kOptionsScratch, m_encoding);
    for (const auto& line : m_lines)
        out.line(line);
    return out.commit(true);
}

std::optional<std::string> checkOption(std::string_view key, std::string_view value) {
    if (key.empty()) return W("Пустое имя настройки.").str();
    if (key.find_first_of("=#\r\n") != std::string_view::npos || isBlankByte(key.front()) ||
        isBlankByte(key.back()))
        return W("Имя настройки не может содержать \"=\", \"#\", перевод строки или пробелы по краям.").str();
    if (value.find_first_of("#\r\n") != std::string_view::npos)
        return W("Значение настройки не может содержать \"#\" или перевод строки: оно не прочтётся обратно.")
            .str();
    const std::string_view trimmed = trimBlanks(value);
    if (key.size() + 3 + trimmed.size() > kLineMax)
        return W("Строка настройки длиннее 255 знаков и была бы обрезана.").str();
    if (key == "clearlines" && !parseInt(trimmed))
        return W("Значение clearlines должно быть целым числом.").str();
    if (key == "backups" && (!parseInt(trimmed) || *parseInt(trimmed) < 0))
        return W("Значение backups должно быть целым числом не меньше 0.").str();
    if (key == "defbase" && !isBaseName(trimmed))
        return W("Значение defbase должно быть именем базы в рабочей папке (без \"/\" и \"\\\").").str();
    // A base's flags are stored under its file name, which ends in ".db" in any letter case.
    if (key.size() > 3 && hasBaseExtension(key) &&
        (trimmed.size() != 5 || trimmed.find_first_not_of("01") != std::string_view::npos))
        return W("Флаги базы — пять знаков 0 или 1.").str();
    return std::nullopt;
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

FlagString FlagString::fromStored(std::string_view value) {
    FlagString f;
    for (std::size_t i = 0; i < Count; ++i)
        f.keep[i] = i < value.size() && value[i] == '1';
    return f;
}

FlagString FlagString::forImport(std::string_view value) {
    FlagString f;
    for (std::size_t i = 0; i < Count; ++i)
        f.keep[i] = i < value.size() && value[i] != '0';
    return f;
}

std::string FlagString::text() const {
    std::string s;
    for (bool k : keep)
        s += k ? '1' : '0';
    return s;
}

} // namespace zd
