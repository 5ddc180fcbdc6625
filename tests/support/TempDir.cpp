// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <stdexcept>

namespace zd::test {

// mkdtemp replaces the trailing XXXXXX in place and makes the folder, so the template must be a
// writable buffer. If it fails the constructor throws, and no destructor runs for a folder that
// was never made.
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zirudere-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload reports failures into ec instead of throwing, so the destructor
    // never throws even if the folder cannot be removed.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    // The file is opened in binary mode and truncated, so the bytes land exactly as given, with no
    // line-end translation, replacing any earlier contents.
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> out;
    // directory_iterator gives no fixed order, so the names are sorted before they are returned.
    for (const auto& e : std::filesystem::directory_iterator(m_path))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> TempDir::namesButKept() const {
    std::vector<std::string> out = names();
    // std::erase drops every element equal to "backups" from the sorted list.
    std::erase(out, "backups");
    return out;
}

std::vector<std::string> TempDir::kept(const std::string& base) const {
    std::vector<std::string> out;
    const std::filesystem::path folder = std::filesystem::path(m_path) / "backups" / base;
    // A base that has never kept a state has no folder, and gets an empty list rather than an
    // iterator error.
    if (!std::filesystem::is_directory(folder)) return out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

std::vector<std::string> rec(std::vector<std::string> lines) {
    // For example, rec({"a"}) gives {"a", "<<--VORN-->>"}.
    lines.push_back("<<--VORN-->>");
    return lines;
}

std::string baseOf(const std::vector<std::vector<std::string>>& records) {
    std::vector<std::string> all;
    for (const auto& r : records) {
        std::vector<std::string> withMarker = rec(r);
        all.insert(all.end(), withMarker.begin(), withMarker.end());
    }
    // For example, baseOf({{"a"}, {}}) gives "a\r\n<<--VORN-->>\r\n<<--VORN-->>\r\n".
    return crlf(all);
}

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string fromUtf8(const char* encoding, const std::string& utf8) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    // The output is sized at twice the input bytes. Afterwards the resize keeps only the bytes
    // iconv wrote, which is out.size() minus outLeft.
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string toUtf8(const char* encoding, const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    // Each input byte gets up to four output bytes of room, and the same trimming by outLeft
    // follows.
    std::string out(bytes.size() * 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    char* o = out.data();
    std::size_t inLeft = bytes.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string cp(const std::string& utf8) {
    std::string out;
    // EXPECT_TRUE records a failure but lets the test go on, so whatever out holds is still
    // returned.
    EXPECT_TRUE(utf8ToCp1251(utf8, out)) << utf8;
    return out;
}

std::vector<std::string> cps(std::vector<std::string> utf8Lines) {
    for (auto& s : utf8Lines)
        s = cp(s);
    return utf8Lines;
}

} // namespace zd::test
