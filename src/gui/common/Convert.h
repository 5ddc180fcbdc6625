// SPDX-License-Identifier: GPL-3.0-or-later
// The one crossing between the windows' texts (QString) and the program's texts (Windows-1251
// bytes in std::string). Every text a window hands to the core, or takes from it, passes here.
#pragma once

#include "core/text/Cp1251.h"

#include <QString>

#include <string>
#include <string_view>

namespace zd::gui {

inline QString fromCp(std::string_view cp1251) {
    const std::string utf8 = zd::cp1251ToUtf8(cp1251);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A character that Windows-1251 lacks becomes "?". With `ok` the caller learns whether that
// happened, so that it can refuse a text that would not be stored as typed.
inline std::string toCp(const QString& text, bool* ok = nullptr) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    std::string out;
    const bool exact = zd::utf8ToCp1251(view, out);
    if (!exact) zd::utf8ToCp1251(view, out, '?');
    if (ok) *ok = exact;
    return out;
}

} // namespace zd::gui
