#include "Bases.h"

#include "storage/Cp1251.h"
#include "storage/FileSystem.h"
#include "storage/Text.h"
#include "storage/TextFile.h"

namespace zd {

namespace {

BaseResult refuse(BaseResult::Outcome outcome, std::string message) {
    BaseResult r;
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

BaseResult noName() { return refuse(BaseResult::Outcome::NoName, W("Введите имя файла!").str()); }
BaseResult exists() { return refuse(BaseResult::Outcome::Exists, W("Такой файл уже существует!").str()); }
BaseResult optionsFailed() {
    return refuse(BaseResult::Outcome::WriteFailed, W("Не удалось записать файл настроек base.opt.").str());
}

// The base's flags, and "defbase" when asked, in the options being edited.
void setOptions(OptionsEdit& opts, const std::string& name, const FlagString& flags, bool makeDefault) {
    opts.write(name, flags.text());
    if (makeDefault) opts.write("defbase", name);
}

// Only called for a name under which nothing exists yet; `cause` receives the failure's text.
bool createEmpty(const std::string& path, std::string& cause) {
    int fd = fs().open(path, FileSystem::Open::Create);
    if (fd < 0) {
        cause = fs().lastError();
        return false;
    }
    bool ok = fs().sync(fd);
    ok = fs().close(fd) && ok;
    // A file that may not have reached the disk is no base; it would only take the name, and the
    // next try would be refused with "Такой файл уже существует!".
    if (!ok) {
        cause = fs().lastError();
        fs().remove(path);
    }
    return ok;
}

} // namespace

std::string errorCaption() { return W("Ошибка").str(); }

BaseForm ReadBaseForm(const Workspace& ws, const std::string& baseName) {
    BaseForm form;
    const std::string name(cutLine(baseName));
    form.flags = FlagString::fromStored(ReadOption(ws, name));
    form.isDefault = ReadOption(ws, "defbase") == name;
    return form;
}

BaseResult CreateBase(const Workspace& ws, const std::string& typed, const FlagString& flags, bool makeDefault) {
    const std::string name(cutLine(typed));
    if (name == ".db" || trimBlanks(name).empty()) return noName();
    const std::string path = ws.path(name);
    if (fs().isFile(path)) return exists();
    std::string cause;
    if (!createEmpty(path, cause))
        return refuse(BaseResult::Outcome::WriteFailed, W("Не удалось создать файл ").str() + name + ": " + cause);
    // The flags and the default reach the options file in one rewrite; when it fails, the new
    // empty file goes again, so that nothing of the base is left half made.
    OptionsEdit opts(ws);
    setOptions(opts, name, flags, makeDefault);
    if (!opts.save()) {
        fs().remove(path);
        return optionsFailed();
    }
    return {};
}

BaseResult EditBase(const Workspace& ws, const std::string& currentName, const std::string& typed,
                    const FlagString& flags, bool makeDefault) {
    const std::string oldName(cutLine(currentName));
    const std::string newName(cutLine(typed));
    OptionsEdit opts(ws);
    if (newName == oldName) {
        setOptions(opts, oldName, flags, makeDefault);
        return opts.save() ? BaseResult{} : optionsFailed();
    }
    if (trimBlanks(newName).empty()) return noName();
    const std::string oldPath = ws.path(oldName), newPath = ws.path(newName);
    if (fs().exists(newPath)) return exists();

    // The file moves first, whole, by a rename: no line is cut and nothing is copied. A rename
    // needs no room on the disk, so when the options cannot be written afterwards (a full disk),
    // the file can still move back and everything is as it was.
    const bool hadFile = fs().isFile(oldPath);
    std::string cause;
    bool moved = hadFile ? fs().rename(oldPath, newPath) : createEmpty(newPath, cause);
    if (!moved) {
        if (cause.empty()) cause = fs().lastError();
        return refuse(BaseResult::Outcome::WriteFailed, W("Не удалось переименовать базу ").str() + oldName + ": " + cause);
    }
    opts.remove(oldName);
    setOptions(opts, newName, flags, makeDefault);
    if (!opts.save()) {
        if (hadFile) fs().rename(newPath, oldPath);
        else fs().remove(newPath);
        return optionsFailed();
    }
    fs().syncDir(dirOf(newPath));
    return {};
}

} // namespace zd
