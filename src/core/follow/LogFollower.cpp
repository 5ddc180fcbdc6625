// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/follow/LogFollower.h"

#include "core/model/LogIntoBase.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Rewrite.h"
#include "core/storage/TextFile.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/texts/Texts.h"

#include <filesystem>
#include <optional>

namespace zd {

namespace {

// A position is written to the disk after every step that appended, and otherwise once reading
// moved on this far: a remembered position that lags only makes a restart read blocks again,
// which the duplicate rule passes.
constexpr std::uint64_t kSaveEvery = 1 << 20;

// One remembered position: where reading goes on and the mark of the bytes before it.
struct Remembered {
    std::uint64_t pos = 0;
    FileMark mark;
};

// "follow.pos": one line per log, "<position> TAB <mark size> TAB <mark hash> TAB <log path>",
// each ending in CR LF.
std::vector<std::pair<std::string, Remembered>> readPositions(const std::string& file) {
    std::vector<std::pair<std::string, Remembered>> entries;
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) return entries;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string fields[4];
        std::size_t from = 0;
        int n = 0;
        for (; n < 3; ++n) {
            const std::size_t tab = line.find('\t', from);
            if (tab == std::string::npos) break;
            fields[n] = line.substr(from, tab - from);
            from = tab + 1;
        }
        if (n < 3) continue;
        fields[3] = line.substr(from);
        Remembered r;
        try {
            r.pos = std::stoull(fields[0]);
            r.mark = FileMark{true, std::stoull(fields[1]), std::stoull(fields[2])};
        } catch (...) {
            continue;
        }
        entries.emplace_back(fields[3], r);
    }
    return entries;
}

// The position just past the last LF among the bytes [from, size) of the file: where the complete
// lines end. `from` when there is none.
std::uint64_t lastLineEnd(int fd, std::uint64_t from, std::uint64_t size) {
    constexpr std::size_t kChunk = 1 << 16;
    std::string chunk(kChunk, '\0');
    std::uint64_t end = size;
    while (end > from) {
        const std::uint64_t start = end - std::min<std::uint64_t>(kChunk, end - from);
        const long r = fs().readAt(fd, chunk.data(), static_cast<std::size_t>(end - start), start);
        if (r != static_cast<long>(end - start)) return from;
        for (std::size_t i = static_cast<std::size_t>(end - start); i > 0; --i)
            if (chunk[i - 1] == '\n') return start + i;
        end = start;
    }
    return from;
}

// Whether the bytes [from, to) of the log, whole lines, may hold the start of a block: the word
// "Предмет" in any of the encodings a log's lines come in (Windows-1251, UTF-8, KOI8-R), or a
// line that the end-of-file mark (0x1A) begins, which stops every reader. Most of what a game
// prints holds neither, and is passed without a reader.
bool mayHoldBlock(int fd, std::uint64_t from, std::uint64_t to) {
    static const std::string kForms[] = {std::string(kPredmet.view()), cp1251ToUtf8(kPredmet.view()),
                                         std::string("\xf0\xd2\xc5\xc4\xcd\xc5\xd4") /* KOI8-R */, "\n\x1a",
                                         "\r\x1a"};
    constexpr std::size_t kChunk = 1 << 16, kOverlap = 16;
    std::string chunk;
    for (std::uint64_t at = from; at < to;) {
        // Each chunk begins with the last bytes of the one before, so no form is cut in two.
        const std::uint64_t start = at > from + kOverlap ? at - kOverlap : from;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - start));
        chunk.resize(n);
        if (fs().readAt(fd, chunk.data(), n, start) != static_cast<long>(n)) return true;
        if (start == from && !chunk.empty() && chunk[0] == '\x1a') return true;
        for (const auto& form : kForms)
            if (chunk.find(form) != std::string::npos) return true;
        at = start + n;
    }
    return false;
}

} // namespace

struct LogFollower::Known {
    explicit Known(const std::string& basePath) : lines(basePath), records(lines.markers()) {}
    KnownFirstLines lines;
    std::uint64_t records;
};

LogFollower::LogFollower(const Workspace& ws, const BaseName& base, std::string logPath, Start start)
    : m_ws(ws), m_base(base), m_baseName(base.name()), m_logPath(std::move(logPath)), m_start(start) {
    // Remembered under its full path, whatever folder the program was started from.
    m_logFile = std::filesystem::absolute(m_ws.path(cutLine(m_logPath))).lexically_normal().string();
}

LogFollower::LogFollower(const Workspace& ws, const std::string& baseName, std::string logPath, Start start)
    : m_ws(ws), m_base(BaseName::in(ws, baseName)), m_baseName(m_base ? m_base->name() : baseName),
      m_logPath(std::move(logPath)), m_start(start) {
    m_logFile = std::filesystem::absolute(m_ws.path(cutLine(m_logPath))).lexically_normal().string();
}

LogFollower::~LogFollower() {
    if (m_begun && !m_failed && (m_pos != m_savedPos || !m_saved)) {
        const WriteLock turn(m_ws, {}, 0);
        if (turn.held()) rememberPosition();
    }
    if (m_pin >= 0) fs().close(m_pin);
}

Outcome LogFollower::check() const {
    if (!m_base) return Outcome::BadInput(badBaseNameText());
    // A folder or a pipe is there, but no file that grows and can be read again from a position.
    if (fs().isDir(m_logFile))
        return Outcome::Refused(m_logPath + W(" — это папка, а не файл журнала.").str());
    if (fs().isStream(m_logFile))
        return Outcome::Refused(
            m_logPath +
            W(" — это канал, а не файл: за ним нельзя следить, его можно только импортировать.").str());
    if (!fs().isFile(m_logFile)) return Outcome::Refused(W("Такого файла не существует!").str());
    return Outcome::Done();
}

std::string LogFollower::countStatus() const {
    return m_known ? countRecordsText(m_known->records)
                   : CountRecords(m_base ? m_base->path() : std::string());
}

void LogFollower::cannotRead(FollowStep& result) {
    result.outcome =
        Outcome::Refused(W("Не удаётся прочитать журнал ").str() + m_logPath +
                             W(": новые строки будут прочитаны, когда он станет доступен.").str(),
                         fs().lastError());
}

bool LogFollower::closeEndedLog(FollowStep& result, bool readable) {
    if (m_pinEnded) return true;
    m_pinEnded = true;
    // A block that could not be written is tried again at the next step, from the same file.
    auto written = [this](bool ok) {
        m_failed = !ok;
        m_pinEnded = ok;
        return ok;
    };
    const std::string pinned = "/proc/self/fd/" + std::to_string(m_pin);
    const std::int64_t sized = readable ? fs().size(m_pin) : -1;
    const std::uint64_t size = sized > 0 ? static_cast<std::uint64_t>(sized) : 0;
    if (readable && size >= m_pos && MarkOfFile(pinned, m_pos) == m_mark) {
        // Read to its end, as the import reads a file, a last line without its line end too:
        // nothing more will come. Through the descriptor: the file no longer has the name.
        if (size > m_pos) return written(appendInPlace(pinned, size, result, true));
    }
    // Its bytes are gone (cut back in place): the block as the last step read it.
    if (!m_open.empty()) return written(appendInPlace(pinned, m_pos, result, true, &m_open));
    return true;
}

bool LogFollower::openLog(FollowStep& result) {
    // The file held open is still the one under the log's name (a link is followed anew).
    if (m_pin >= 0 && fs().holds(m_logFile, m_pin)) return true;
    // The file held open stopped being the log: what it got last is read, and its last block
    // closed, before the new one is begun.
    if (m_pin >= 0 && m_begun && !closeEndedLog(result, true)) return false;
    // Gone for now: its new file will be read when it comes.
    if (!fs().isFile(m_logFile)) return false;
    const int pin = fs().open(m_logFile, FileSystem::Open::Read);
    if (pin < 0) {
        // Following begins where the log ended when it was asked for, whenever it can be read.
        std::error_code ec;
        if (!m_begun && !m_heldStart) {
            const auto size = std::filesystem::file_size(m_logFile, ec);
            if (!ec) m_heldStart = size;
        }
        cannotRead(result);
        return false;
    }
    if (m_pin >= 0) fs().close(m_pin);
    m_pin = pin;
    m_pinEnded = false;
    m_open.clear();
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(fs().size(m_pin), 0));
    m_saved = false;
    if (m_begun) {
        // A new file under the log's name: the client began a new log.
        m_pos = 0;
        result.restarted = true;
    } else {
        m_begun = true;
        std::optional<Remembered> remembered;
        for (auto& [path, r] : readPositions(m_ws.path(kFollowPositions)))
            if (path == m_logFile) remembered = r;
        if (m_start == Start::Beginning) {
            m_pos = 0;
        } else if (remembered) {
            // The same log, grown or not, goes on where it was left; another one (the log was
            // replaced or cut back while the program was closed) is read from its start.
            const bool same =
                remembered->pos <= size && MarkOfFile(m_logFile, remembered->pos) == remembered->mark;
            m_pos = same ? remembered->pos : 0;
            if (same) {
                m_savedPos = m_pos;
                m_saved = true;
            }
        } else {
            // What the log holds already was played before: following begins after its last
            // complete line (of what it held when following began, if it could not be read then).
            m_pos = lastLineEnd(m_pin, 0, m_heldStart ? std::min(*m_heldStart, size) : size);
        }
    }
    m_encodingFixed = false;
    m_sampled = 0;
    m_mark = MarkOfFile(m_logFile, m_pos);
    return true;
}

FollowStep LogFollower::step() {
    return read(false);
}

FollowStep LogFollower::finish() {
    return read(true);
}

FollowStep LogFollower::read(bool endCloses) {
    FollowStep result;
    fs().clearError();
    // A name that names no file of the folder is never followed into (check() says why).
    if (!m_base) {
        result.outcome = Outcome::BadInput(badBaseNameText());
        return result;
    }
    // Nothing is read while another program changes the base or the folder's files: the blocks
    // wait in the log, and the position with them.
    const WriteLock turn(m_ws, m_base->path(), 0);
    if (!turn.held()) {
        result.busy = true;
        result.outcome = Outcome::Refused(writeBusyText());
        return result;
    }
    if (!openLog(result)) return result;
    const std::int64_t sized = fs().size(m_pin);
    if (sized < 0) return result;
    const auto size = static_cast<std::uint64_t>(sized);
    // Cut back (and perhaps written again past the position before this step): read from the start.
    if (size < m_pos || (m_pos > 0 && MarkOfFile(m_logFile, m_pos) != m_mark)) {
        if (!closeEndedLog(result, false)) return result;
        m_pinEnded = false;
        m_open.clear();
        m_pos = 0;
        m_mark = MarkOfFile(m_logFile, 0);
        m_encodingFixed = false;
        m_sampled = 0;
        result.restarted = true;
    }
    const std::uint64_t limit = lastLineEnd(m_pin, m_pos, size);
    if (limit > m_pos && m_sampled > 0 && m_encoding != LogEncoding::Utf16 &&
        !mayHoldBlock(m_pin, m_pos, limit)) {
        // Game output without an identification: passed without reading it line by line.
        m_pos = limit;
        m_mark = MarkOfFile(m_logFile, m_pos);
    } else if (limit > m_pos) {
        // After a failed write the position is not written either: the blocks are read again.
        // A half-written line after the whole ones may still belong to the last block: it waits.
        m_failed = !appendInPlace(m_logFile, limit, result, endCloses && limit == size);
        if (m_failed || !result.outcome.done()) return result;
    }
    if (m_pos != m_savedPos || !m_saved) {
        if (!result.added.empty() || !m_saved || m_pos < m_savedPos || m_pos - m_savedPos >= kSaveEvery ||
            endCloses)
            rememberPosition();
    }
    return result;
}

bool LogFollower::appendBlocks(const std::string& source, std::uint64_t limit, FollowStep& result,
                               bool endCloses, const Record* saved, bool& moved) {
    const std::string& basePath = m_base->path();
    // The base's first lines are read again only when somebody else changed it.
    if (m_known && MarkOfFile(basePath) != m_baseMark) m_known.reset();
    if (!m_known) {
        if (!RecoverCutAppend(*m_base)) {
            result.outcome = Outcome::WriteFailed(pendingAppendText(m_base->name()), fs().lastError());
            return false;
        }
        m_known = std::make_unique<Known>(basePath);
        m_baseMark = MarkOfFile(basePath);
    }

    LineReader log(source);
    if (!saved && !log.opened()) {
        cannotRead(result);
        return true;
    }
    // The encoding is judged by the log's start, as the import judges it by its first megabyte;
    // until the log has that much, again each time it has doubled.
    if (!saved && !m_encodingFixed && (m_sampled == 0 || limit >= 2 * m_sampled)) {
        std::string_view sample = log.peekStart(kEncodingSample);
        m_encoding = detectEncodingOf(sample);
        m_sampled = std::max<std::uint64_t>(sample.size(), 1);
        m_encodingFixed = sample.size() >= kEncodingSample;
    }
    log.setEncoding(m_encoding, true);
    log.seek(m_pos);

    // The appends of a whole following are one kept state, which each reading extends.
    LogIntoBase into(m_ws, *m_base, m_known->lines,
                     {W("слежение за логом").str(), W("дополнение описаний при слежении за логом").str()});
    into.extend(m_run);
    into.collectFirstLines(result.added);
    std::uint64_t pos = m_pos;
    Record waiting;
    if (saved) {
        // Only the block the last step held: its log is gone.
        Record block = *saved;
        into.take(block);
    } else {
        pos = into.read(log, m_pos, limit, endCloses, waiting);
    }
    into.finish();
    if (into.moved()) {
        moved = true;
        return false;
    }
    if (into.failed()) {
        // What reached the base is known by reading it again; the position stays, so the blocks
        // are read again and those that reached it pass as duplicates.
        result.added.resize(std::min<std::uint64_t>(into.committed(), result.added.size()));
        m_added += result.added.size();
        m_known.reset();
        result.outcome = into.appendFailed(m_added);
        result.countStatus = CountRecords(basePath);
        return false;
    }
    m_known->records += into.markersAdded();
    m_added += result.added.size();
    // A store that could not be written is said; the base took its records all the same.
    result.versions = into.versionsAdded();
    if (result.versions > 0)
        result.versionsStatus = W("Новых версий: ").str() + std::to_string(result.versions);
    if (into.versionsFailed()) result.outcome = into.versionsFailure();
    std::uint64_t completed = 0;
    if (!into.complete(completed, result.outcome)) {
        m_known.reset();
        return false;
    }
    // The completed records are longer now: their lengths are read again.
    if (completed > 0) m_known.reset();
    if (m_known) m_baseMark = MarkOfFile(basePath);
    if (into.appended() > 0) result.countStatus = countStatus();
    if (!saved) {
        m_open = waiting;
        m_pos = pos;
        m_mark = MarkOfFile(source, m_pos);
    } else {
        m_open.clear();
    }
    return true;
}

bool LogFollower::appendInPlace(const std::string& source, std::uint64_t limit, FollowStep& result,
                                bool endCloses, const Record* saved) {
    // A base that another program put a new file in place of (a save by rename) while the
    // records went in does not hold them: they go into the new file, where those that the other
    // program's file took already pass as duplicates.
    constexpr int kTries = 3;
    for (int tries = 0;; ++tries) {
        bool moved = false;
        FollowStep attempt;
        attempt.restarted = result.restarted;
        const std::uint64_t addedBefore = m_added;
        const bool ok = appendBlocks(source, limit, attempt, endCloses, saved, moved);
        if (!moved) {
            attempt.added.insert(attempt.added.begin(), result.added.begin(), result.added.end());
            result = std::move(attempt);
            return ok;
        }
        m_added = addedBefore;
        m_known.reset();
        if (tries + 1 == kTries) {
            result.outcome = Outcome::WriteFailed(baseReplacedText(m_base->name()), {});
            result.countStatus = CountRecords(m_base->path());
            return false;
        }
    }
}

bool LogFollower::rememberPosition() {
    // Written anew through "follow.tmp", which a start clears when a cut left it.
    const std::string file = m_ws.path(kFollowPositions);
    const auto entries = readPositions(file);
    Rewrite out(file, kFollowScratch, FileEncoding{});
    auto put = [&out](const std::string& path, const Remembered& r) {
        out.line(std::to_string(r.pos) + "\t" + std::to_string(r.mark.size) + "\t" +
                 std::to_string(r.mark.hash) + "\t" + path);
    };
    for (const auto& [path, r] : entries)
        if (path != m_logFile) put(path, r);
    put(m_logFile, Remembered{m_pos, m_mark});
    if (!out.commit(true)) return false;
    m_savedPos = m_pos;
    m_saved = true;
    return true;
}

} // namespace zd
