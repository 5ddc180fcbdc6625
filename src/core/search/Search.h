// SPDX-License-Identifier: GPL-3.0-or-later
// The search: a query built once from the texts of the query controls, then one pass over the base,
// record by record, with the filters keywords, level, type, phrases and thickness in this order.
#pragma once

#include "core/storage/Base.h"
#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zd {

// The texts and states of the query controls as the player left them.
struct SearchInput {
    std::string keywords; // the keyword field
    std::string params;   // the parameter field
    std::string minLevel = "0", maxLevel = "50";
    std::string type;                // the type selector's text
    std::array<bool, 8> thickness{}; // boxes t1 to t8, leftmost first
};

struct SearchQuery {
    std::vector<std::string> keywords;
    std::vector<std::string> phrases;
    std::int32_t minLevel = 0, maxLevel = 50;
    std::string typeKey;       // empty: no type filter; "limit": the artefact filter
    std::string thicknessMask; // empty or eight characters of "*" and ":"
    bool levelFilter() const { return minLevel != 0 || maxLevel != 50; }
};

// The thickness mask: "*" for a ticked box, ":" for an unticked one, built only when the type text
// is exactly "тело"; all unticked means no filter (empty).
std::string thicknessMask(std::string_view typeText, const std::array<bool, 8>& boxes);

// Splits the parameter field into phrases: a double quote followed by a blank ends a phrase, any
// other double quote is dropped.
std::vector<std::string> splitPhrases(std::string_view params);

// Builds the query: done, or bad input with the conversion error message of a level field that is
// not a whole number.
struct QueryBuild {
    SearchQuery query;
    Outcome outcome;
};
QueryBuild buildQuery(const SearchInput& input);

// Outcome of the filters for one record: the record passes, fails, or its level text is not a
// number (the search then stops with the conversion error).
enum class Match { Pass, Fail, BadLevel };
Match matchRecord(const SearchQuery& query, const Record& record, std::string* levelText = nullptr);

struct SearchResult {
    std::uint64_t found = 0;
    // Done or nothing found, with the status line's text. A level text that is no whole number
    // stops the search with the conversion error as its text: bad input when the player typed it,
    // refused when a record of the base holds it.
    Outcome outcome;
    // The conversion error that stopped the search, as the error box shows it; none otherwise.
    bool stopped() const { return outcome.failed(); }
};

// Each record that passes is handed to `onFound` as soon as it is found. `accept`, when given, is
// one more filter after the others (a query over the record's fields): a record it refuses is not
// found.
using FoundRecord = std::function<void(const Record&)>;
using RecordFilter = std::function<bool(const Record&)>;
SearchResult RunSearch(const Workspace& ws, const std::string& baseName, const SearchInput& input,
                       const FoundRecord& onFound, const RecordFilter& accept = {});

// How a search splits a big base between the cores: a base of `threshold` bytes or more is cut at
// record starts into parts of about `part` bytes, which `threads` threads (0: one per core) search
// at once; the records found are handed on in base order, on the calling thread, and only a few
// parts' records wait at a time. One thread or a smaller base is searched in one pass. The
// figures are the program's; tests set small ones so that small bases are split.
struct SearchSplit {
    std::uint64_t threshold = std::uint64_t{8} << 20;
    std::uint64_t part = std::uint64_t{2} << 20;
    unsigned threads = 0;
};
SearchSplit searchSplit();
void setSearchSplit(const SearchSplit& split);

// The text whose bytes the bulk skip looks for, of the texts every passing record holds in its
// bytes: a keyword, or a phrase when no level range is asked (the level is checked before the
// phrases, and a level that is no number stops the search), or a part of one between its letters
// "Я", which a record may hold as "я"; the one whose rarest pair of bytes is rarest. Empty when
// there is none.
std::string_view skipNeedle(const SearchQuery& query);

// The line after every shown record.
inline constexpr std::string_view kSeparator = "<--==-->";

} // namespace zd
