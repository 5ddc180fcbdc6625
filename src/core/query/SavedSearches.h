// SPDX-License-Identifier: GPL-3.0-or-later
// Saved searches: queries kept under names in "searches.opt" beside "base.opt", one line
// "NAME = QUERY" each, Windows-1251 with CR LF (an editor's UTF-8 stays UTF-8). Lines of any other
// shape are kept as they are. Read afresh at every use; every change rewrites the whole file
// through the scratch file "searches.tmp".
#pragma once

#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

inline constexpr std::string_view kSearchesFile = "searches.opt";

struct SavedSearch {
    std::string name;
    std::string query;
};

struct SavedSearchList {
    std::vector<SavedSearch> searches; // in the file's order, those that read whole
    // Done, also with none saved; refused when the file exists but could not be read whole, or
    // when a line of a saved search is longer than 255 bytes (its query would run cut): the text
    // names those searches, which are not listed.
    Outcome outcome;
};

SavedSearchList ListSavedSearches(const Workspace& ws);

// Saves the query under the name (blanks at either end dropped). A query saved under the name
// before is replaced when `replace`, asked with it, agrees (without `replace`, as the command line
// saves, it is replaced); refused, the file unchanged, when it does not. Bad input for an empty
// name, a name holding "=" or a line break, a query holding a line break or one that does not
// read (its error), and a line too long to be read back whole.
Outcome SaveSearch(const Workspace& ws, std::string_view name, std::string_view query,
                   const std::function<bool(const SavedSearch& old)>& replace = {});

// Removes the query saved under the name; nothing found when there is none.
Outcome DeleteSavedSearch(const Workspace& ws, std::string_view name);

} // namespace zd
