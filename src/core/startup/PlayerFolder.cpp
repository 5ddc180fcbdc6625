// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup/PlayerFolder.h"
#include "core/texts/Texts.h"

#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/TextFile.h"
#include "core/storage/Workspace.h"
#include "core/text/Cp1251.h"

#include <vector>

namespace zd {

namespace {

// The folder's path as the player reads it: a character Windows-1251 lacks shows as "?".
std::string shownPath(const std::string& dir) {
    std::string text;
    utf8ToCp1251(dir, text, '?');
    return text;
}

} // namespace

Outcome MakePlayerFolder(const std::string& dir, const std::string& homeDir) {
    fs().clearError();
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();

    // The missing folders, from the deepest up; made from the top down.
    std::vector<std::string> missing;
    for (std::string d = folder; d != "." && d != "/" && !d.empty() && !fs().isDir(d); d = dirOf(d))
        missing.push_back(d);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!fs().makeDir(*it))
            return Outcome::WriteFailed(W("Не удалось создать папку ").str() + shownPath(folder),
                                        fs().lastError());

    const Workspace ws{folder};
    // base.opt marks a folder that has had its first start.
    if (fs().exists(ws.optionsFile())) return Outcome::Done();
    OptionsEdit opts(ws);
    opts.setDefaults(homeDir);
    const std::string base = opts.read("defbase");
    if (isBaseName(base) && !fs().exists(ws.path(base))) {
        std::string cause;
        if (!CreateEmptyFile(ws.path(base), cause))
            return Outcome::WriteFailed(W("Не удалось создать файл ").str() + base, cause);
    }
    if (!opts.save()) return Outcome::WriteFailed(startupOptionsNotWrittenText(), fs().lastError());
    return Outcome::Done();
}

} // namespace zd
