// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/LogIntoBase.h"

#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/text/Cp1251.h"
#include "core/texts/Texts.h"

#include <algorithm>
#include <unordered_map>

namespace zd {

std::string appendFailedText(const BaseName& base, std::uint64_t added) {
    return W("Ошибка записи в базу ").str() + base.name() + W(". Добавлено предметов: ").str() +
           std::to_string(added);
}

bool RecoverCutAppend(const BaseName& base) {
    return !fs().exists(base.path()) || RecoverAppend(base.path());
}

BaseMade MakeMissingBase(const Workspace& ws, const BaseName& base, std::string_view flags,
                         std::string& cause) {
    if (fs().exists(base.path())) return BaseMade::Existed;
    if (!CreateEmptyFile(base.path(), cause)) return BaseMade::Failed;
    if (flags.empty()) WriteOption(ws, base.name(), "00000");
    return BaseMade::Made;
}

LogIntoBase::LogIntoBase(const Workspace& ws, const BaseName& base, KnownFirstLines& known, Changes changes)
    : m_ws(ws), m_base(base), m_known(known), m_changes(std::move(changes)) {}

const std::string& LogIntoBase::flags() {
    // Read afresh for each import and each reading of a followed log that a block came in.
    if (!m_flags) m_flags = ReadOption(m_ws, m_base.name());
    return *m_flags;
}

const BlockFilter& LogIntoBase::filter() {
    if (!m_filter) m_filter.emplace(flags());
    return *m_filter;
}

bool LogIntoBase::open() {
    if (m_appender) return true;
    std::string cause;
    if (MakeMissingBase(m_ws, m_base, flags(), cause) == BaseMade::Failed) {
        m_failed = true;
        return false;
    }
    keeper();
    m_appender.emplace(m_base.path(), m_known.end());
    m_appender->keepOldIn(*m_keeper);
    return true;
}

std::uint64_t LogIntoBase::read(LineReader& log, std::uint64_t from, std::uint64_t limit, bool endCloses,
                                Record& open, const LogProgress& progress) {
    open.clear();
    std::uint64_t pos = from, nextReport = 0;
    std::string_view line;
    // A whole log is read without asking where each line ended: a block's lines are the most of
    // what a reading reads.
    const bool toEnd = limit == kToEnd;
    auto within = [&] { return toEnd || log.consumed() <= limit; };
    for (;;) {
        // Only lines that begin with "Предмет", colour stripped, start a block; the others are
        // passed in bulk.
        skipToBlockStart(log);
        if (m_failed) break;
        const std::uint64_t at = log.consumed();
        if (!log.next(line) || !within()) break;
        pos = log.consumed();
        if (progress && log.consumed() >= nextReport) {
            progress(log.consumed(), log.fileSize());
            nextReport = log.consumed() + (4u << 20);
        }
        if (!startsBlock(line)) continue;
        m_block.clear();
        m_block.add(line);
        bool ended = false;
        while (log.next(line) && within()) {
            if (endsBlock(line)) {
                ended = true;
                break;
            }
            m_block.add(line);
        }
        // The line that ends the block has not come yet: the block is read again next time,
        // unless the log has ended, whose end closes it as the end of a file does.
        if (!ended && !endCloses) {
            open = m_block;
            return at;
        }
        pos = ended ? log.consumed() : limit;
        take(m_block);
    }
    return pos;
}

bool LogIntoBase::take(Record& block) {
    if (m_failed) return false;
    std::size_t kept = 0;
    std::uint32_t id = 0;
    const BlockVerdict verdict = judgeBlock(block, m_stripped, filter(), m_known, m_completions, kept, &id);
    if (verdict == BlockVerdict::Known) weighVersion(block, kept, id);
    if (verdict != BlockVerdict::New) return true;
    if ((!m_appender && !open()) || !m_appender->append(block, kept)) {
        m_failed = true;
        return false;
    }
    m_known.noteAppended(id, versionHash(block, kept));
    ++m_count;
    if (m_firstLines) m_firstLines->emplace_back(block[0]);
    return true;
}

void LogIntoBase::weighVersion(const Record& block, std::size_t kept, std::uint32_t id) {
    const std::uint64_t hash = versionHash(block, kept);
    const std::string_view first = block[0];
    if (!m_versions) m_versions = ReadVersionIndex(m_base.versionsPath(), m_storeWhole);
    if (m_versions->has(first, hash) || m_weighed.has(first, hash)) return;
    // A record this import or an earlier reading of the log appended is known by its hash; the
    // base's own records are read once the log is.
    const bool againstBase = m_known.fromBase(id);
    if (!againstBase) {
        const auto appended = m_known.appendedHash(id);
        if (!appended || *appended == hash) return;
    }
    m_weighed.add(first, hash);
    Candidate& candidate = m_candidates.emplace_back();
    for (std::size_t i = 0; i < kept; ++i)
        candidate.lines.add(block[i]);
    candidate.hash = hash;
    candidate.id = id;
    candidate.againstBase = againstBase;
}

namespace {

// Whether the block is no version of the record: it says nothing more (a copy the client cut
// short), or it only completes the record, what the record says being the start of what it says
// (a copy stored while the client was still writing the log): the completion gives the record the
// block's lines.
bool noVersionOf(const Record& record, const Record& block) {
    return saysNothingMore(block, record) || saysNothingMore(record, block);
}

} // namespace

void LogIntoBase::putVersions() {
    if (m_candidates.empty() || m_failed || !m_storeWhole) return;
    // The base's records the blocks compare with, each read once, at the place the reading of the
    // base found it; a record no longer there (the base was rewritten meanwhile) is looked for.
    std::unordered_map<std::uint32_t, Record> records;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> places;
    for (const Candidate& c : m_candidates)
        if (c.againstBase && m_known.firstRecordAt(c.id) != KnownFirstLines::kNoRecord)
            places.emplace_back(m_known.firstRecordAt(c.id), c.id);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    std::unordered_map<std::string, std::uint32_t> missing;
    {
        LineReader in(m_base.path());
        std::string_view line;
        for (const auto& [at, id] : places) {
            const std::string_view first =
                std::find_if(m_candidates.begin(), m_candidates.end(), [id = id](const Candidate& c) {
                    return c.id == id;
                })->lines[0];
            Record record;
            in.seek(at);
            while (in.next(line) && !isMarker(line))
                record.add(line);
            if (!record.empty() && record[0] == first)
                records.emplace(id, std::move(record));
            else
                missing.emplace(std::string(first), id);
        }
        if (in.failed()) return;
    }
    if (!missing.empty()) {
        RecordReader reader(m_base.path());
        Record record;
        while (!missing.empty() && reader.next(record)) {
            if (record.empty()) continue;
            const auto it = missing.find(std::string(record[0]));
            if (it == missing.end()) continue;
            records.emplace(it->second, record);
            missing.erase(it);
        }
    }
    std::vector<std::vector<std::string>> versions;
    for (const Candidate& c : m_candidates) {
        if (c.againstBase) {
            const auto it = records.find(c.id);
            if (it == records.end() || versionHash(it->second) == c.hash || noVersionOf(it->second, c.lines))
                continue;
        }
        if (!m_versions->add(c.lines[0], c.hash)) continue;
        std::vector<std::string>& lines = versions.emplace_back();
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            lines.emplace_back(c.lines[i]);
    }
    m_candidates.clear();
    if (versions.empty()) return;
    VersionsKeeper keep(keeper());
    if (!AddVersions(m_base.versionsPath(), versions, m_known.end().encoding, keep)) {
        m_versionsFailed = true;
        m_versionsCause = fs().lastError();
        return;
    }
    m_versionsAdded = versions.size();
}

StateKeeper& LogIntoBase::keeper() {
    if (!m_keeper) {
        m_keeper.emplace(m_ws, m_base, m_changes.append);
        if (m_run) m_keeper->extend(*m_run);
    }
    return *m_keeper;
}

bool LogIntoBase::finish() {
    // The versions go into the store before the appends are done, so that the appends' kept state
    // holds the store too: taking the import back takes back both.
    putVersions();
    if (m_appender && !m_appender->finish()) m_failed = true;
    if (m_keeper) m_keeper->settle();
    return !m_failed;
}

Outcome LogIntoBase::versionsFailure() const {
    std::string text = W("Не удалось записать новые версии предметов в файл ").str() + m_base.name() +
                       std::string(kVersionsSuffix) + ".";
    return m_keeper && m_keeper->failed() ? changeFailed(*m_keeper, std::move(text), m_versionsCause)
                                          : Outcome::WriteFailed(std::move(text), m_versionsCause);
}

Outcome LogIntoBase::appendFailed(std::uint64_t added) const {
    // A state that could not be kept stopped the append: its text names the folder that failed.
    std::string text = appendFailedText(m_base, added);
    return m_keeper ? changeFailed(*m_keeper, std::move(text), fs().lastError())
                    : Outcome::WriteFailed(std::move(text), fs().lastError());
}

bool LogIntoBase::complete(std::uint64_t& completed, Outcome& failure) {
    completed = 0;
    // The rewrite follows the appends, so that it keeps the records they wrote. A base that could
    // not be read whole is never rewritten.
    if (m_failed || m_completions.empty() || !m_known.readWhole()) return true;
    StateKeeper keeper(m_ws, m_base, m_changes.completion);
    if (m_completions.apply(m_base.path(), keeper, completed)) return true;
    failure = changeFailed(keeper, rewriteFailedText(m_base.name()), fs().lastError());
    return false;
}

} // namespace zd
