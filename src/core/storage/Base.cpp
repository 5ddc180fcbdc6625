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
    while (in.next(line))
        if (isMarker(line)) ++count;
    return count;
}

std::string CountRecordsText(std::uint64_t count) {
    return W("Всего описаний в базе: ").str() + std::to_string(count);
}

RecordAppender::RecordAppender(const std::string& path) {
    m_needsLineEnd = lacksFinalLineEnd(path);
    m_fd = fs().open(path, FileSystem::Open::Append);
}

RecordAppender::~RecordAppender() {
    if (m_fd >= 0) fs().close(m_fd);
}

bool RecordAppender::writeOut() {
    if (m_fd < 0) return false;
    m_buf.append(kRecordMarker);
    m_buf.append("\r\n", 2);
    const std::int64_t before = fs().size(m_fd);
    bool ok = fs().write(m_fd, m_buf.data(), m_buf.size());
    // A full disk may take part of the record: cut it off again, or its lines would join the
    // next record appended.
    if (!ok && before >= 0) fs().truncate(m_fd, static_cast<std::uint64_t>(before));
    m_buf.clear();
    if (ok) m_needsLineEnd = false;
    return ok;
}

bool RecordAppender::append(const Record& record, std::size_t count) {
    m_buf.clear();
    if (m_needsLineEnd) m_buf.append("\r\n", 2);
    for (std::size_t i = 0; i < count; ++i) {
        m_buf.append(record[i]);
        m_buf.append("\r\n", 2);
    }
    return writeOut();
}

bool RecordAppender::append(const std::vector<std::string>& lines) {
    m_buf.clear();
    if (m_needsLineEnd) m_buf.append("\r\n", 2);
    for (const auto& l : lines) {
        m_buf.append(l);
        m_buf.append("\r\n", 2);
    }
    return writeOut();
}

bool RecordAppender::finish() {
    if (m_fd < 0) return false;
    bool ok = fs().sync(m_fd);
    ok = fs().close(m_fd) && ok;
    m_fd = -1;
    return ok;
}

} // namespace zd
