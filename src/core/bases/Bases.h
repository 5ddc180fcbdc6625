// Base management: creating a base with its import flags, and editing the flags of the current
// base, which can also rename it and make it the default.
#pragma once

#include "storage/Options.h"
#include "storage/Workspace.h"

#include <string>

namespace zd {

struct BaseResult {
    enum class Outcome { Done, NoName, BadName, Exists, WriteFailed };
    Outcome outcome = Outcome::Done;
    std::string message; // the refusal or failure shown in a message box captioned "Ошибка"
};

// What the flags form shows for a base.
struct BaseForm {
    FlagString flags;
    bool isDefault = false;
};
BaseForm ReadBaseForm(const Workspace& ws, const std::string& baseName);

BaseResult CreateBase(const Workspace& ws, const std::string& name, const FlagString& flags,
                      bool makeDefault);

// Saves the flags of `oldName`; when `newName` differs, renames the base first.
BaseResult EditBase(const Workspace& ws, const std::string& oldName, const std::string& newName,
                    const FlagString& flags, bool makeDefault);

// The caption of the message boxes of the base window.
std::string errorCaption();

} // namespace zd
