// SPDX-License-Identifier: GPL-3.0-or-later
// The working directory and the names in it. Names are texts of the program (Windows-1251, as they
// stand in "base.opt" and in the windows); the file system takes them in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zd {

struct Workspace {
    std::string dir; // the working directory, as the operating system names it

    // The file a name refers to: a name that begins with "/" is a full path, any other name is
    // taken relative to the working directory.
    std::string path(std::string_view name) const;
    std::string optionsFile() const { return path("base.opt"); }
    // The name of the entry of the working directory that `name` refers to: the name itself when
    // an entry has it exactly, else the entry that equals it without regard to letter case, else
    // the name as given. Options and lists key a base by this name, so that "MASTER.db" typed for
    // the file master.db reads and writes the flags of master.db.
    std::string nameOnDisk(std::string_view name) const;
    // The folder as the start of its files' paths: the working directory ending in "/".
    std::string folder() const;
    // The entry of the working directory that a plain name (UTF-8, no "/") refers to, as the
    // operating system names it: the name itself when it exists, else an entry that equals it
    // without regard to letter case, else the name. One listing of the folder at most: path() and
    // nameOnDisk() make this trip for a name at each call, a BaseName once for good.
    std::string entryFor(const std::string& osName) const;
};

// Whether a name can name a base, which is a file of the working directory itself: not empty, no
// "/" or "\" in it, and neither "." nor "..". Any other name would read or rewrite a file outside
// the folder (a shared base.opt saying "defbase = ../other/victim.db").
bool isBaseName(std::string_view name);

// Whether a file name ends in ".db" in any letter case: the names the bases go by, and the keys
// their flags are stored under.
bool hasBaseExtension(std::string_view name);

// The name of a file as the operating system gives it, as a text of the program; false when it
// holds a character that Windows-1251 lacks.
bool nameFromOs(std::string_view osName, std::string& name);

} // namespace zd
