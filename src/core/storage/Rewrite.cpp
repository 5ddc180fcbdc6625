// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/Rewrite.h"

#include <atomic>

#include "core/storage/FileSystem.h"

namespace zd {

namespace {
std::atomic<bool> g_lineByLine{false};
} // namespace

void forceLineByLineRewrites(bool on) {
    g_lineByLine.store(on, std::memory_order_relaxed);
}

bool lineByLineRewritesForced() {
    return g_lineByLine.load(std::memory_order_relaxed);
}

Rewrite::Rewrite(const std::string& target, std::string_view scratchName, const FileEncoding& encoding)
    : m_target(target), m_scratch(scratchBeside(target, scratchName)),
      m_out(m_scratch, LineWriter::Mode::Create, encoding) {}

Rewrite::~Rewrite() {
    if (m_open) abandon();
}

bool Rewrite::commit(bool sourceReadWhole, Unchanged unchanged) {
    if (!m_open) return false;
    if (!sourceReadWhole) {
        abandon();
        return false;
    }
    m_open = false;
    return FinishAndReplace(m_out, m_scratch, m_target, unchanged, m_keeper);
}

void Rewrite::abandon() {
    if (!m_open) return;
    m_open = false;
    // The writer is finished (its buffer written, the file closed) before the file goes; a failure
    // there changes nothing, the scratch file is removed either way.
    m_out.finish();
    fs().remove(m_scratch);
}

} // namespace zd
