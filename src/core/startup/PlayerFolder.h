// SPDX-License-Identifier: GPL-3.0-or-later
// The player's own folder: where the windows' program works when the desktop menu starts it, so
// that it never fills the home folder with its files. The front decides where the folder lies (the
// user's data folder, or the folder the player chose); this makes it ready.
#pragma once

#include "core/texts/Outcome.h"

#include <string>

namespace zd {

// Makes the folder `dir` ready for its first start: the folder itself and the folders above it that
// are missing, the default base as an empty file and the options file with its default lines
// (`homeDir` the default "imppath", ending in "/"). Only what is missing is made: a folder that
// holds base.opt is left exactly as it is, and so is every file already there. The options file
// comes last, so a first start cut short is completed by the next one.
Outcome MakePlayerFolder(const std::string& dir, const std::string& homeDir);

} // namespace zd
