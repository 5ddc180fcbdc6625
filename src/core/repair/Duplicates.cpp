#include "Repair.h"
#include "Scan.h"

#include "storage/Cp1251.h"
#include "storage/FileSystem.h"
#include "storage/Text.h"

#include <unordered_map>
#include <unordered_set>

namespace zd {

namespace {

// Lines typed by hand between the records are the player's own data: a stray run is kept unless
// it holds nothing but blank lines and its marker.
bool keepStrayRun(const Record& run) {
    const std::size_t n = endsWithMarker(run) ? run.size() - 1 : run.size();
    for (std::size_t i = 0; i < n; ++i)
        if (!trimBlanks(run[i]).empty()) return true;
    return false;
}

void writeClosed(LineWriter& out, const Record& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) out.line(lines[i]);
    if (!endsWithMarker(lines)) out.line(kRecordMarker);
}

} // namespace

std::string rewriteFailedText(const std::string& baseName) {
    return W("Не удалось записать базу ").str() + baseName + W(". База осталась без изменений.").str();
}

RepairResult RemoveDuplicates(const Workspace& ws, const std::string& baseName) {
    RepairResult result;
    const std::string basePath = ws.path(cutLine(baseName));
    ItemScanner::Kind kind;
    Record lines;

    // How often each first line occurs, and the first lines in the order of their first occurrence.
    std::unordered_map<std::string, std::uint32_t> occurrences;
    std::vector<const std::string*> order;
    {
        ItemScanner scan(basePath);
        while (scan.next(kind, lines, [](std::string_view) { return false; })) {
            if (kind != ItemScanner::Kind::Item) continue;
            auto [it, fresh] = occurrences.try_emplace(std::string(lines[0]), 0);
            if (fresh) order.push_back(&it->first);
            ++it->second;
        }
    }
    std::uint64_t duplicated = 0;
    for (const std::string* first : order)
        if (occurrences[*first] > 1) {
            result.report.push_back(W("Удаляем: ").str() + *first);
            ++duplicated;
        }

    const std::string scratch = dirOf(basePath) + "/ttemp";
    LineWriter out(scratch, LineWriter::Mode::Create);
    {
        // The records whose first line occurs once, and the lines typed by hand, in their places.
        ItemScanner scan(basePath);
        while (scan.next(kind, lines)) {
            if (kind == ItemScanner::Kind::Stray ? keepStrayRun(lines)
                                                 : occurrences.find(std::string(lines[0]))->second == 1)
                writeClosed(out, lines);
        }
    }
    if (duplicated > 0) {
        // Then the first copy of every duplicated first line, in the order of first occurrence.
        std::unordered_set<std::string> written;
        ItemScanner scan(basePath);
        // Only the first copy of a duplicated item is read whole; every other item is passed.
        bool firstCopy = false;
        auto wanted = [&](std::string_view first) {
            std::string line(first);
            firstCopy = occurrences.find(line)->second > 1 && written.insert(line).second;
            return firstCopy;
        };
        while (scan.next(kind, lines, wanted))
            if (kind == ItemScanner::Kind::Item && firstCopy) writeClosed(out, lines);
    }

    if (!FinishAndReplace(out, scratch, basePath)) {
        result.failed = true;
        result.report.push_back(rewriteFailedText(baseName));
    } else if (duplicated == 0) {
        result.report.push_back(W("В базе нету дубликатов.").str());
    } else {
        result.report.push_back(W("Удалено дубликатов: ").str() + std::to_string(duplicated));
    }
    result.countStatus = CountRecords(basePath);
    return result;
}

} // namespace zd
