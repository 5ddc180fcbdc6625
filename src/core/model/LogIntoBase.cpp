// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/LogIntoBase.h"

#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/text/Cp1251.h"
#include "core/texts/Texts.h"

#include <algorithm>
#include <tuple>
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
    // A record this import or an earlier reading of the log appended is known by its hash; the
    // base's own records are read once the log is.
    const bool againstBase = m_known.fromBase(id);
    if (!againstBase) {
        const auto appended = m_known.appendedHash(id);
        if (!appended || *appended == hash) return;
    }
    if (m_weighed.has(id, hash)) return;
    if (!m_versions) m_versions = ReadVersionIndex(m_base.versionsPath(), m_storeWhole);
    if (m_versions->has(block[0], hash)) return;
    m_weighed.add(id, hash);
    Candidate& candidate = m_candidates.emplace_back();
    candidate.lines = block;
    if (kept < block.size()) {
        candidate.lines.clear();
        for (std::size_t i = 0; i < kept; ++i)
            candidate.lines.add(block[i]);
    }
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
    return oneStartsTheOther(record, block);
}

} // namespace

// Reads records of a base stored in Windows-1251 by their places and lengths, in windows of a
// quarter of a megabyte: records close together, as a log's versions mostly are not, still share
// one read, and no line is read that is not a record's.
class RecordWindows {
public:
    explicit RecordWindows(const std::string& path) : m_fd(fs().open(path, FileSystem::Open::Read)) {}
    ~RecordWindows() {
        if (m_fd >= 0) fs().close(m_fd);
    }
    RecordWindows(const RecordWindows&) = delete;
    RecordWindows& operator=(const RecordWindows&) = delete;

    // The lines of the `length` bytes at `at`, as a reader of the base gives them (line ends
    // dropped). False when they could not be read, or hold what the reader would not give as it
    // stands: a CR inside a line, a line longer than a line string, the end-of-file mark.
    bool read(std::uint64_t at, std::uint32_t length, Record& record) {
        if (m_fd < 0) return false;
        if (at < m_start || at + length > m_start + m_len) {
            if (m_buf.size() < std::max<std::size_t>(kWindow, length))
                m_buf.resize(std::max<std::size_t>(kWindow, length));
            const long n = fs().readAt(m_fd, m_buf.data(), m_buf.size(), at);
            m_start = at;
            m_len = n > 0 ? static_cast<std::uint64_t>(n) : 0;
            if (m_len < length) return false;
        }
        const std::string_view bytes(m_buf.data() + (at - m_start), length);
        record.clear();
        for (std::size_t pos = 0; pos < bytes.size();) {
            std::size_t end = bytes.find('\n', pos);
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view line = bytes.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.size() > kLineMax || line.find('\r') != std::string_view::npos ||
                (!line.empty() && line[0] == '\x1a'))
                return false;
            record.add(line);
        }
        return true;
    }

private:
    static constexpr std::size_t kWindow = std::size_t(256) << 10;
    int m_fd;
    std::string m_buf;
    std::uint64_t m_start = 0, m_len = 0;
};

void LogIntoBase::putVersions() {
    if (m_candidates.empty() || m_failed || !m_storeWhole) return;
    judgeAgainstBase();
    std::vector<const Record*> versions;
    // Each pair of first line and hash was weighed once, and none is in the store.
    for (Candidate& c : m_candidates)
        if (c.version) versions.push_back(&c.lines);
    if (!versions.empty()) {
        VersionsKeeper keep(keeper());
        if (AddVersions(m_base.versionsPath(), versions, m_known.end().encoding, keep)) {
            m_versionsAdded = versions.size();
        } else {
            m_versionsFailed = true;
            m_versionsCause = fs().lastError();
        }
    }
    m_candidates.clear();
}

void LogIntoBase::judgeAgainstBase() {
    // Each record of the base that blocks compare with is read once, at the place the reading of
    // the base found it, in the order of the base; one no longer there (the base was rewritten
    // meanwhile) is looked for.
    std::vector<std::pair<std::uint64_t, std::size_t>> places;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        Candidate& c = m_candidates[i];
        c.version = !c.againstBase;
        if (c.againstBase && m_known.firstRecordAt(c.id) != KnownFirstLines::kNoRecord)
            places.emplace_back(m_known.firstRecordAt(c.id), i);
    }
    std::sort(places.begin(), places.end());
    auto judge = [this](const Record& record, std::size_t from, std::size_t to, const auto& candidateAt) {
        const std::uint64_t hash = versionHash(record);
        for (std::size_t k = from; k < to; ++k) {
            Candidate& c = m_candidates[candidateAt(k)];
            c.version = c.hash != hash && !noVersionOf(record, c.lines);
        }
    };
    // A base stored as its bytes stand is read record by record; a record whose bytes the reader
    // of the base would give otherwise, by that reader.
    const bool raw = !m_known.end().encoding.utf8;
    RecordWindows windows(m_base.path());
    LineReader in(m_base.path());
    std::string_view line;
    Record record;
    std::unordered_map<std::string, std::vector<std::size_t>> missing;
    for (std::size_t k = 0; k < places.size();) {
        const auto [at, candidate] = places[k];
        std::size_t next = k + 1;
        while (next < places.size() && places[next].first == at)
            ++next;
        const std::uint32_t id = m_candidates[candidate].id;
        const std::uint32_t length = m_known.firstRecordLength(id);
        if (!raw || length == KnownFirstLines::kNoLength || !windows.read(at, length, record)) {
            record.clear();
            in.seek(at);
            while (in.next(line) && !isMarker(line))
                record.add(line);
            if (in.failed()) return;
        }
        if (!record.empty() && record[0] == m_candidates[candidate].lines[0]) {
            judge(record, k, next, [&places](std::size_t i) { return places[i].second; });
        } else {
            auto& waiting = missing[std::string(m_candidates[candidate].lines[0])];
            for (std::size_t i = k; i < next; ++i)
                waiting.push_back(places[i].second);
        }
        k = next;
    }
    if (missing.empty()) return;
    RecordReader reader(m_base.path());
    while (!missing.empty() && reader.next(record)) {
        if (record.empty()) continue;
        const auto it = missing.find(std::string(record[0]));
        if (it == missing.end()) continue;
        const std::vector<std::size_t>& waiting = it->second;
        judge(record, 0, waiting.size(), [&waiting](std::size_t i) { return waiting[i]; });
        missing.erase(it);
    }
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
