#include "Base.h"

#include <algorithm>

#include "Cp1251.h"
#include "FileSystem.h"

namespace zd {

bool RecordReader::next(Record& record) {
    record.clear();
    std::string_view line;
    bool any = false;
    while (m_lines.next(line)) {
        any = true;
        if (isMarker(line)) return true;
        record.add(line);
    }
    record.terminated = false;
    return any;
}

std::uint64_t CountMarkers(const std::string& path) {
    LineReader in(path);
    std::uint64_t count = 0;
    std::string_view line;
    for (;;) {
        in.skipToCandidate(kRecordMarker);
        if (!in.next(line)) break;
        if (isMarker(line)) ++count;
    }
    return count;
}

std::string CountRecordsText(std::uint64_t count) {
    return W("Всего описаний в базе: ").str() + std::to_string(count);
}

namespace {
// Each record goes out in a write of its own. The kernel can cut a large write short at a page
// boundary when the program is killed during it; a record is only a few hundred bytes, so a kill
// almost always finds the base between two records.
constexpr std::size_t kAppendBatch = 1;
} // namespace

namespace {

// How the file ends: whether its last line lacks a line end, and whether lines follow its last
// marker line.
void examineEnd(const std::string& path, bool& lacksLineEnd, bool& unterminated) {
    lacksLineEnd = unterminated = false;
    int fd = fs().open(path, FileSystem::Open::Read);
    if (fd < 0) return;
    const std::int64_t size = fs().size(fd);
    std::string tail(static_cast<std::size_t>(std::min<std::int64_t>(size, 4096)), '\0');
    if (size > 0 && fs().readAt(fd, tail.data(), tail.size(), static_cast<std::uint64_t>(size) - tail.size()) ==
                        static_cast<long>(tail.size())) {
        lacksLineEnd = tail.back() != '\n';
        std::size_t end = tail.size();
        if (!lacksLineEnd) --end;
        std::size_t start = tail.rfind('\n', end == 0 ? 0 : end - 1);
        std::string last = tail.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
        std::erase(last, '\r');
        unterminated = !isMarker(last);
    }
    fs().close(fd);
}

} // namespace

RecordAppender::RecordAppender(const std::string& path) {
    bool lacksLineEnd = false, unterminated = false;
    examineEnd(path, lacksLineEnd, unterminated);
    if (lacksLineEnd) m_prefix = "\r\n";
    if (unterminated) m_prefix += std::string(kRecordMarker) + "\r\n";
    m_fd = fs().open(path, FileSystem::Open::Append);
    m_ok = m_fd >= 0;
    if (m_ok) {
        std::int64_t size = fs().size(m_fd);
        m_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
}

RecordAppender::~RecordAppender() {
    if (m_fd >= 0) fs().close(m_fd);
}

bool RecordAppender::flush() {
    if (!m_ok) return false;
    if (m_buf.empty()) return true;
    if (!fs().write(m_fd, m_buf.data(), m_buf.size())) {
        // A full disk may take part of the records: cut it off again, or their lines would join
        // the next record appended.
        fs().truncate(m_fd, m_size);
        m_ok = false;
    } else {
        m_size += m_buf.size();
        m_committed += m_pendingRecords;
        m_prefix.clear();
    }
    m_buf.clear();
    m_pendingRecords = 0;
    return m_ok;
}

bool RecordAppender::recordDone() {
    m_buf.append(kRecordMarker);
    m_buf.append("\r\n", 2);
    ++m_pendingRecords;
    return m_buf.size() < kAppendBatch || flush();
}

bool RecordAppender::append(const Record& record, std::size_t count) {
    if (!m_ok) return false;
    if (m_buf.empty()) m_buf.append(m_prefix);
    for (std::size_t i = 0; i < count; ++i) {
        m_buf.append(record[i]);
        m_buf.append("\r\n", 2);
    }
    return recordDone();
}

bool RecordAppender::append(const std::vector<std::string>& lines) {
    if (!m_ok) return false;
    if (m_buf.empty()) m_buf.append(m_prefix);
    for (const auto& l : lines) {
        m_buf.append(l);
        m_buf.append("\r\n", 2);
    }
    return recordDone();
}

bool RecordAppender::finish() {
    if (m_fd < 0) return false;
    bool ok = flush();
    ok = fs().sync(m_fd) && ok;
    ok = fs().close(m_fd) && ok;
    m_fd = -1;
    return ok;
}

} // namespace zd
