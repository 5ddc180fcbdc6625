// SPDX-License-Identifier: GPL-3.0-or-later
// A file that a program's output (an export, a saved page) is written to as it is made, piece by
// piece, never held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zd {

// A regular file, a missing one or a link to a regular file gets the output through a scratch file
// beside the file (beside a link's target), flushed and renamed over it when the output is whole:
// the file holds its old contents or the new ones, and an output that fails half way leaves it as
// it was. Anything else is written into as it stands, with no scratch file and no rename: a device
// (/dev/null stays a device), a named pipe, a socket, and the name of an open descriptor
// (/dev/stdout, /proc/self/fd/N), which writes where the descriptor goes, as a shell's
// redirection set it.
// A failure leaves its cause in fs().lastError().
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    // An output that was not finished is taken back: its scratch file goes.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether the output could be opened and every write so far went through.
    bool ok() const { return m_ok; }
    // Whether the output goes straight into the named file (not through a scratch file).
    bool intoTarget() const { return m_into; }
    void write(std::string_view bytes);
    // Writes what is buffered and puts the output in place; false when any step failed (the
    // regular file then keeps its old contents).
    bool finish();
    std::uint64_t written() const { return m_written; }

private:
    void flushBuffer();

    std::string m_target, m_scratch;
    int m_fd = -1;
    bool m_ok = false, m_into = false, m_finished = false;
    std::string m_buf;
    std::uint64_t m_written = 0;
};

} // namespace zd
