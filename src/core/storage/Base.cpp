#include "Base.h"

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
constexpr std::size_t kAppendBatch = 1 << 18;
}

RecordAppender::RecordAppender(const std::string& path) {
    m_needsLineEnd = lacksFinalLineEnd(path);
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
        m_needsLineEnd = false;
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
    if (m_needsLineEnd && m_buf.empty()) m_buf.append("\r\n", 2);
    for (std::size_t i = 0; i < count; ++i) {
        m_buf.append(record[i]);
        m_buf.append("\r\n", 2);
    }
    return recordDone();
}

bool RecordAppender::append(const std::vector<std::string>& lines) {
    if (!m_ok) return false;
    if (m_needsLineEnd && m_buf.empty()) m_buf.append("\r\n", 2);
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
