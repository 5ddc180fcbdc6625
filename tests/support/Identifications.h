// SPDX-License-Identifier: GPL-3.0-or-later
// Identifications as the game prints them, in Windows-1251, for the fixtures of the tests that
// change bases and take the changes back, and of the repair tests.
#pragma once

#include "core/text/Cp1251.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

namespace zd::test {

// A ring whose last line is no identification line (a wrong line), six lines.
inline const std::vector<std::string> kRing =
    cps({"Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
         "Особые свойства: нет", "Вес: 1, стоимость: 250, уровень: 12.", "ИзменЯет хитролл на 2.",
         "просто строка"});
// Five lines: as a block of a log it is the kind the import leaves out.
inline const std::vector<std::string> kMail =
    cps({"Предмет 'mail chain кольчуга'", " это броня, эту вещь можно одеть на тело.", "Особые свойства: нет",
         "Вес: 15, стоимость: 400, уровень: 8.", "ИзменЯет армор класс на -12."});
inline const std::vector<std::string> kHelm =
    cps({"Предмет 'helm iron шлем железный'", " это броня, эту вещь можно одеть на голову.",
         "Особые свойства: нет", "Вес: 6, стоимость: 150, уровень: 5.", "ИзменЯет здоровье на 10.",
         "Прочность: 80."});
inline const std::vector<std::string> kBoots =
    cps({"Предмет 'boots leather сапоги кожаные'", " это броня, эту вещь можно одеть на ноги.",
         "Особые свойства: нет", "Вес: 4, стоимость: 120, уровень: 3.", "Прочность: 70.",
         "ИзменЯет движение на 20."});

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

} // namespace zd::test
