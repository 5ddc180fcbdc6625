// SPDX-License-Identifier: GPL-3.0-or-later
// A record's lines as strings, for comparing what a reader gives with what a test expects.
#pragma once

#include "core/storage/Base.h"

#include <string>
#include <vector>

namespace zd::test {

inline std::vector<std::string> toVector(const Record& record) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < record.size(); ++i)
        lines.emplace_back(record[i]);
    return lines;
}

} // namespace zd::test
