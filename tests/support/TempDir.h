// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch working folder for a test, removed with everything in it when the test ends.
#pragma once

#include "core/storage/Workspace.h"

#include <string>
#include <vector>

namespace zd::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    Workspace ws() const { return Workspace{m_path}; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // The names in the folder, sorted.
    std::vector<std::string> names() const;
    // The same without the folder of kept earlier states of the bases ("backups").
    std::vector<std::string> namesButKept() const;
    // The names of the kept states of a base ("00000001.state", "00000001.base", ...), sorted.
    std::vector<std::string> kept(const std::string& base) const;

private:
    std::string m_path;
};

// Lines joined with CR LF after each, as the program writes them.
std::string crlf(const std::vector<std::string>& lines);
// The lines of a record followed by the marker line.
std::vector<std::string> rec(std::vector<std::string> lines);
// A base of these records, each closed by the marker, with CR LF line ends.
std::string baseOf(const std::vector<std::vector<std::string>>& records);
std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts);
// UTF-8 text in another encoding ("CP1251", "KOI8-R"), converted by the C library's iconv, so
// that fixtures do not depend on the program's own converters.
std::string fromUtf8(const char* encoding, const std::string& utf8);
// A fixture's UTF-8 text in Windows-1251, by the program's own converter (a character it lacks
// fails the test); the same for each of several lines.
std::string cp(const std::string& utf8);
std::vector<std::string> cps(std::vector<std::string> utf8Lines);
// Text in another encoding as UTF-8, by iconv as well: a base as an editor converts it.
std::string toUtf8(const char* encoding, const std::string& bytes);

} // namespace zd::test
