// SPDX-License-Identifier: GPL-3.0-or-later
// The search on any query texts and any base. Input: the keyword field, the parameter field, the
// lowest and the highest level, the type selector's text, the thickness boxes (the bits of the
// first byte, t1 the lowest) and the base, separated by the part separator.
//
// The query holds what the fields can give (words without blanks, eight-character masks), the
// search reads the base to its end and finds no more records than the base holds: exactly those
// that matchRecord lets through, each shown once, in file order, with their keywords in line 1
// ("я" and "Я" taken as one letter); the same on every scan path and with the base split into
// parts at record starts.

#include "FuzzSupport.h"
#include "core/texts/Texts.h"

#include "core/scan/ByteScan.h"
#include "core/search/Search.h"
#include "core/storage/Base.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"
#include "support/RecordLines.h"

using namespace zd;
using namespace zd::fuzz;

namespace {

void checkQuery(const SearchInput& input, const QueryBuild& built) {
    const SearchQuery& q = built.query;
    for (const auto& word : q.keywords) {
        FUZZ_CHECK(!word.empty() && word.size() <= kLineMax, "a keyword is a part of one field");
        FUZZ_CHECK(word.find(' ') == std::string::npos, "a keyword holds no blank");
    }
    for (const auto& phrase : q.phrases)
        FUZZ_CHECK(phrase.size() <= kLineMax, "a phrase is a part of one field");
    FUZZ_CHECK(q.thicknessMask.empty() || (q.thicknessMask.size() == 8 &&
                                           q.thicknessMask.find_first_not_of("*:") == std::string::npos &&
                                           q.thicknessMask != "::::::::"),
               "a thickness mask is eight boxes, at least one ticked");
    if (!built.outcome.done()) {
        const bool minBad = !parseInt(input.minLevel);
        FUZZ_CHECK(built.outcome.kind == Outcome::Kind::BadInput &&
                       built.outcome.text == intErrorMessage(minBad ? input.minLevel : input.maxLevel),
                   "the error names the first level field that is no number");
        FUZZ_CHECK(minBad || !parseInt(input.maxLevel), "an error comes from a level field");
    } else {
        FUZZ_CHECK(q.minLevel == *parseInt(input.minLevel) && q.maxLevel == *parseInt(input.maxLevel),
                   "the level bounds are the fields' numbers");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = splitParts(data, size, 7);
    SearchInput input;
    input.keywords = parts[0];
    input.params = parts[1];
    input.minLevel = parts[2];
    input.maxLevel = parts[3];
    input.type = parts[4];
    const unsigned boxes = parts[5].empty() ? 0 : static_cast<unsigned char>(parts[5][0]);
    for (std::size_t i = 0; i < 8; ++i)
        input.thickness[i] = (boxes >> i) & 1;

    const QueryBuild built = buildQuery(input);
    checkQuery(input, built);

    MemoryFolder folder(chunkFor(size));
    const std::string basePath = folder.file("test.db");
    folder.fs.put(basePath, parts[6]);

    const auto records = modelRecords(parts[6]);
    std::vector<Match> expected;
    for (const auto& lines : records) {
        Record r;
        for (const auto& line : lines)
            r.add(line);
        expected.push_back(!built.outcome.done() ? Match::Fail : matchRecord(built.query, r));
    }

    std::vector<std::vector<std::string>> shown;
    const SearchResult result = RunSearch(folder.ws(), "test.db", input,
                                          [&](const Record& r) { shown.push_back(zd::test::toVector(r)); });
    FUZZ_CHECK(result.found == shown.size(), "every record found is shown once");
    FUZZ_CHECK(result.found <= records.size(), "no more records found than the base holds");
    FUZZ_CHECK(folder.fs.get(basePath) == parts[6], "the search only reads the base");

    // The same search on a scan path the second byte of the boxes' part chooses, with the base
    // split into parts of a few bytes (on one thread: the memory file system serves one at a
    // time): the same records in the same order, the same outcome.
    {
        const unsigned knob = parts[5].size() > 1 ? static_cast<unsigned char>(parts[5][1]) : 0;
        forceScanPath(static_cast<ScanPath>(knob % 3));
        setSearchSplit(SearchSplit{0, 1 + knob / 3 % 97, 1});
        std::vector<std::vector<std::string>> split;
        const SearchResult again = RunSearch(
            folder.ws(), "test.db", input, [&](const Record& r) { split.push_back(zd::test::toVector(r)); });
        setSearchSplit(SearchSplit{});
        forceScanPath(std::nullopt);
        FUZZ_CHECK(split == shown, "a base split into parts shows the records of one pass");
        FUZZ_CHECK(again.found == result.found && again.outcome.kind == result.outcome.kind &&
                       again.outcome.text == result.outcome.text,
                   "a base split into parts gives the outcome of one pass");
    }

    if (!built.outcome.done()) {
        FUZZ_CHECK(result.outcome.kind == Outcome::Kind::BadInput &&
                       result.outcome.text == built.outcome.text && shown.empty(),
                   "a level field that is no number stops the search before the base is read");
        return 0;
    }
    if (storedAsUtf8(parts[6])) return 0;
    // The records matchRecord lets through, in file order, up to the first bad level text.
    std::vector<std::vector<std::string>> passing;
    bool stopped = false;
    for (std::size_t i = 0; i < records.size() && !stopped; ++i) {
        if (expected[i] == Match::BadLevel)
            stopped = true;
        else if (expected[i] == Match::Pass)
            passing.push_back(records[i]);
    }
    FUZZ_CHECK(shown == passing, "the search shows exactly the records that pass the filters");
    FUZZ_CHECK(stopped == result.stopped(), "only a bad level text stops the search");
    if (!stopped)
        FUZZ_CHECK(result.outcome.text == (shown.empty() ? W("Поиск завершен. Совпадений нет").str()
                                                         : W("Поиск завершен. Найдено предметов: ").str() +
                                                               std::to_string(shown.size())),
                   "the status names the count");
    for (const auto& r : shown)
        for (const auto& word : built.query.keywords)
            FUZZ_CHECK(!r.empty() && containsFoldingYa(r[0], word),
                       "a record found holds every keyword in its line 1 (я and Я as one letter)");
    return 0;
}
