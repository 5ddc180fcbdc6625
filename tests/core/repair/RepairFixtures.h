// SPDX-License-Identifier: GPL-3.0-or-later
// A working folder holding one base, shared by the repair tests.
#pragma once

#include "core/repair/Repair.h"
#include "support/Identifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd::test {

inline const std::string kMarker = "<<--VORN-->>";

class BaseFolder : public ::testing::Test {
protected:
    const std::string base = "master.db";
    TempDir dir;
    Workspace ws() const { return dir.ws(); }
    void writeBase(const std::vector<std::string>& lines) const { dir.write(base, crlf(lines)); }
    std::string readBase() const { return dir.read(base); }
};

} // namespace zd::test
