// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/Workspace.h"

#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"

namespace zd {

namespace {

// Letter case folded the way a case-blind file system folds it, on UTF-8 names: ASCII letters
// and the Cyrillic letters А-я and Ё/ё.
// A byte that begins no character of a name that is not UTF-8 is taken on its own.
std::u32string foldUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = decodeUtf8(s.substr(i));
        if (c.status == Utf8Char::Status::Ok) {
            out += foldCase(c.cp);
            i += c.length;
        } else {
            out += static_cast<char32_t>(static_cast<unsigned char>(s[i]));
            ++i;
        }
    }
    return out;
}

} // namespace

std::string Workspace::folder() const {
    std::string base = dir.empty() ? std::string(".") : dir;
    if (base.back() != '/') base += '/';
    return base;
}

std::string Workspace::entryFor(const std::string& os) const {
    const std::string folder = this->folder();
    if (os.empty() || fs().exists(folder + os)) return os;
    // Bases often come from file systems that ignore letter case, and "base.opt" may name a base
    // in another case than its file: a name that matches no file exactly takes the entry that
    // equals it without regard to case.
    const std::u32string wanted = foldUtf8(os);
    for (const auto& entry : fs().list(folder))
        if (entry.size() == os.size() && foldUtf8(entry) == wanted) return entry;
    return os;
}

std::string Workspace::path(std::string_view name) const {
    std::string os = cp1251ToUtf8(name);
    if (!os.empty() && os[0] == '/') return os;
    if (os.find('/') != std::string::npos) return folder() + os;
    return folder() + entryFor(os);
}

std::string Workspace::nameOnDisk(std::string_view name) const {
    if (!isBaseName(name)) return std::string(name);
    std::string found;
    if (!nameFromOs(entryFor(cp1251ToUtf8(name)), found)) return std::string(name);
    return found;
}

bool hasBaseExtension(std::string_view name) {
    if (name.size() < 3) return false;
    const std::string_view end = name.substr(name.size() - 3);
    return end[0] == '.' && (end[1] == 'd' || end[1] == 'D') && (end[2] == 'b' || end[2] == 'B');
}

bool isBaseName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

bool nameFromOs(std::string_view osName, std::string& name) {
    return utf8ToCp1251(osName, name);
}

} // namespace zd
