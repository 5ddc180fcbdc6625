// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bases/Bases.h"
#include "core/texts/Texts.h"

#include "core/kept/KeptStates.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/TextFile.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <optional>

namespace zd {

namespace {

Outcome noName() {
    return Outcome::Refused(W("Введите имя файла!").str());
}
Outcome exists() {
    return Outcome::Refused(W("Такой файл уже существует!").str());
}
// A name the folder cannot keep as a base: one that leaves the folder, or one that would not
// survive a restart (a file name cut by the file system loses its ".db", an options line cut at
// 255 bytes loses its " = flags").
Outcome badName() {
    return Outcome::BadInput(badBaseNameText());
}

std::optional<Outcome> unusable(const Workspace& ws, std::string_view name) {
    if (!isBaseName(name)) return badName();
    const std::string line = std::string(name) + " = 00000";
    if (line.size() > kLineMax || cp1251ToUtf8(name).size() > fs().nameMax(ws.dir.empty() ? "." : ws.dir))
        return Outcome::BadInput(W("Слишком длинное имя файла!").str());
    return std::nullopt;
}

Outcome optionsFailed() {
    return Outcome::WriteFailed(optionsNotWrittenText(), fs().lastError());
}

// The base's flags, and "defbase" when asked, in the options being edited.
void setOptions(OptionsEdit& opts, const std::string& name, const FlagString& flags, bool makeDefault) {
    opts.write(name, flags.text());
    if (makeDefault) opts.write("defbase", name);
}

} // namespace

std::string errorCaption() {
    return W("Ошибка").str();
}

BaseForm ReadBaseForm(const Workspace& ws, const std::string& baseName) {
    BaseForm form;
    const std::string name(cutLine(baseName));
    form.flags = FlagString::fromStored(ReadOption(ws, name));
    form.isDefault = ReadOption(ws, "defbase") == name;
    return form;
}

Outcome CreateBase(const Workspace& ws, const std::string& typed, const FlagString& flags, bool makeDefault) {
    fs().clearError();
    if (typed == ".db" || trimBlanks(typed).empty()) return noName();
    if (auto refusal = unusable(ws, typed)) return *refusal;
    const std::string name(typed);
    const std::string path = ws.path(name);
    const WriteLock turn(ws);
    if (!turn.held()) return Outcome::Refused(writeBusyText());
    if (fs().isFile(path)) return exists();
    std::string cause;
    if (!CreateEmptyFile(path, cause))
        return Outcome::WriteFailed(W("Не удалось создать файл ").str() + name, cause);
    // The flags and the default reach the options file in one rewrite; when it fails, the new
    // empty file goes again, so that nothing of the base is left half made.
    OptionsEdit opts(ws);
    setOptions(opts, name, flags, makeDefault);
    if (!opts.save()) {
        fs().remove(path);
        return optionsFailed();
    }
    return Outcome::Done();
}

Outcome EditBase(const Workspace& ws, const std::string& currentName, const std::string& typed,
                 const FlagString& flags, bool makeDefault) {
    fs().clearError();
    const std::string oldName(cutLine(currentName));
    if (!isBaseName(oldName)) return badName();
    const WriteLock turn(ws, ws.path(oldName));
    if (!turn.held()) return Outcome::Refused(writeBusyText());
    OptionsEdit opts(ws);
    if (typed == oldName) {
        setOptions(opts, oldName, flags, makeDefault);
        return opts.save() ? Outcome::Done() : optionsFailed();
    }
    if (trimBlanks(typed).empty()) return noName();
    if (auto refusal = unusable(ws, typed)) return *refusal;
    const std::string newName(typed);
    const std::string oldPath = ws.path(oldName);
    // The new name as typed, not the entry that equals it without regard to case: a rename that
    // only changes letter case ("master.db" to "Master.db") renames the base onto itself.
    const std::string newPath = ws.path(ws.nameOnDisk(newName) == ws.nameOnDisk(oldName) ? oldName : newName);
    const std::string exactNewPath = dirOf(oldPath) + "/" + cp1251ToUtf8(newName);
    if (newPath != oldPath && fs().exists(newPath)) return exists();
    // The base's versions go with it; a store under the new name (left by a base of that name that
    // is gone) is the player's to look at, not to be mixed in or replaced.
    if (fs().exists(versionsPathOf(oldPath)) && fs().exists(versionsPathOf(exactNewPath)) &&
        versionsPathOf(exactNewPath) != versionsPathOf(oldPath))
        return Outcome::Refused(W("Не удалось переименовать базу ").str() + oldName + W(": файл ").str() +
                                newName + std::string(kVersionsSuffix) + W(" уже существует.").str());

    // The file moves first, whole, by a rename: no line is cut and nothing is copied. A rename
    // needs no room on the disk, so when the options cannot be written afterwards (a full disk),
    // the file can still move back and everything is as it was.
    const bool hadFile = fs().isFile(oldPath);
    // The name and options before the rename are kept, so that it can be taken back.
    StateKeeper keeper(ws, oldName, W("переименование базы").str());
    if (hadFile && !keeper.keepRename(newName, opts.stored(oldName), opts.stored("defbase")))
        return changeFailed(keeper, W("Не удалось переименовать базу ").str() + oldName, fs().lastError());
    std::string cause;
    bool moved = hadFile ? fs().rename(oldPath, exactNewPath) : CreateEmptyFile(exactNewPath, cause);
    if (!moved) {
        if (cause.empty()) cause = fs().lastError();
        return Outcome::WriteFailed(W("Не удалось переименовать базу ").str() + oldName, cause);
    }
    // The store follows the base. Should it not move, the base keeps its old name, as when its
    // options cannot be written.
    if (hadFile && !MoveVersions(oldPath, exactNewPath)) {
        cause = fs().lastError();
        fs().rename(exactNewPath, oldPath);
        return Outcome::WriteFailed(W("Не удалось переименовать базу ").str() + oldName, cause);
    }
    opts.remove(oldName);
    setOptions(opts, newName, flags, makeDefault);
    if (!opts.save()) {
        if (hadFile) {
            fs().rename(exactNewPath, oldPath);
            MoveVersions(exactNewPath, oldPath);
        } else
            fs().remove(exactNewPath);
        return optionsFailed();
    }
    fs().syncDir(dirOf(exactNewPath));
    keeper.settle();
    return Outcome::Done();
}

Outcome SetOption(const Workspace& ws, std::string_view key, std::string_view value) {
    if (auto why = checkOption(key, value)) return Outcome::BadInput(*why);
    fs().clearError();
    const WriteLock turn(ws);
    if (!turn.held()) return Outcome::Refused(writeBusyText());
    return WriteOption(ws, key, value) ? Outcome::Done() : optionsFailed();
}

Outcome RemoveOption(const Workspace& ws, std::string_view key) {
    fs().clearError();
    const WriteLock turn(ws);
    if (!turn.held()) return Outcome::Refused(writeBusyText());
    return DeleteOption(ws, key) ? Outcome::Done() : optionsFailed();
}

} // namespace zd
