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

bool saveOptions(const Workspace& ws, const std::string& name, const FlagString& flags, bool makeDefault) {
    if (!WriteOption(ws, name, flags.text())) return false;
    return !makeDefault || WriteOption(ws, "defbase", name);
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

// The bytes of the options file before an action changes it. An action writes up to three
// options one after the other; when a later step fails, the earlier ones are put back, or
// "base.opt" would keep flags under a name whose file was never made or renamed, or a "defbase"
// that names no base, and the next start would select a base that is not there.
class OptionsBackup {
public:
    explicit OptionsBackup(const Workspace& ws) : m_file(ws.optionsFile()), m_scratch(ws.path("temp.opt")) {
        int fd = fs().open(m_file, FileSystem::Open::Read);
        if (fd < 0) {
            if (fs().exists(m_file)) m_state = State::Unreadable;
            return;
        }
        char buf[4096];
        long n;
        while ((n = fs().read(fd, buf, sizeof buf)) > 0) m_bytes.append(buf, static_cast<std::size_t>(n));
        fs().close(fd);
        m_state = n == 0 ? State::Read : State::Unreadable;
    }

    void restore() const {
        if (m_state == State::Unreadable) return; // nothing trustworthy to put back
        if (m_state == State::Missing) {
            fs().remove(m_file);
            return;
        }
        LineWriter out(m_scratch, LineWriter::Mode::Create);
        out.raw(m_bytes);
        FinishAndReplace(out, m_scratch, m_file);
    }

private:
    enum class State { Missing, Read, Unreadable };
    std::string m_file, m_scratch, m_bytes;
    State m_state = State::Missing;
};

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
    const OptionsBackup backup(ws);
    if (!saveOptions(ws, name, flags, makeDefault)) {
        backup.restore();
        fs().remove(path);
        return optionsFailed();
    }
    return {};
}

BaseResult EditBase(const Workspace& ws, const std::string& currentName, const std::string& typed,
                    const FlagString& flags, bool makeDefault) {
    const std::string oldName(cutLine(currentName));
    const std::string newName(cutLine(typed));
    const bool renaming = newName != oldName;
    std::string oldPath, newPath;
    if (renaming) {
        if (trimBlanks(newName).empty()) return noName();
        oldPath = ws.path(oldName);
        newPath = ws.path(newName);
        if (fs().exists(newPath)) return exists();
    }
    // The options change first: they can be put back when a later step fails, while a moved file
    // would need a second rename that can fail as well.
    const OptionsBackup backup(ws);
    bool saved = !renaming || DeleteOption(ws, oldName);
    saved = saved && saveOptions(ws, newName, flags, makeDefault);
    if (!saved) {
        backup.restore();
        return optionsFailed();
    }
    if (renaming) {
        // The file moves whole, by a rename: no line is cut and nothing is copied.
        std::string cause;
        bool moved = fs().isFile(oldPath) ? fs().rename(oldPath, newPath) : createEmpty(newPath, cause);
        if (!moved) {
            if (cause.empty()) cause = fs().lastError();
            backup.restore();
            return refuse(BaseResult::Outcome::WriteFailed,
                          W("Не удалось переименовать базу ").str() + oldName + ": " + cause);
        }
        fs().syncDir(dirOf(newPath));
    }
    return {};
}

} // namespace zd
