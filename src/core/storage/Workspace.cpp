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

namespace {

std::string folderOf(const Workspace& ws) {
    std::string base = ws.dir.empty() ? std::string(".") : ws.dir;
    if (base.back() != '/') base += '/';
    return base;
}

// The entry of the folder that a plain name (UTF-8, no "/") refers to: itself when it exists, else
// an entry equal to it without regard to case, else the name.
std::string entryOf(const std::string& folder, const std::string& os) {
    if (os.empty() || fs().exists(folder + os)) return os;
    // Bases often come from file systems that ignore letter case, and "base.opt" may name a base
    // in another case than its file: a name that matches no file exactly takes the entry that
    // equals it without regard to case.
    const std::u32string wanted = foldUtf8(os);
    for (const auto& entry : fs().list(folder))
        if (entry.size() == os.size() && foldUtf8(entry) == wanted) return entry;
    return os;
}

} // namespace

std::string Workspace::path(std::string_view name) const {
    std::string os = cp1251ToUtf8(name);
    if (!os.empty() && os[0] == '/') return os;
    const std::string folder = folderOf(*this);
    if (os.find('/') != std::string::npos) return folder + os;
    return folder + entryOf(folder, os);
}

std::string Workspace::nameOnDisk(std::string_view name) const {
    if (!isBaseName(name)) return std::string(name);
    std::string found;
    if (!nameFromOs(entryOf(folderOf(*this), cp1251ToUtf8(name)), found)) return std::string(name);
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
