// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/LogIntoBase.h"

#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/text/Cp1251.h"
#include "core/texts/Texts.h"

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
    m_keeper.emplace(m_ws, m_base, m_changes.append);
    if (m_run) m_keeper->extend(*m_run);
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
    if (judgeBlock(block, m_stripped, filter(), m_known, m_completions, kept) != BlockVerdict::New)
        return true;
    if ((!m_appender && !open()) || !m_appender->append(block, kept)) {
        m_failed = true;
        return false;
    }
    ++m_count;
    if (m_firstLines) m_firstLines->emplace_back(block[0]);
    return true;
}

bool LogIntoBase::finish() {
    if (m_appender && !m_appender->finish()) m_failed = true;
    return !m_failed;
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
