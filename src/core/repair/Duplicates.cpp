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
    using Counts = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;
    Counts occurrences;
    std::vector<const Counts::value_type*> order;
    // A base that exists but could not be read whole must not be replaced by what was read of it.
    bool readWhole = true;
    {
        ItemScanner scan(basePath);
        while (scan.next(kind, lines, [](std::string_view) { return false; })) {
            if (kind != ItemScanner::Kind::Item) continue;
            auto it = occurrences.find(lines[0]);
            if (it == occurrences.end()) {
                it = occurrences.emplace(std::string(lines[0]), 0).first;
                order.push_back(&*it);
            }
            ++it->second;
        }
        readWhole = !scan.failed();
    }
    auto occurs = [&](std::string_view first) { return occurrences.find(first)->second; };
    std::uint64_t duplicated = 0;
    for (const auto* entry : order)
        if (entry->second > 1) {
            result.report.push_back(W("Удаляем: ").str() + entry->first);
            ++duplicated;
        }

    const std::string scratch = dirOf(basePath) + "/ttemp";
    LineWriter out(scratch, LineWriter::Mode::Create);
    {
        // The records whose first line occurs once, and the lines typed by hand, in their places.
        ItemScanner scan(basePath);
        while (scan.next(kind, lines)) {
            if (kind == ItemScanner::Kind::Stray ? keepStrayRun(lines)
                                                 : occurs(lines[0]) == 1)
                writeClosed(out, lines);
        }
        readWhole = readWhole && !scan.failed();
    }
    if (duplicated > 0) {
        // Then the first copy of every duplicated first line, in the order of first occurrence.
        std::unordered_set<std::string, TextHash, std::equal_to<>> written;
        ItemScanner scan(basePath);
        // Only the first copy of a duplicated item is read whole; every other item is passed.
        bool firstCopy = false;
        auto wanted = [&](std::string_view first) {
            firstCopy = occurs(first) > 1 && written.emplace(first).second;
            return firstCopy;
        };
        while (scan.next(kind, lines, wanted))
            if (kind == ItemScanner::Kind::Item && firstCopy) writeClosed(out, lines);
        readWhole = readWhole && !scan.failed();
    }

    if (!readWhole) {
        out.finish();
        fs().remove(scratch);
    }
    if (!readWhole || !FinishAndReplace(out, scratch, basePath)) {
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
