// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/BaseName.h"

#include "core/storage/FileSystem.h"
#include "core/storage/TextFile.h"
#include "core/text/Cp1251.h"

namespace zd {

bool MoveVersions(const std::string& from, const std::string& to) {
    const std::string source = versionsPathOf(from), target = versionsPathOf(to);
    if (source == target || !fs().exists(source) || fs().exists(target)) return true;
    if (!fs().rename(source, target)) return false;
    fs().syncDir(dirOf(target));
    return true;
}

std::optional<BaseName> BaseName::in(const Workspace& ws, std::string_view name) {
    if (!isBaseName(name)) return std::nullopt;
    // The file is the entry the folder has; the name is that entry's own unless it holds a
    // character that Windows-1251 lacks, which a text of the program cannot say.
    const std::string entry = ws.entryFor(cp1251ToUtf8(name));
    std::string onDisk;
    if (!nameFromOs(entry, onDisk)) onDisk = name;
    return BaseName(std::move(onDisk), ws.folder() + entry);
}

} // namespace zd
