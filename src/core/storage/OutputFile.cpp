// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/OutputFile.h"

#include "core/storage/FileSystem.h"
#include "core/storage/TextFile.h"

#include <unistd.h>

namespace zd {

namespace {

// Output gathered into pieces of this size: one write per piece.
constexpr std::size_t kPiece = 1 << 20;

// The last part of a path.
std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

OutputFile::OutputFile(const std::string& path) : m_target(path) {
    m_buf.reserve(kPiece);
    const bool regular = !fs().isDescriptorName(path) && (fs().isRegularFile(path) || !fs().exists(path));
    if (!regular) {
        m_into = true;
        m_fd = fs().openInto(path);
        m_ok = m_fd >= 0;
        return;
    }
    // A name nobody else holds, made here and nowhere else: a scratch name that stood already (a
    // link planted in a shared folder, another export's scratch file) is passed over, never
    // followed or emptied.
    const std::string stem = "." + baseNameOf(fs().resolveLink(path)) + ".zdtmp" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_scratch = scratchBeside(path, stem + (attempt ? "." + std::to_string(attempt) : std::string()));
        m_fd = fs().open(m_scratch, FileSystem::Open::CreateNew);
        if (m_fd < 0 && !fs().exists(m_scratch)) break;
    }
    m_ok = m_fd >= 0;
    if (!m_ok) m_scratch.clear();
}

OutputFile::~OutputFile() {
    if (m_finished) return;
    if (m_fd >= 0) fs().close(m_fd);
    if (!m_scratch.empty()) fs().remove(m_scratch);
}

void OutputFile::flushBuffer() {
    if (m_ok && !m_buf.empty()) m_ok = fs().write(m_fd, m_buf.data(), m_buf.size());
    m_buf.clear();
}

void OutputFile::write(std::string_view bytes) {
    if (!m_ok) return;
    m_written += bytes.size();
    if (m_buf.size() + bytes.size() > kPiece) flushBuffer();
    // A piece as big as the buffer goes out as it is, not copied.
    if (bytes.size() >= kPiece) {
        if (m_ok) m_ok = fs().write(m_fd, bytes.data(), bytes.size());
        return;
    }
    m_buf.append(bytes);
}

bool OutputFile::finish() {
    if (m_finished) return m_ok;
    m_finished = true;
    flushBuffer();
    if (m_into) {
        // A pipe, a terminal, a socket or a device is closed as a shell's redirection is: there
        // is no file of ours to flush and put in place.
        const bool closed = fs().close(m_fd);
        m_fd = -1;
        m_ok = m_ok && closed;
        return m_ok;
    }
    bool ok = m_ok && m_fd >= 0 && fs().sync(m_fd);
    ok = fs().close(m_fd) && ok;
    m_fd = -1;
    if (!ok) {
        fs().remove(m_scratch);
        m_scratch.clear();
        m_ok = false;
        return false;
    }
    m_ok = ReplaceFile(m_target, m_scratch);
    m_scratch.clear();
    return m_ok;
}

} // namespace zd
