// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/backups/Backups.h"
#include "core/texts/Texts.h"

#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/Rewrite.h"
#include "core/storage/TextFile.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <cerrno>
#include <limits>

namespace zd {

namespace {

std::string failedText(const std::string& baseName) {
    return W("Не удалось восстановить прежнее состояние базы ").str() + baseName + ".";
}

// The bytes of a file from `offset` to its end.
bool readFrom(const std::string& path, std::uint64_t offset, std::string& bytes) {
    const int fd = fs().open(path, FileSystem::Open::Read);
    if (fd < 0) return false;
    const std::int64_t size = fs().size(fd);
    bool ok = size >= 0 && static_cast<std::uint64_t>(size) >= offset;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(static_cast<std::uint64_t>(size) - offset));
        ok = bytes.empty() ||
             fs().readAt(fd, bytes.data(), bytes.size(), offset) == static_cast<long>(bytes.size());
    }
    fs().close(fd);
    return ok;
}

// The name of the change a restore makes: the undo of a change, and the undo of an undo repeats it.
std::string undoName(const std::string& operation) {
    const std::string undo = W("отмена: ").str(), redo = W("повтор: ").str();
    if (operation.starts_with(undo)) return redo + operation.substr(undo.size());
    if (operation.starts_with(redo)) return undo + operation.substr(redo.size());
    return undo + operation;
}

class Restore {
public:
    Restore(const Workspace& ws, const std::string& baseName, const KeptState& state)
        : m_ws(ws), m_name(baseName), m_base(ws.path(ws.nameOnDisk(baseName))), m_state(state),
          m_keeper(ws, baseName, undoName(state.operation)) {
        m_keeper.consumes(state.number);
        // Whatever the option says: the base replaced may hold changes that have no state.
        m_keeper.keepAlways();
    }

    RestoreResult run(const std::vector<KeptState>& states) {
        m_result.baseName = m_name;
        m_unkept = LastUnkeptChange(m_ws, m_name);
        // The base differs from what the state's change left: something changed it since, and the
        // restore takes that back too. A state that does not know (its description could not be
        // completed) tells only the program's own changes made with keeping off.
        const bool newer = m_state.after.known ? MarkOfFile(m_base) != m_state.after
                                               : m_unkept && *m_unkept >= m_state.number;
        if (!restoreVersions()) {
            fail();
            m_result.countStatus = CountRecords(m_base);
            return m_result;
        }
        switch (m_state.kind) {
        case KeptState::Kind::Whole:
            restoreWhole();
            break;
        case KeptState::Kind::Tail:
            restoreTail(states);
            break;
        case KeptState::Kind::Rename:
            restoreRename();
            break;
        }
        // A base that could not be restored keeps its versions as they were.
        if (!m_result.outcome.done()) putVersionsBack();
        if (m_result.outcome.done()) {
            m_keeper.settle();
            // With keeping off no restore state names the restored one: it goes here.
            DropKeptState(m_state);
            if (newer)
                m_result.outcome = Outcome::Done(
                    W("Восстановлено состояние базы до изменения «").str() + m_state.operation +
                    W("» от ").str() + m_state.time +
                    W(". Более поздние изменения базы тоже отменены; её состояние перед восстановлением "
                      "сохранено, и отмена возвращает его.")
                        .str());
            else
                m_result.outcome = Outcome::Done(W("Восстановлено состояние базы до изменения «").str() +
                                                 m_state.operation + W("» от ").str() + m_state.time + ".");
        }
        m_result.countStatus = CountRecords(m_ws.path(m_ws.nameOnDisk(m_result.baseName)));
        return m_result;
    }

private:
    // The version store the state holds goes back first, the store as it stands kept with the
    // restore's own state; should the base then not be restored, the store is put back as it
    // stood. Until the restore is settled both kept stores are at hand.
    bool restoreVersions() {
        if (m_state.versions == KeptState::Store::Untouched) return true;
        m_store = versionsPathOf(m_base);
        const std::string real = fs().resolveLink(m_store);
        if (!m_keeper.keepVersions(real)) return false;
        if (!putInPlace(m_state.versions == KeptState::Store::Kept ? m_state.versionsData : std::string(),
                        real))
            return false;
        m_storeRestored = true;
        return true;
    }

    // The restore's own state goes with it, so its kept store is moved back, not copied: a rename
    // needs no room on a full disk.
    void putVersionsBack() {
        if (!m_storeRestored) return;
        m_storeRestored = false;
        m_keeper.takeBackVersions(fs().resolveLink(m_store));
    }

    // The file `target` becomes a copy of the kept file `kept` (a second name of it, a copy on
    // another disk), or goes when there is no kept file.
    static bool putInPlace(const std::string& kept, const std::string& target) {
        if (kept.empty()) {
            if (fs().exists(target) && !fs().remove(target)) return false;
            fs().syncDir(dirOf(target));
            return true;
        }
        const std::string scratch = scratchBeside(target, kVersionsScratch);
        fs().remove(scratch);
        bool ok = fs().link(kept, scratch);
        if (!ok && errno == EXDEV) {
            const int out = fs().open(scratch, FileSystem::Open::Create);
            ok = out >= 0 && CopyBytes(kept, std::numeric_limits<std::uint64_t>::max(), out);
            if (out >= 0) {
                ok = fs().sync(out) && ok;
                ok = fs().close(out) && ok;
            }
        }
        if (!ok || !fs().rename(scratch, target)) {
            fs().remove(scratch);
            return false;
        }
        fs().syncDir(dirOf(target));
        return true;
    }

    void fail() {
        putVersionsBack();
        m_keeper.settle();
        m_result.outcome = m_keeper.failed()
                               ? Outcome::WriteFailed(m_keeper.failureText(), m_keeper.failureCause())
                               : Outcome::WriteFailed(failedText(m_name), fs().lastError());
    }

    // The kept file goes back in place of the base, whose file is kept in turn.
    void restoreWhole() {
        const std::string real = fs().resolveLink(m_base);
        if (!m_keeper.keepWhole(real, m_state.data)) return fail();
        if (fs().rename(m_state.data, real)) {
            fs().syncDir(dirOf(real));
            m_result.outcome = Outcome::Done();
            return;
        }
        if (errno != EXDEV) return fail();
        // The folder of kept states is on another disk than the base: a copy goes there.
        const std::string scratch = scratchBeside(m_base, kRestoreScratch);
        const int out = fs().open(scratch, FileSystem::Open::Create);
        bool ok = out >= 0 && CopyBytes(m_state.data, std::numeric_limits<std::uint64_t>::max(), out);
        if (out >= 0) {
            ok = fs().sync(out) && ok;
            ok = fs().close(out) && ok;
        }
        if (ok && fs().copyOwnerAndMode(scratch, real) && fs().rename(scratch, real)) {
            fs().syncDir(dirOf(real));
            m_result.outcome = Outcome::Done();
            return;
        }
        fs().remove(scratch);
        fail();
    }

    // The base was its first bytes, as the state says, and the kept tail after them. Those first
    // bytes are taken from the base, or, when a later rewrite changed them, from a newer kept file.
    void restoreTail(const std::vector<KeptState>& states) {
        std::string source;
        if (MarkOfFile(m_base, m_state.length) == m_state.prefix) {
            source = m_base;
        } else {
            for (const auto& s : states)
                if (s.number > m_state.number && s.kind == KeptState::Kind::Whole &&
                    MarkOfFile(s.data, m_state.length) == m_state.prefix) {
                    source = s.data;
                    break;
                }
        }
        if (source.empty()) {
            // The program's own change made with keeping off is no other program's.
            m_result.outcome =
                m_unkept && *m_unkept >= m_state.number
                    ? Outcome::Refused(
                          W("Это состояние не восстановить: начало базы изменено позже самой "
                            "программой, когда прежние состояния не сохранялись (параметр backups "
                            "= 0).")
                              .str())
                    : Outcome::Refused(
                          W("Это состояние не восстановить: начало базы изменено другой программой.").str());
            return;
        }
        // The base as the change left it, and nothing after the kept length to put back: it is cut.
        if (source == m_base && m_state.tailSize == 0 && m_state.after.known &&
            MarkOfFile(m_base) == m_state.after) {
            std::string cut;
            if (!readFrom(m_base, m_state.length, cut) || !m_keeper.keepTail(m_state.length, cut))
                return fail();
            const int fd = fs().open(m_base, FileSystem::Open::Append);
            bool ok = fd >= 0 && fs().truncate(fd, m_state.length);
            if (fd >= 0) {
                ok = fs().sync(fd) && ok;
                ok = fs().close(fd) && ok;
            }
            // A cut that reached the file stands even when its flush failed.
            if (!ok && MarkOfFile(m_base).size != m_state.length) return fail();
            m_result.outcome = Outcome::Done();
            return;
        }
        // Otherwise the base is written anew, and its present file kept whole.
        const std::string scratch = scratchBeside(m_base, kRestoreScratch);
        const int out = fs().open(scratch, FileSystem::Open::Create);
        bool ok = out >= 0 && CopyBytes(source, m_state.length, out) &&
                  (m_state.tailSize == 0 || CopyBytes(m_state.data, m_state.tailSize, out));
        if (out >= 0) {
            ok = fs().sync(out) && ok;
            ok = fs().close(out) && ok;
        }
        if (!ok) {
            fs().remove(scratch);
            return fail();
        }
        // The restore settles its state itself, once the version store is where it belongs.
        UnsettledKeeper unsettled(m_keeper);
        if (!ReplaceFile(m_base, scratch, &unsettled)) return fail();
        m_result.outcome = Outcome::Done();
    }

    // The base takes its old name and options back.
    void restoreRename() {
        const std::string oldName = m_state.name;
        const std::string oldPath = m_ws.path(oldName);
        if (fs().exists(oldPath)) {
            m_result.outcome = Outcome::Refused(W("Не удалось вернуть базе имя ").str() + oldName +
                                                W(": такой файл уже существует.").str());
            return;
        }
        OptionsEdit opts(m_ws);
        if (!m_keeper.keepRename(oldName, opts.stored(m_name), opts.stored("defbase"))) return fail();
        if (!fs().rename(m_base, oldPath)) return fail();
        MoveVersions(m_base, oldPath);
        opts.remove(m_name);
        if (m_state.flags) opts.write(oldName, *m_state.flags);
        if (m_state.defbase)
            opts.write("defbase", *m_state.defbase);
        else
            opts.remove("defbase");
        if (!opts.save()) {
            fs().rename(oldPath, m_base);
            MoveVersions(oldPath, m_base);
            m_keeper.settle();
            m_result.outcome = Outcome::WriteFailed(optionsNotWrittenText(), fs().lastError());
            return;
        }
        fs().syncDir(dirOf(oldPath));
        m_result.baseName = oldName;
        m_result.outcome = Outcome::Done();
    }

    Workspace m_ws;
    std::string m_name, m_base, m_store;
    bool m_storeRestored = false;
    KeptState m_state;
    StateKeeper m_keeper;
    RestoreResult m_result;
    std::optional<std::uint64_t> m_unkept;
};

RestoreResult restore(const Workspace& ws, const std::string& typedName,
                      std::optional<std::uint64_t> number) {
    fs().clearError();
    const std::string baseName(cutLine(typedName));
    RestoreResult result;
    result.baseName = baseName;
    if (!isBaseName(baseName)) {
        result.outcome = Outcome::BadInput(badBaseNameText());
        return result;
    }
    const std::string basePath = ws.path(baseName);
    const WriteLock turn(ws, basePath);
    if (!turn.held()) {
        result.outcome = Outcome::Refused(writeBusyText());
        return result;
    }
    // A cut append is completed first: the states know the base with it.
    if (!RecoverAppend(basePath)) {
        result.outcome = Outcome::WriteFailed(pendingAppendText(baseName), fs().lastError());
        result.countStatus = CountRecords(basePath);
        return result;
    }
    const auto states = ListKeptStates(ws, baseName);
    const KeptState* chosen = nullptr;
    for (const auto& s : states)
        if (!number || s.number == *number) {
            chosen = &s;
            break;
        }
    if (!chosen) {
        result.outcome = Outcome::NothingFound(W("Нет сохранённых состояний базы ").str() + baseName + ".");
        result.countStatus = CountRecords(basePath);
        return result;
    }
    return Restore(ws, baseName, *chosen).run(states);
}

} // namespace

RestoreResult UndoLastChange(const Workspace& ws, const std::string& baseName) {
    return restore(ws, baseName, std::nullopt);
}

RestoreResult RestoreKeptState(const Workspace& ws, const std::string& baseName, std::uint64_t number) {
    return restore(ws, baseName, number);
}

std::string keptStateText(const KeptState& state) {
    return state.time + "  " + state.operation + W("  (записей: ").str() + std::to_string(state.records) +
           ")";
}

} // namespace zd
