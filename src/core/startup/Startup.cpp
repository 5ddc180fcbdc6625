// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup/Startup.h"
#include "core/texts/Texts.h"

#include "core/kept/KeptStates.h"
#include "core/storage/Base.h"
#include "core/storage/BaseName.h"
#include "core/storage/Encoding.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/Rewrite.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <memory>

namespace zd {

namespace {

std::string readIntro(const Workspace& ws, bool& found, bool& utf8) {
    std::string bytes;
    found = ReadWholeFile(ws.path("intro"), bytes);
    if (!found) return {};
    const FileEncoding encoding = detectFileEncoding(bytes);
    utf8 = encoding.utf8;
    if (encoding.bom) bytes.erase(0, 3);
    return bytes;
}

// A program killed while it appended to a base may have left the last write cut; it is completed
// from its journal before anything reads the base. The bases whose completion failed are said.
std::vector<std::string> completeCutAppends(const Workspace& ws, const std::vector<std::string>& bases) {
    std::vector<std::string> pending;
    for (const auto& name : bases) {
        // The file is looked up once for the three steps.
        const auto base = BaseName::in(ws, name);
        const std::string path = base ? base->path() : ws.path(name);
        // A base linked from another folder may be taking records from a program there: its
        // journal belongs to that append, not to a killed one.
        const WriteLock mine(ws, path, 0, WriteLock::Turn::HeldAlready);
        if (!mine.held()) continue;
        if (!RecoverAppend(path)) pending.push_back(pendingAppendText(name));
        // A change the killed program did not finish leaves no state of the base behind.
        if (base)
            TidyKeptStates(ws, *base);
        else
            TidyKeptStates(ws, name);
    }
    return pending;
}

// Every listed base without a value gets the flags "00000"; true when any was given.
bool giveFlagsToNewBases(OptionsEdit& opts, const std::vector<std::string>& bases) {
    bool changed = false;
    for (const auto& name : bases)
        if (opts.read(name).empty()) {
            opts.write(name, "00000");
            changed = true;
        }
    return changed;
}

// Refused when base.opt exists but is no readable file: a link whose target is gone (the disk it
// lives on is not mounted) or a folder. Writing the defaults in its place would replace the link
// and show the player an empty default base instead of theirs.
Outcome checkOptionsFile(const Workspace& ws) {
    const std::string opt = ws.optionsFile();
    if (!fs().exists(opt) || fs().isFile(opt)) return Outcome::Done();
    return Outcome::Refused(
        W("Файл настроек base.opt недоступен: это ссылка на несуществующий файл или папка. "
          "Настройки не прочитаны.")
            .str());
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCaseCp1251(static_cast<unsigned char>(a[i])) !=
            foldCaseCp1251(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> ListBases(const Workspace& ws, std::vector<std::string>* skipped) {
    std::vector<std::string> names;
    for (const auto& os : fs().list(ws.dir.empty() ? "." : ws.dir)) {
        std::string name;
        // A name the options file cannot hold (a character Windows-1251 lacks) is no base of ours.
        if (nameFromOs(os, name)) {
            if (hasBaseExtension(name)) names.push_back(std::move(name));
        } else if (skipped && hasBaseExtension(os)) {
            skipped->push_back(os);
        }
    }
    if (skipped) std::sort(skipped->begin(), skipped->end());
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
    return names;
}

StartupResult RunStartup(const Workspace& ws, const std::string& homeDir) {
    StartupResult r;
    r.intro = readIntro(ws, r.introFound, r.introUtf8);
    r.outcome = checkOptionsFile(ws);
    if (r.outcome.failed()) return r;

    // The settings the start reads: the defaults when the file is missing. PrepareFolder writes
    // them together with the flags of new bases, in one rewrite.
    OptionsEdit opts(ws);
    if (!fs().isFile(ws.optionsFile())) {
        r.optionsCreated = true;
        r.optionsNotice = {W("Файл base.opt не найден. Настройки сброшены на настройки по умолчанию.").str(),
                           W("Если есть необходимость, исправьте их.").str()};
        opts.setDefaults(homeDir);
    }

    std::string clearlines = opts.read("clearlines");
    auto limit = parseInt(clearlines);
    if (!limit) {
        // The folder is left as it is, but for the defaults of a missing options file.
        r.outcome = Outcome::Refused(intErrorMessage(clearlines));
        if (r.optionsCreated) r.optionsWriteFailed = !opts.save();
        return r;
    }
    r.lineLimit = *limit;

    // The folder is then prepared as the command line prepares it. `opts` holds what the
    // preparation reads (the defaults, when it writes them); it changes no setting read here.
    PrepareResult prepared = PrepareFolder(ws, homeDir);
    r.pendingAppends = std::move(prepared.pendingAppends);
    r.optionsWriteFailed = prepared.optionsWriteFailed;
    r.defaultBase = ws.nameOnDisk(opts.read("defbase"));
    const bool plain = r.defaultBase.empty() || isBaseName(r.defaultBase);
    if (!plain)
        r.countStatus = badBaseNameText();
    else if (fs().isFile(ws.path(r.defaultBase)))
        r.countStatus = CountRecords(ws.path(r.defaultBase));
    else
        r.countStatus = W("Файл ").str() + r.defaultBase + W(" не найден").str();

    r.bases = ListBases(ws);
    // The default base is the entry its name refers to: the exact name first, another letter case
    // only when no entry has the exact name.
    for (std::size_t i = 0; i < r.bases.size(); ++i)
        if (r.bases[i] == r.defaultBase) {
            r.selected = static_cast<int>(i);
            break;
        }
    return r;
}

PrepareResult PrepareFolder(const Workspace& ws, const std::string& homeDir) {
    PrepareResult r;
    r.outcome = checkOptionsFile(ws);
    if (r.outcome.failed()) return r;
    // What a killed program left is tidied in the writers' turn: a scratch file or a journal of
    // a program that is writing now is not left over. While another program writes for longer
    // than the wait, the tidying is left to a later start.
    const WriteLock turn(ws);
    if (!turn.held()) return r;
    RemoveScratchFiles(ws);
    OptionsEdit opts(ws);
    bool created = !fs().isFile(ws.optionsFile());
    if (created) opts.setDefaults(homeDir);
    const std::vector<std::string> bases = ListBases(ws);
    r.pendingAppends = completeCutAppends(ws, bases);
    if (giveFlagsToNewBases(opts, bases) || created) r.optionsWriteFailed = !opts.save();
    return r;
}

void RemoveScratchFiles(const Workspace& ws) {
    // A scratch file is never the only copy of anything: until its rename the old file stands
    // whole.
    for (std::string_view name : kScratchNames) {
        // The exact name: not another file that equals it without regard to case.
        const std::string path = (ws.dir.empty() ? std::string(".") : ws.dir) + "/" + std::string(name);
        if (fs().isFile(path)) fs().remove(path);
    }
}

} // namespace zd
