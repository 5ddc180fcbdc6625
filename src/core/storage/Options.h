// SPDX-License-Identifier: GPL-3.0-or-later
// The options file "base.opt": lines "key = value", "#" comments, a base's import flags stored
// under the base's file name. Read afresh at every use; every change rewrites the whole file
// through the scratch file "temp.opt".
#pragma once

#include "core/storage/Encoding.h"
#include "core/storage/Workspace.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The value of the first line whose setting part (comment cut off, blanks trimmed) is the key
// followed by optional blanks and "=" or by nothing; empty when there is none or the file is
// missing. "master.db" does not find the line of "master.db.db".
std::string ReadOption(const Workspace& ws, std::string_view key);

// Replaces the first line of the key by "key = value " (keeping its comment) or appends
// "key = value". False when the file could not be rewritten; it then stays as it was.
bool WriteOption(const Workspace& ws, std::string_view key, std::string_view value);

// Removes every line that, as stored, begins with the key followed by optional blanks and "=" (or
// the end of its setting part). False when the file could not be
// rewritten; it then stays as it was.
bool DeleteOption(const Workspace& ws, std::string_view key);

// Why "key = value" cannot be stored so that the program reads it back, or nothing: an empty key,
// a key holding "=", "#", a blank at either end or a line break; a value holding "#" or a line
// break; a line longer than 255 bytes; and for the keys the program knows, a value it cannot use
// ("clearlines" a whole number, "defbase" a base name, a base's flags five characters 0 or 1).
std::optional<std::string> checkOption(std::string_view key, std::string_view value);

// Several changes to the options file made in memory and written in one rewrite, so that either
// all of them reach the file or none does. Each change follows the rules of WriteOption and
// DeleteOption.
class OptionsEdit {
public:
    explicit OptionsEdit(const Workspace& ws);
    void write(std::string_view key, std::string_view value);
    void remove(std::string_view key);
    // The options file as it is at the first start in a folder.
    void setDefaults(std::string_view importDir);
    std::string read(std::string_view key) const;
    // The value, or nothing when the key has no line or an empty value: what a rename keeps to
    // give back.
    std::optional<std::string> stored(std::string_view key) const;
    // False when the file could not be rewritten; it then stays as it was.
    bool save() const;

private:
    Workspace m_ws;
    std::vector<std::string> m_lines;
    bool m_readFailed = false;
    FileEncoding m_encoding; // as the file is stored; a new file is Windows-1251
};

// A base's import flags: five characters "0" or "1", each saying whether the import keeps a kind
// of item that it otherwise leaves out.
struct FlagString {
    // The positions, in the order they are stored.
    enum Flag : std::size_t { Runic, Upgraded, Skins, Signs, Junk, Count };
    bool keep[Count] = {false, false, false, false, false};

    // Reads a stored value for the base window: a position holding exactly "1" is on, anything
    // else or a missing position is off.
    static FlagString fromStored(std::string_view value);
    // Reads a stored value for the import: a kind is left out when its position holds exactly
    // "0" or is missing, and kept for anything else. The two readings differ only on a value
    // typed by hand with other characters than 0 and 1, which checkOption refuses to store.
    static FlagString forImport(std::string_view value);
    std::string text() const;
};

} // namespace zd
