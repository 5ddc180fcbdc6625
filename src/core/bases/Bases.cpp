#include "Bases.h"

#include "storage/Cp1251.h"
#include "storage/FileSystem.h"
#include "storage/Text.h"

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

bool saveOptions(const Workspace& ws, const std::string& name, const FlagString& flags, bool makeDefault) {
    if (!WriteOption(ws, name, flags.text())) return false;
    return !makeDefault || WriteOption(ws, "defbase", name);
}

bool createEmpty(const std::string& path) {
    int fd = fs().open(path, FileSystem::Open::Create);
    if (fd < 0) return false;
    bool ok = fs().sync(fd);
    return fs().close(fd) && ok;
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
    if (!createEmpty(path))
        return refuse(BaseResult::Outcome::WriteFailed,
                      W("Не удалось создать файл ").str() + name + ": " + fs().lastError());
    if (!saveOptions(ws, name, flags, makeDefault)) return optionsFailed();
    return {};
}

BaseResult EditBase(const Workspace& ws, const std::string& currentName, const std::string& typed,
                    const FlagString& flags, bool makeDefault) {
    const std::string oldName(cutLine(currentName));
    const std::string newName(cutLine(typed));
    if (newName != oldName) {
        if (trimBlanks(newName).empty()) return noName();
        const std::string oldPath = ws.path(oldName), newPath = ws.path(newName);
        if (fs().exists(newPath)) return exists();
        // The file moves first and whole, so that a failed move changes nothing at all.
        bool moved = fs().isFile(oldPath) ? fs().rename(oldPath, newPath) : createEmpty(newPath);
        if (!moved)
            return refuse(BaseResult::Outcome::WriteFailed,
                          W("Не удалось переименовать базу ").str() + oldName + ": " + fs().lastError());
        fs().syncDir(dirOf(newPath));
        if (!DeleteOption(ws, oldName)) return optionsFailed();
    }
    if (!saveOptions(ws, newName, flags, makeDefault)) return optionsFailed();
    return {};
}

} // namespace zd
