// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/Versions.h"

#include "core/text/Text.h"

#include <algorithm>

namespace zd {

std::vector<std::string_view> versionLines(const Record& record, std::size_t count) {
    count = std::min(count, record.size());
    // The wrong-line removal takes lines off the end only: a wrong line between two right ones
    // stays, and so it counts.
    std::size_t end = count;
    while (end > 1 && isWrongLine(record[end - 1]))
        --end;
    std::vector<std::string_view> lines;
    for (std::size_t i = 1; i < end; ++i)
        if (!isCommentLine(record[i])) lines.push_back(record[i]);
    return lines;
}

std::uint64_t versionHash(const Record& record, std::size_t count) {
    // Each line's bytes and then its length: "ab","c" and "a","bc" differ.
    std::uint64_t hash = 0;
    for (std::string_view line : versionLines(record, count)) {
        hash = hashBytes(line, hash);
        const std::uint64_t length = line.size();
        hash = hashBytes(std::string_view(reinterpret_cast<const char*>(&length), sizeof length), hash);
    }
    return hash;
}

bool VersionIndex::add(std::string_view firstLine, std::uint64_t hash) {
    auto it = m_versions.find(firstLine);
    if (it == m_versions.end())
        it = m_versions.emplace(std::string(firstLine), std::vector<std::uint64_t>()).first;
    if (std::find(it->second.begin(), it->second.end(), hash) != it->second.end()) return false;
    it->second.push_back(hash);
    return true;
}

bool VersionIndex::has(std::string_view firstLine, std::uint64_t hash) const {
    const auto it = m_versions.find(firstLine);
    return it != m_versions.end() &&
           std::find(it->second.begin(), it->second.end(), hash) != it->second.end();
}

std::size_t VersionIndex::count(std::string_view firstLine) const {
    const auto it = m_versions.find(firstLine);
    return it == m_versions.end() ? 0 : it->second.size();
}

StoredVersions ReadVersions(const std::string& versionsPath) {
    StoredVersions stored;
    RecordReader reader(versionsPath);
    Record record;
    while (reader.next(record)) {
        if (record.empty()) continue;
        std::vector<std::string>& lines = stored.records.emplace_back();
        for (std::size_t i = 0; i < record.size(); ++i)
            lines.emplace_back(record[i]);
    }
    stored.readWhole = !reader.lines().failed();
    return stored;
}

VersionIndex ReadVersionIndex(const std::string& versionsPath, bool& readWhole) {
    VersionIndex index;
    RecordReader reader(versionsPath);
    Record record;
    while (reader.next(record))
        if (!record.empty()) index.add(record[0], versionHash(record));
    readWhole = !reader.lines().failed();
    return index;
}

} // namespace zd
