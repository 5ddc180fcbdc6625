#include "Scan.h"

#include "storage/Cp1251.h"
#include "storage/Text.h"

namespace zd {

namespace {
constexpr auto kPredmet = W("Предмет");
}

bool ItemScanner::read(std::string_view& line) {
    if (m_hasPending) {
        m_hasPending = false;
        line = m_pending;
        return true;
    }
    return m_lines.next(line);
}

bool ItemScanner::next(Kind& kind, Record& lines) {
    lines.clear();
    std::string_view line;
    if (!read(line)) return false;
    lines.add(line);
    if (contains(line, kPredmet)) {
        kind = Kind::Item;
        while (read(line)) {
            lines.add(line);
            if (isMarker(line)) break;
        }
        return true;
    }
    kind = Kind::Stray;
    if (isMarker(line)) return true;
    while (read(line)) {
        if (contains(line, kPredmet)) {
            m_pending.assign(line);
            m_hasPending = true;
            return true;
        }
        lines.add(line);
        if (isMarker(line)) return true;
    }
    return true;
}

} // namespace zd
