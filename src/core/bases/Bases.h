// SPDX-License-Identifier: GPL-3.0-or-later
// Base management: creating a base with its import flags, and editing the flags of the current
// base, which can also rename it and make it the default.
#pragma once

#include "core/storage/Options.h"
#include "core/storage/Workspace.h"
#include "core/texts/Outcome.h"

#include <string>
#include <string_view>

namespace zd {

// What the flags form shows for a base.
struct BaseForm {
    FlagString flags;
    bool isDefault = false;
};
BaseForm ReadBaseForm(const Workspace& ws, const std::string& baseName);

// A refusal or failure is shown in a message box captioned "Ошибка".
Outcome CreateBase(const Workspace& ws, const std::string& name, const FlagString& flags, bool makeDefault);

// Saves the flags of `oldName`; when `newName` differs, renames the base first.
Outcome EditBase(const Workspace& ws, const std::string& oldName, const std::string& newName,
                 const FlagString& flags, bool makeDefault);

// An option typed by the player: stored when the program can read it back as written (checkOption,
// else bad input), write failed when the options file could not be rewritten.
Outcome SetOption(const Workspace& ws, std::string_view key, std::string_view value);
// Removes the option's lines; write failed when the options file could not be rewritten.
Outcome RemoveOption(const Workspace& ws, std::string_view key);

// The caption of the message boxes of the base window.
std::string errorCaption();

} // namespace zd
