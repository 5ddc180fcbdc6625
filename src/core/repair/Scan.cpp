// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repair/Scan.h"

#include "core/text/Cp1251.h"
#include "core/text/Text.h"

namespace zd {

namespace {
constexpr auto kPredmet = W("Предмет");
}

bool ItemScanner::read(std::string_view& line) {
    if (m_hasPending) {
        m_hasPending = false;
        line = m_pending;
        m_lineStart = m_pendingStart;
        return true;
    }
    m_lineStart = m_lines.consumed();
    return m_lines.next(line);
}

// Reads the first line of the next piece: true when it begins an item. A stray run is read whole
// into `lines`; at the end of the base `lines` stays empty.
bool ItemScanner::startItem(Record& lines) {
    lines.clear();
    std::string_view line;
    if (!read(line)) return false;
    m_pieceStart = m_lineStart;
    lines.add(line);
    if (contains(line, kPredmet)) return true;
    if (isMarker(line)) return false;
    while (read(line)) {
        if (contains(line, kPredmet)) {
            m_pending.assign(line);
            m_pendingStart = m_lineStart;
            m_hasPending = true;
            return false;
        }
        lines.add(line);
        if (isMarker(line)) return false;
    }
    return false;
}

void ItemScanner::finishItem(Record& lines, bool whole) {
    std::string_view line;
    for (;;) {
        // Inside an item only its marker matters when its lines are not wanted.
        if (!whole) m_lines.skipToCandidate(kRecordMarker);
        if (!read(line)) return;
        if (whole || isMarker(line)) lines.add(line);
        if (isMarker(line)) return;
    }
}

} // namespace zd
