// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/Versions.h"

#include "core/scan/LineTable.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/TextFile.h"
#include "core/text/Text.h"

#include <algorithm>

namespace zd {

namespace {

// A line after the identification's last that says nothing of the item: one the wrong-line removal
// takes (a prompt, other game output), or the player's comment (which may follow such a line).
bool saysNothing(std::string_view line) {
    return isWrongLine(line) || isCommentLine(line);
}

} // namespace

std::vector<std::string_view> versionLines(const Record& record, std::size_t count) {
    count = std::min(count, record.size());
    // The wrong-line removal takes lines off the end only: a wrong line between two right ones
    // stays, and so it counts.
    std::size_t end = count;
    while (end > 1 && saysNothing(record[end - 1]))
        --end;
    std::vector<std::string_view> lines;
    for (std::size_t i = 1; i < end; ++i)
        if (!isCommentLine(record[i])) lines.push_back(record[i]);
    return lines;
}

std::uint64_t versionHash(const Record& record, std::size_t count) {
    // As versionLines, without gathering them: every known block of a log is hashed.
    count = std::min(count, record.size());
    std::size_t end = count;
    while (end > 1 && saysNothing(record[end - 1]))
        --end;
    // The lines' bytes are hashed as one text, their lengths beside it: "ab","c" and "a","bc"
    // differ. A record keeps its lines one after another, so without a comment among them they
    // are hashed where they stand.
    std::uint64_t lengths = 0x9e3779b97f4a7c15ull;
    bool comments = false;
    for (std::size_t i = 1; i < end; ++i) {
        const std::string_view line = record[i];
        if (isCommentLine(line)) {
            comments = true;
            continue;
        }
        lengths = (lengths ^ line.size()) * 0xff51afd7ed558ccdull;
        lengths ^= lengths >> 29;
    }
    std::uint64_t text;
    if (end <= 1) {
        text = LineTable::hash64({});
    } else if (!comments) {
        const char* from = record[1].data();
        const std::string_view last = record[end - 1];
        text = LineTable::hash64(
            std::string_view(from, static_cast<std::size_t>(last.data() + last.size() - from)));
    } else {
        std::string joined;
        for (std::size_t i = 1; i < end; ++i)
            if (!isCommentLine(record[i])) joined.append(record[i]);
        text = LineTable::hash64(joined);
    }
    const std::uint64_t hash = text ^ (lengths * 0xc2b2ae3d27d4eb4full);
    // 0 stands for "no hash" where hashes are kept by number.
    return hash != 0 ? hash : 1;
}

bool saysNothingMore(const Record& shorter, const Record& longer) {
    const auto few = versionLines(shorter), more = versionLines(longer);
    return few.size() <= more.size() && std::equal(few.begin(), few.end(), more.begin());
}

bool oneStartsTheOther(const Record& a, const Record& b) {
    const auto x = versionLines(a), y = versionLines(b);
    const std::size_t n = std::min(x.size(), y.size());
    return std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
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
    // Most bases have no store: asking for it must not leave a failure that an operation's own
    // failure would then be told by.
    if (!fs().exists(versionsPath)) return stored;
    RecordReader reader(versionsPath);
    Record record;
    while (reader.next(record)) {
        if (record.empty()) continue;
        std::vector<std::string>& lines = stored.records.emplace_back();
        for (std::size_t i = 0; i < record.size(); ++i)
            lines.emplace_back(record[i]);
    }
    stored.readWhole = !reader.lines().failed();
    stored.encoding = reader.lines().storedEncoding();
    return stored;
}

bool AddVersions(const std::string& storePath, const std::vector<const Record*>& records,
                 const FileEncoding& encoding, ChangeKeeper& keeper) {
    std::string old;
    const bool exists = fs().exists(storePath);
    if (exists && !ReadWholeFile(storePath, old)) return false;
    const FileEncoding stored =
        exists ? detectFileEncoding(std::string_view(old).substr(0, kFileEncodingSample)) : encoding;
    Rewrite out(storePath, kVersionsScratch, stored);
    // The writer opens a file stored with a byte-order mark with one of its own.
    std::string_view kept = old;
    if (stored.bom && kept.starts_with("\xEF\xBB\xBF")) kept.remove_prefix(3);
    out.bytes(kept);
    // A store an editor saved without a last line end still gets its records on lines of their own.
    if (!kept.empty() && kept.back() != '\n') out.bytes("\r\n");
    for (const Record* record : records) {
        for (std::size_t i = 0; i < record->size(); ++i)
            out.line((*record)[i]);
        out.line(kRecordMarker);
    }
    out.keepOldIn(keeper);
    return out.commit(true);
}

VersionIndex ReadVersionIndex(const std::string& versionsPath, bool& readWhole) {
    VersionIndex index;
    readWhole = true;
    if (!fs().exists(versionsPath)) return index;
    RecordReader reader(versionsPath);
    Record record;
    while (reader.next(record))
        if (!record.empty()) index.add(record[0], versionHash(record));
    readWhole = !reader.lines().failed();
    return index;
}

} // namespace zd
