// SPDX-License-Identifier: GPL-3.0-or-later
// Identifications as the game prints them, in Windows-1251, for the fixtures of the tests that
// change bases and take the changes back.
#pragma once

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

} // namespace zd::test
