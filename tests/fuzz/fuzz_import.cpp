// SPDX-License-Identifier: GPL-3.0-or-later
// The import on any options file, log and base. Input: "base.opt", the log and the base, separated
// by the part separator.
//
// The import never changes what the base held: the base after it is the base before it (without
// an end-of-file mark line that ended it, with a CR LF added when its last line had no line end,
// and a marker when lines followed its last marker, once a record follows), then the appended
// records, `added` of them, each closed by its
// marker. Every appended record is an identification that the rules let through: it begins with
// "Предмет", was not in the base, is not appended twice, and none of the fixed filters would drop
// it. Importing the same log again adds nothing. A base whose end-of-file mark hides text after it
// takes no record: none would ever be read.

#include "FuzzSupport.h"

#include "core/import/ImportLog.h"
#include "core/storage/Base.h"
#include "core/storage/Options.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <set>

using namespace zd;
using namespace zd::fuzz;

namespace {

constexpr auto kBook = W("книга");
constexpr auto kKey = W("ключ");
constexpr auto kCorpse = W("труп");
constexpr auto kPaper = W("бумага");
constexpr auto kScroll = W("свиток");
constexpr std::string_view kAlwaysDroppedKinds[] = {kBook, kKey, kCorpse, kPaper, kScroll};

// Splits appended bytes (lines each ending in CR LF) into records closed by marker lines.
std::vector<std::vector<std::string>> appendedRecords(std::string_view bytes) {
    std::vector<std::vector<std::string>> out(1);
    while (!bytes.empty()) {
        auto end = bytes.find("\r\n");
        FUZZ_CHECK(end != std::string_view::npos, "every appended line ends in CR LF");
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 2);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos,
                   "an appended line holds no line end");
        FUZZ_CHECK(line.size() <= kLineMax, "an appended line holds at most 255 bytes");
        FUZZ_CHECK(line.empty() || line[0] != '\x1a', "no appended line ends the file for the readers");
        if (isMarker(line))
            out.emplace_back();
        else
            out.back().emplace_back(line);
    }
    FUZZ_CHECK(out.back().empty(), "the appended bytes end with a marker line");
    out.pop_back();
    return out;
}

std::string line(const std::vector<std::string>& record, std::size_t n) {
    return n <= record.size() ? record[n - 1] : std::string();
}

// The first line that begins with 0x1A (CRs are dropped before the test): the readers stop there.
// `hidesText`: text follows the mark, in its line or after it.
struct EofMark {
    bool found = false;
    std::size_t at = 0;
    bool hidesText = false;
};

EofMark eofMark(std::string_view bytes) {
    EofMark mark;
    // The readers take a UTF-8 byte-order mark for no part of the first line.
    const std::size_t first = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t start = first; start < bytes.size();) {
        const std::size_t lf = bytes.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string content;
        for (std::size_t i = start; i < end; ++i)
            if (bytes[i] != '\r') content += bytes[i];
        if (!content.empty() && content[0] == '\x1a') {
            mark.found = true;
            mark.at = start;
            mark.hidesText = content.size() > 1 || (lf != std::string_view::npos && lf + 1 < bytes.size());
            return mark;
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return mark;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = splitParts(data, size, 3);
    MemoryFolder folder(chunkFor(size));
    const Workspace ws = folder.ws();
    const std::string basePath = folder.file("test.db");
    const std::string logPath = "/logs/game.log";
    folder.fs.addDir("/logs");
    folder.fs.put(ws.optionsFile(), parts[0]);
    folder.fs.put(logPath, parts[1]);
    const std::string& before = parts[2];
    folder.fs.put(basePath, before);

    const auto knownBefore = modelRecords(before);
    const std::size_t markersBefore = modelMarkers(before);
    const std::string flags = ReadOption(ws, "test.db");
    auto flagActs = [&](std::size_t pos) { return pos >= flags.size() || flags[pos] == '0'; };

    const ImportResult result = ImportLog(ws, "test.db", logPath);
    const EofMark mark = eofMark(before);
    if (mark.hidesText) {
        // Records appended behind the mark would never be read: the base takes none, and the
        // import says so when it had any to add (with nothing to add, nothing failed).
        FUZZ_CHECK(result.added == 0 && (result.outcome.kind == Outcome::Kind::WriteFailed ||
                                         result.outcome.kind == Outcome::Kind::Done),
                   "a base whose end-of-file mark hides text takes no record");
        FUZZ_CHECK(folder.fs.get(basePath) == before, "nor is it changed");
        return 0;
    }
    // A base an editor saved as UTF-8 takes its records in UTF-8, and a record stored cut is
    // completed by a rewrite: the byte model below is of appends to a Windows-1251 base.
    if (storedAsUtf8(before) || result.completed > 0) {
        FUZZ_CHECK(result.outcome.kind == Outcome::Kind::Done, "an import into an existing base succeeds");
        FUZZ_CHECK(folder.fs.get(logPath) == parts[1], "the log is only read");
        return 0;
    }
    FUZZ_CHECK(result.outcome.kind == Outcome::Kind::Done, "an import into an existing base succeeds");
    FUZZ_CHECK(result.status() ==
                   W("Обновление базы завершено. Добавлено предметов: ").str() + std::to_string(result.added),
               "the status names the count");
    // (Not in an options file whose end-of-file mark hides text: such a file is never rewritten.)
    if (!eofMark(parts[0]).hidesText)
        FUZZ_CHECK(ReadOption(ws, "imppath") == "/logs/", "the log's folder is remembered");
    FUZZ_CHECK(folder.fs.get(logPath) == parts[1], "the log is only read");

    const std::string after = folder.fs.get(basePath);
    // Before the first record, an end-of-file mark that ends the base goes, the base's last line
    // gets its line end, and lines after its last marker get a marker that makes them a record of
    // their own.
    const auto beforeLines = modelLines(before);
    const bool unterminated = !beforeLines.empty() && !isMarker(beforeLines.back());
    std::string prefix = result.added > 0 && mark.found ? before.substr(0, mark.at) : before;
    if (result.added > 0 && !prefix.empty() && prefix.back() != '\n') prefix += "\r\n";
    if (result.added > 0 && unterminated) prefix += "<<--VORN-->>\r\n";
    FUZZ_CHECK(after.size() >= prefix.size() && after.compare(0, prefix.size(), prefix) == 0,
               "the base keeps every byte it held");
    FUZZ_CHECK(result.added > 0 || after == before, "a base that gains nothing is not touched");
    const auto appended = appendedRecords(std::string_view(after).substr(prefix.size()));
    FUZZ_CHECK(appended.size() == result.added, "the appended records are as many as reported");
    FUZZ_CHECK(modelMarkers(after) == markersBefore + result.added + (result.added > 0 && unterminated),
               "one marker more per record added, and one for the lines after the last marker");

    std::set<std::string> firstLines;
    for (const auto& r : knownBefore)
        if (!r.empty()) firstLines.insert(r[0]);
    for (const auto& r : appended) {
        FUZZ_CHECK(!r.empty() && startsWith(r[0], W("Предмет")),
                   "an appended record begins with \"Предмет\"");
        FUZZ_CHECK(firstLines.insert(r[0]).second, "no record is appended whose first line is known");
        FUZZ_CHECK(r.size() != 5, "a block of five lines is dropped");
        // The filters look at fixed lines; a record appended is a block that none of them dropped.
        const std::string l1 = line(r, 1), l2 = line(r, 2), l3 = line(r, 3);
        for (std::string_view word : kAlwaysDroppedKinds)
            FUZZ_CHECK(!contains(l2, word), "books, keys, corpses, paper and scrolls are dropped");
        FUZZ_CHECK(!contains(l1, W("holy symbol faith символ свЯщенный")), "holy symbols are dropped");
        FUZZ_CHECK(!contains(l3, W("Эту вещь нельзЯ взЯть.")), "untakeable items are dropped");
        FUZZ_CHECK(!contains(line(r, 7), W("Содержимое:")), "containers are dropped");
        FUZZ_CHECK(!flagActs(0) || !contains(l3, W("рунное")),
                   "runic items are dropped when the flag says so");
        FUZZ_CHECK(!flagActs(3) || !contains(l1, "sigil"), "signs are dropped when the flag says so");
        FUZZ_CHECK(!flagActs(4) || !contains(l2, W("мусор")), "junk is dropped when the flag says so");
    }

    // The appended records read back as records of their own, so the same log adds nothing more.
    // (When nothing was added, a second run would see the same files.)
    if (result.added > 0) {
        const auto all = modelRecords(after);
        FUZZ_CHECK(all.size() == knownBefore.size() + appended.size(),
                   "the appended records read back whole");
        for (std::size_t i = 0; i < appended.size(); ++i)
            FUZZ_CHECK(all[knownBefore.size() + i] == appended[i],
                       "an appended record reads back as written");
        const ImportResult again = ImportLog(ws, "test.db", logPath);
        FUZZ_CHECK(again.added == 0, "importing the same log again adds nothing");
        // A log that holds a shorter copy of an item before a longer one appends the shorter
        // first; the next import of the log completes it from the longer. After that, nothing.
        FUZZ_CHECK(again.completed > 0 || folder.fs.get(basePath) == after, "nor changes the base");
        if (again.completed > 0) {
            const std::string completed = folder.fs.get(basePath);
            const ImportResult third = ImportLog(ws, "test.db", logPath);
            FUZZ_CHECK(third.added == 0 && third.completed == 0 && folder.fs.get(basePath) == completed,
                       "a third import of the same log changes nothing");
        }
    }
    return 0;
}
