#include "Repair.h"
#include "Scan.h"

#include "storage/Cp1251.h"
#include "storage/FileSystem.h"
#include "storage/LineTable.h"
#include "storage/Text.h"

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

RepairResult RemoveDuplicates(const Workspace& ws, const std::string& baseName) {
    RepairResult result;
    const std::string basePath = ws.path(cutLine(baseName));
    ItemScanner::Kind kind;
    Record lines;

    // Pass 1 gives every item the number of its first line's group (in the order of first
    // occurrence) and counts the group's items. The later passes meet the items in the same
    // order, so they look the group up by the item's number instead of hashing its line again.
    std::vector<std::uint32_t> groupOfItem, groupSize;
    // A base that exists but could not be read whole must not be replaced by what was read of it.
    bool readWhole = true;
    {
        LineTable groups;
        ItemScanner scan(basePath);
        while (scan.next(kind, lines, [](std::string_view) { return false; })) {
            if (kind != ItemScanner::Kind::Item) continue;
            const auto [group, added] = groups.insert(lines[0]);
            if (added) groupSize.push_back(0);
            groupOfItem.push_back(group);
            ++groupSize[group];
        }
        readWhole = !scan.failed();
        for (std::uint32_t g = 0; g < groupSize.size(); ++g)
            if (groupSize[g] > 1) result.report.push_back(W("Удаляем: ").str() + std::string(groups[g]));
    }
    const std::uint64_t duplicated = result.report.size();

    // The group of the next item of a later pass; false when the base no longer matches pass 1.
    auto groupOf = [&](std::size_t item, std::uint32_t& group) {
        if (item >= groupOfItem.size()) return false;
        group = groupOfItem[item];
        return true;
    };

    const std::string scratch = dirOf(basePath) + "/ttemp";
    LineWriter out(scratch, LineWriter::Mode::Create);
    {
        // The records whose first line occurs once, and the lines typed by hand, in their places.
        ItemScanner scan(basePath);
        std::size_t item = 0;
        std::uint32_t group = 0;
        while (readWhole && scan.next(kind, lines)) {
            if (kind == ItemScanner::Kind::Stray) {
                if (keepStrayRun(lines)) writeClosed(out, lines);
            } else if (!groupOf(item++, group)) {
                readWhole = false;
            } else if (groupSize[group] == 1) {
                writeClosed(out, lines);
            }
        }
        readWhole = readWhole && !scan.failed() && item == groupOfItem.size();
    }
    if (duplicated > 0 && readWhole) {
        // Then the first copy of every duplicated first line, in the order of first occurrence.
        // Only the first copy of a duplicated item is read whole; every other item is passed.
        std::vector<bool> written(groupSize.size());
        ItemScanner scan(basePath);
        std::size_t item = 0;
        bool firstCopy = false;
        auto wanted = [&](std::string_view) {
            std::uint32_t group = 0;
            firstCopy = groupOf(item++, group) && groupSize[group] > 1 && !written[group];
            if (firstCopy) written[group] = true;
            return firstCopy;
        };
        while (scan.next(kind, lines, wanted))
            if (kind == ItemScanner::Kind::Item && firstCopy) writeClosed(out, lines);
        readWhole = !scan.failed() && item == groupOfItem.size();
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
