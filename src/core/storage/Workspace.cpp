#include "Workspace.h"

#include "Cp1251.h"
#include "FileSystem.h"

#include <cctype>

namespace zd {

namespace {

// Letter case folded the way a case-blind file system folds it, on UTF-8 names: ASCII letters
// and the Cyrillic letters А-я and Ё/ё.
std::u32string foldUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = b;
        std::size_t len = 1;
        if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
            len = 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((b & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            len = 3;
        }
        if (cp < 0x80)
            cp = static_cast<char32_t>(std::toupper(static_cast<int>(cp)));
        else if (cp >= 0x0430 && cp <= 0x044F)
            cp -= 0x20;
        else if (cp == 0x0451)
            cp = 0x0401;
        out += cp;
        i += len;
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

bool isBaseName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

bool nameFromOs(std::string_view osName, std::string& name) {
    return utf8ToCp1251(osName, name);
}

} // namespace zd
