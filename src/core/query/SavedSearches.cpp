// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/query/SavedSearches.h"
#include "core/texts/Texts.h"

#include "core/query/Query.h"

#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/TextFile.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>

namespace zd {

namespace {

// A line as a saved search: the name before its first "=", the query after it, both trimmed.
// False for a line of any other shape.
bool entryOf(std::string_view line, SavedSearch& entry) {
    // The split is at the first "=", so the line "x = уровень=20" gives the name "x" and the query
    // "уровень=20". A name holding "=" could never be read back, which is why SaveSearch refuses
    // one.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = trimBlanks(line.substr(0, eq));
    // A line such as "= уровень>5" is kept in the file but is no entry, so it is never listed,
    // replaced or deleted.
    if (name.empty()) return false;
    entry.name = std::string(name);
    entry.query = std::string(trimBlanks(line.substr(eq + 1)));
    return true;
}

// Names compare byte for byte after trimming, so letter case matters here, unlike in query texts.
bool isEntryOf(std::string_view line, std::string_view name) {
    SavedSearch entry;
    return entryOf(line, entry) && entry.name == name;
}

struct SearchesFile {
    std::vector<std::string> lines;
    bool readWhole = true;
    FileEncoding encoding; // as the file is stored; a new file is Windows-1251
    // Lines longer than 255 bytes (an editor's), read cut: the names of the searches among them,
    // and whether there are any at all. A rewrite would store them cut.
    std::vector<std::string> cutNames;
    bool anyCut = false;
};

SearchesFile readSearches(const Workspace& ws) {
    SearchesFile file;
    LineReader in(ws.path(kSearchesFile));
    std::string line;
    // Every line is kept in order, including comments and lines of no entry shape, so that a
    // rewrite stores them back unchanged.
    while (in.next(line)) {
        if (in.lineCut()) {
            file.anyCut = true;
            SavedSearch entry;
            // A cut line with no "=" only sets anyCut; a cut entry also records its name.
            if (entryOf(line, entry)) file.cutNames.push_back(entry.name);
        }
        file.lines.push_back(line);
    }
    // Set only after the loop, so a partial read still leaves what was read in `lines`.
    file.readWhole = !in.failed();
    file.encoding = in.storedEncoding();
    return file;
}

std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// Why the searches of lines read cut are not listed, by name; also why the file is not rewritten.
std::string cutLinesText(const SearchesFile& file) {
    // With no cut names, the cut lines are not entries at all, so only the refusal to rewrite
    // applies.
    if (file.cutNames.empty())
        return W("Файл searches.opt не перезаписан: в нём есть строка длиннее 255 знаков, она была бы "
                 "обрезана. Исправьте её в текстовом редакторе.")
            .str();
    std::string names;
    for (const auto& name : file.cutNames)
        names += (names.empty() ? "" : ", ") + quoted(name);
    if (file.cutNames.size() == 1)
        return W("Сохранённый поиск ").str() + names +
               W(" не прочитан: его строка в файле searches.opt длиннее 255 знаков, и запрос был бы "
                 "обрезан. Исправьте её в текстовом редакторе.")
                   .str();
    return W("Сохранённые поиски ").str() + names +
           W(" не прочитаны: их строки в файле searches.opt длиннее 255 знаков, и запросы были бы "
             "обрезаны. Исправьте их в текстовом редакторе.")
               .str();
}

std::string fileText(std::string_view what) {
    return std::string(what) + std::string(kSearchesFile) + ".";
}

Outcome notWritten() {
    return Outcome::WriteFailed(fileText(W("Не удалось записать файл ")), fs().lastError());
}

// Puts the lines in place of the file; a file that could not be read whole is not replaced by what
// was read of it.
bool writeSearches(const Workspace& ws, const SearchesFile& file) {
    // Without this check, a failed read would replace the file with the part of it that was read.
    if (!file.readWhole) return false;
    Rewrite out(ws.path(kSearchesFile), kSearchesScratch, file.encoding);
    for (const auto& line : file.lines)
        out.line(line);
    return out.commit(true, Unchanged::Keep);
}

} // namespace

SavedSearchList ListSavedSearches(const Workspace& ws) {
    SavedSearchList list;
    // The error is cleared first, so the lastError a refusal reports comes from this read.
    fs().clearError();
    const SearchesFile file = readSearches(ws);
    // A search is left out whenever a cut line bears its name, even if an uncut line of the same
    // name also exists.
    for (const auto& line : file.lines) {
        SavedSearch entry;
        if (entryOf(line, entry) &&
            std::find(file.cutNames.begin(), file.cutNames.end(), entry.name) == file.cutNames.end())
            list.searches.push_back(std::move(entry));
    }
    // A failed read takes precedence over cut lines; entries from a partial read are still
    // returned beside the refusal.
    if (!file.readWhole)
        list.outcome = Outcome::Refused(fileText(W("Не удалось прочитать файл ")), fs().lastError());
    else if (!file.cutNames.empty())
        list.outcome = Outcome::Refused(cutLinesText(file));
    return list;
}

Outcome SaveSearch(const Workspace& ws, std::string_view name, std::string_view query,
                   const std::function<bool(const SavedSearch& old)>& replace) {
    fs().clearError();
    // Trimmed as entryOf trims, so the stored name matches what is later read back.
    name = trimBlanks(name);
    query = trimBlanks(query);
    if (name.empty()) return Outcome::BadInput(W("Пустое имя поиска.").str());
    if (name.find_first_of("=\r\n") != std::string_view::npos)
        return Outcome::BadInput(W("Имя поиска не может содержать \"=\" или перевод строки.").str());
    if (query.find_first_of("\r\n") != std::string_view::npos)
        return Outcome::BadInput(W("Запрос должен быть одной строкой, без переводов строки.").str());
    // The query is parsed only to check it; a bad one returns its error with the byte position,
    // and nothing is written.
    if (const Outcome read = parseQuery(query).outcome(); !read.done()) return read;
    const std::string fresh = std::string(name) + " = " + std::string(query);
    // The three bytes of " = " count toward kLineMax as well as the name and the query.
    if (fresh.size() > kLineMax)
        return Outcome::BadInput(W("Строка поиска длиннее 255 знаков и была бы обрезана.").str());

    // The lock is held across the read, change and write of the file, so no other writer can
    // interleave.
    const WriteLock turn(ws);
    if (!turn.held()) return Outcome::Refused(writeBusyText());
    SearchesFile file = readSearches(ws);
    // An unreadable file is not refused here; writeSearches then returns false and the result is
    // notWritten.
    if (file.readWhole && file.anyCut) return Outcome::Refused(cutLinesText(file));
    bool replacing = false;
    for (const auto& line : file.lines) {
        SavedSearch old;
        // Only the first line of the name is offered to `replace`; a null `replace` replaces
        // without asking.
        if (entryOf(line, old) && old.name == name) {
            if (replace && !replace(old))
                return Outcome::Refused(W("Поиск ").str() + quoted(name) +
                                        W(" не сохранён: прежний запрос оставлен.").str());
            replacing = true;
            break;
        }
    }
    // The first line of the name takes the new query; any later one goes.
    std::vector<std::string> lines;
    bool placed = false;
    // Lines are moved out of file.lines, which is overwritten just after. Later duplicates of the
    // name are dropped.
    for (auto& line : file.lines) {
        if (!isEntryOf(line, name)) {
            lines.push_back(std::move(line));
        } else if (!placed) {
            lines.push_back(fresh);
            placed = true;
        }
    }
    // A new name goes after all existing lines.
    if (!placed) lines.push_back(fresh);
    file.lines = std::move(lines);
    if (!writeSearches(ws, file)) return notWritten();
    return Outcome::Done(W("Поиск ").str() + quoted(name) +
                         (replacing ? W(" заменён.").str() : W(" сохранён.").str()));
}

Outcome DeleteSavedSearch(const Workspace& ws, std::string_view name) {
    fs().clearError();
    name = trimBlanks(name);
    const WriteLock turn(ws);
    if (!turn.held()) return Outcome::Refused(writeBusyText());
    SearchesFile file = readSearches(ws);
    if (file.readWhole && file.anyCut) return Outcome::Refused(cutLinesText(file));
    const std::size_t removed =
        std::erase_if(file.lines, [&](const std::string& line) { return isEntryOf(line, name); });
    // When the read failed, an absent name is not reported as missing; writeSearches refuses
    // instead, giving notWritten.
    if (removed == 0 && file.readWhole)
        return Outcome::NothingFound(W("Сохранённого поиска ").str() + quoted(name) + W(" нет.").str());
    if (!writeSearches(ws, file)) return notWritten();
    return Outcome::Done(W("Поиск ").str() + quoted(name) + W(" удалён.").str());
}

} // namespace zd
