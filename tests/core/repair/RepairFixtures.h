// SPDX-License-Identifier: GPL-3.0-or-later
// Identification blocks as the game prints them, and a working folder holding one base, shared by
// the repair tests.
#pragma once

#include "core/repair/Repair.h"
#include "core/text/Cp1251.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd::test {

inline const std::string kMarker = "<<--VORN-->>";

// A silver ring: ten lines, among them parameter lines and a resistance.
inline std::vector<std::string> silverRing() {
    return {W("Предмет 'ring silver кольцо серебрЯное'").str(),
            W(" это броня, эту вещь можно одеть на палец.").str(),
            W("Особые свойства: волшебное нельзя_плохим").str(),
            W("Вес: 1, стоимость: 250, уровень: 12.").str(),
            W("Хранение этой вещи будет стоить 25 монет в день.").str(),
            W("Прочность: 40.").str(),
            W("ИзменЯет проворность на 1.").str(),
            W("ИзменЯет хитролл на 2.").str(),
            W("ИзменЯет армор класс на -5.").str(),
            W("Дает сопротивлЯемость к огню").str()};
}

// A club that changes nothing: a weapon's lines only.
inline std::vector<std::string> oakClub() {
    return {W("Предмет 'club oak дубина дубоваЯ'").str(),
            W(" это оружие, эту вещь можно взЯть в правую руку.").str(),
            W("Особые свойства: нет").str(),
            W("Вес: 8, стоимость: 30, уровень: 3.").str(),
            W("Прочность: 60.").str(),
            W("ОтноситсЯ к классу 'тупое'.").str(),
            W("Наносит врагу от 2 до 9 единиц повреждений (в среднем 5).").str()};
}

// A bag: its worth is its content line.
inline std::vector<std::string> leatherBag() {
    return {W("Предмет 'bag leather сумка кожанаЯ'").str(),
            W(" это контейнер, эту вещь можно одеть на пояс.").str(),
            W("Особые свойства: нет").str(),
            W("Вес: 2, стоимость: 40, уровень: 1.").str(),
            W("Сумка имеет большую емкость.").str(),
            W("Содержит 2 (из 3) порций 5 уровнЯ магии 'лечение'.").str()};
}

class BaseFolder : public ::testing::Test {
protected:
    const std::string base = "master.db";
    TempDir dir;
    Workspace ws() const { return dir.ws(); }
    void writeBase(const std::vector<std::string>& lines) const { dir.write(base, crlf(lines)); }
    std::string readBase() const { return dir.read(base); }
};

} // namespace zd::test
