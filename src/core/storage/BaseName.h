// SPDX-License-Identifier: GPL-3.0-or-later
// A base's name, checked and looked up in the working folder once: an import or a follower of a
// log passes it on to every step that reads or changes the base (the writing turn, the flags, the
// kept states, the appends), which then find the same file without asking the folder again.
#pragma once

#include "core/storage/Workspace.h"

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// The store of an item's later identifications that say something else of it, beside its base:
// "<base>.versions", in the base's own format.
inline constexpr std::string_view kVersionsSuffix = ".versions";
inline std::string versionsPathOf(std::string_view basePath) {
    return std::string(basePath) + std::string(kVersionsSuffix);
}

// Moves the version store of the base file `from` to go with the base, now the file `to` (a
// rename): when there is one and `to` has none. False when it could not be moved.
bool MoveVersions(const std::string& from, const std::string& to);

class BaseName {
public:
    // The base that `name` (Windows-1251, as typed or as "base.opt" has it) names in the folder:
    // nothing when it cannot name a base (isBaseName). The name is looked up as Workspace::path and
    // Workspace::nameOnDisk look it up: the entry that has it exactly, else the entry that equals
    // it without regard to letter case (a base copied from a file system that ignores case), else
    // the name as given (a base not made yet).
    static std::optional<BaseName> in(const Workspace& ws, std::string_view name);

    // The name as the folder has it (Workspace::nameOnDisk): the key of its flags, the name its
    // kept states go by and the one the texts say.
    const std::string& name() const { return m_name; }
    // The base's file (Workspace::path).
    const std::string& path() const { return m_path; }
    // The base's version store.
    std::string versionsPath() const { return versionsPathOf(m_path); }

    bool operator==(const BaseName&) const = default;

private:
    BaseName(std::string name, std::string path) : m_name(std::move(name)), m_path(std::move(path)) {}
    std::string m_name, m_path;
};

} // namespace zd
