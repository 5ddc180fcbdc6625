// SPDX-License-Identifier: GPL-3.0-or-later
// A base's name checked and looked up once: the file and the name it gives are those that
// Workspace::path and Workspace::nameOnDisk give.
#include "core/storage/BaseName.h"

#include "support/Identifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zd;
using namespace zd::test;

namespace {

// A folder of bases as players have them: one named in Cyrillic, one copied from a file system
// that ignores letter case, and two whose names differ in case only.
struct Bases {
    TempDir td;
    Bases() {
        for (const char* name : {"master.db", "Case.db", "case.db"})
            td.write(name, baseOf({kRing}));
        td.write("Старая.db", baseOf({kRing})); // the file system's name is UTF-8
        td.write("base.opt", crlf({"defbase = master.db", "clearlines = 0"}));
    }
};

} // namespace

TEST(BaseName, LooksANameUpAsTheFolderHasIt) {
    struct Case {
        const char* what;
        std::string typed;                 // Windows-1251
        std::optional<std::string> onDisk; // Windows-1251; nothing when it names no base
        std::string file;                  // the entry of the folder, UTF-8
    };
    const std::vector<Case> cases = {
        {"the file's own name", "master.db", "master.db", "master.db"},
        {"another letter case, as a shared base.opt says it", "MASTER.DB", "master.db", "master.db"},
        {"Cyrillic in another letter case", cp("СТАРАЯ.db"), cp("Старая.db"), "Старая.db"},
        {"the exact one of two that differ in case", "Case.db", "Case.db", "Case.db"},
        {"the other exact one", "case.db", "case.db", "case.db"},
        {"a base not made yet", "new.db", "new.db", "new.db"},
        {"a base not made yet, in capitals", "NEW.DB", "NEW.DB", "NEW.DB"},
        {"a name with blanks", " master.db ", " master.db ", " master.db "},
        {"empty", "", std::nullopt, ""},
        {"the folder itself", ".", std::nullopt, ""},
        {"the folder above", "..", std::nullopt, ""},
        {"a base of the folder above", "../master.db", std::nullopt, ""},
        {"a base of a subfolder", "sub/master.db", std::nullopt, ""},
        {"a Windows path", "sub\\master.db", std::nullopt, ""},
        {"a full path", "/tmp/master.db", std::nullopt, ""},
    };
    Bases f;
    const Workspace ws = f.td.ws();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto base = BaseName::in(ws, c.typed);
        ASSERT_EQ(base.has_value(), c.onDisk.has_value());
        if (!base) continue;
        EXPECT_EQ(base->name(), *c.onDisk);
        EXPECT_EQ(base->path(), f.td.path() + "/" + c.file);
        // The lookups the name was given to until now find the same.
        EXPECT_EQ(base->name(), ws.nameOnDisk(c.typed));
        EXPECT_EQ(base->path(), ws.path(c.typed));
    }
}
