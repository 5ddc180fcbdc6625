// SPDX-License-Identifier: GPL-3.0-or-later
// Writes realistic bases and game logs, in Windows-1251, from a seed:
//   zirudere-bench-gen base RECORDS SEED FILE   a base of RECORDS records (some with comments,
//                                              some repeated, a few lines typed between them)
//   zirudere-bench-gen log MEGABYTES SEED FILE  a log: game output mixed with identifications of
//                                              every kind the import keeps or leaves out, with and
//                                              without colour sequences, duplicates, long lines
#include "core/text/Cp1251.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class Gen {
public:
    explicit Gen(unsigned long long seed) : m_rng(seed) {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    template <class T> const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

    // An ordinary identification; `serial` makes the name unique in the base.
    Lines item(std::size_t serial) {
        static const std::vector<std::pair<std::string, std::string>> nouns = {
            {"ring", "кольцо"},     {"amulet", "амулет"},  {"helm", "шлем"},     {"boots", "сапоги"},
            {"gloves", "перчатки"}, {"cloak", "плащ"},     {"belt", "поЯс"},     {"bracer", "наручи"},
            {"sword", "меч"},       {"axe", "топор"},      {"mace", "булава"},   {"dagger", "кинжал"},
            {"staff", "посох"},     {"shield", "щит"},     {"mail", "кольчуга"}, {"plate", "латы"},
            {"lantern", "фонарь"},  {"earring", "серьга"}, {"mask", "маска"},    {"leggings", "поножи"}};
        static const std::vector<std::pair<std::string, std::string>> adjectives = {
            {"silver", "серебрЯный"}, {"iron", "железный"},  {"black", "черный"},   {"old", "старый"},
            {"elven", "эльфийский"},  {"bone", "костЯной"},  {"golden", "золотой"}, {"rusty", "ржавый"},
            {"oak", "дубовый"},       {"steel", "стальной"}, {"red", "красный"},    {"shadow", "теневой"}};
        static const std::vector<std::pair<std::string, std::string>> kinds = {
            {"броня", "одеть на палец"},       {"броня", "одеть на шею"},
            {"броня", "одеть на голову"},      {"броня", "одеть на ноги"},
            {"броня", "одеть на руки"},        {"броня", "одеть как накидку"},
            {"броня", "одеть на пояс"},        {"броня", "одеть на запЯстье"},
            {"оружие", "взЯть в правую руку"}, {"броня", "одеть в качестве щита"},
            {"броня", "одеть на тело"},        {"лампа", "взЯть в руку"},
            {"броня", "одеть к уху"},          {"броня", "одеть на лицо"},
            {"броня", "одеть как штаны"}};
        static const std::vector<std::string> props = {
            "нет",      "волшебное",     "личное",        "нехранимое",
            "лояльное", "нельзЯ_плохим", "нельзЯ_воинам", "волшебное нельзЯ_магам"};
        static const std::vector<std::string> params = {
            "здоровье",  "магию",       "движение",      "силу",           "проворность",
            "интеллект", "мудрость",    "сложение",      "удачу",          "дамролл",
            "хитролл",   "армор класс", "save vs spell", "save vs poison", "save vs breath"};
        const auto& n = pick(nouns);
        const auto& a = pick(adjectives);
        const auto& k = pick(kinds);
        int level = static_cast<int>(below(50));
        Lines l;
        l.push_back("Предмет '" + n.first + " " + a.first + " " + n.second + " " + a.second + " m" +
                    std::to_string(serial) + "'");
        l.push_back(" это " + k.first + ", эту вещь можно " + k.second + ".");
        l.push_back("Особые свойства: " + pick(props));
        l.push_back("Вес: " + std::to_string(1 + below(20)) + ", стоимость: " +
                    std::to_string(10 + below(2000)) + ", уровень: " + std::to_string(level) + ".");
        if (chance(0.9))
            l.push_back("Хранение этой вещи будет стоить " + std::to_string(1 + below(200)) +
                        " монет в день.");
        else
            l.push_back("Вы не сможете хранить эту вещь.");
        l.push_back("Прочность: " + std::to_string(10 + below(300)) + ".");
        if (k.first == "оружие") {
            l.push_back("ОтноситсЯ к классу 'длинные лезвиЯ'.");
            l.push_back("Наносит врагу от 2 до " + std::to_string(8 + below(20)) +
                        " единиц повреждений (в среднем 9).");
        }
        std::size_t changes = below(5);
        for (std::size_t i = 0; i < changes; ++i) {
            const std::string& p = pick(params);
            int v = static_cast<int>(below(10)) + 1;
            bool negative = p == "армор класс" || p.rfind("save", 0) == 0 ? !chance(0.1) : chance(0.15);
            l.push_back("ИзменЯет " + p + " на " + (negative ? "-" : "") + std::to_string(v) + ".");
        }
        if (chance(0.2))
            l.push_back("Дает сопротивлЯемость к " + std::string(chance(0.5) ? "огню" : "холоду"));
        if (chance(0.1)) l.push_back("Дает постоЯнный эффект: detect_invis sanctuary");
        if (chance(0.05)) l.push_back("Улучшает умение 'парирование' на 5%");
        if (k.second == "одеть на тело") l.push_back("Толщина этой вещи ->" + mask());
        if (chance(0.02)) l.push_back("Это артефакт!");
        return l;
    }

    std::string mask() {
        std::string m;
        for (int i = 0; i < 8; ++i)
            m += chance(0.4) ? '*' : ':';
        return m;
    }

    // Kinds of identification that the import leaves out, or treats in a special way.
    Lines special(std::size_t serial) {
        Lines l = item(serial);
        switch (below(16)) {
        case 0:
            l[2] = "Особые свойства: рунное личное";
            break;
        case 1: // an upgraded magic item: the same amount added to hitroll and damroll
            l.resize(6);
            l[2] = "Особые свойства: волшебное";
            l.push_back("ИзменЯет здоровье на 5.");
            l.push_back("ИзменЯет хитролл на 3.");
            l.push_back("ИзменЯет дамролл на 3.");
            break;
        case 2:
            l[0] = chance(0.5) ? "Предмет 'hide шкура'" : "Предмет 'skin кожа'";
            break;
        case 3:
            l[0] = "Предмет 'sigil fire знак огнЯ m" + std::to_string(serial) + "'";
            break;
        case 4:
            l[1] = " это мусор, эту вещь можно взЯть в руку.";
            break;
        case 5:
            l[1] = " это книга, эту вещь можно читать.";
            break;
        case 6:
            l[1] = " это ключ, эту вещь можно взЯть в руку.";
            break;
        case 7:
            l[1] = " это труп, его нельзЯ взЯть.";
            break;
        case 8:
            l[1] = " это бумага, на ней можно писать.";
            break;
        case 9:
            l[1] = " это свиток, эту вещь можно зачитать.";
            break;
        case 10:
            l[0] = "Предмет 'holy symbol faith символ свЯщенный'";
            break;
        case 11:
            l[2] = "Эту вещь нельзЯ взЯть.";
            break;
        case 12:
            l.resize(6);
            l[1] = " это контейнер, эту вещь можно взЯть в руку.";
            l.push_back("Содержимое:");
            break;
        case 13:
            l.resize(5);
            break;
        case 14:
            l.push_back("Вы чувствуете слабое покалывание.");
            break;
        case 15:
            l.push_back("Эту вещь вам не поднЯть.");
            break;
        }
        return l;
    }

    std::string gameOutput() {
        static const std::vector<std::string> lines = {
            "<1250H 300M 140V> ",
            "Вы идете на север.",
            "Центральная площадь Кедрова",
            "   Вы стоите на широкой площади, мощенной серым камнем. Вокруг шумит торговый люд.",
            "Здесь стоит городской стражник.",
            "Вы ударили крысу.",
            "Крыса пытается укусить вас, но промахивается.",
            "[Болтовня] Торин: кто идет в пещеры?",
            "Выходы: с в ю з",
            "Вы взЯли кольцо из трупа крысы.",
        };
        if (chance(0.01)) return "[Болтовня] Гэндальф: " + std::string(400, 'a'); // an over-long line
        return pick(lines);
    }

    // A block of a log: an item of the log identified again, a special one or an ordinary one, the
    // last five thousand kept in `seen` for later identifications.
    Lines logBlock(std::vector<Lines>& seen, std::size_t& serial) {
        Lines block;
        if (!seen.empty() && chance(0.3))
            block = pick(seen); // identified again
        else if (chance(0.35))
            block = special(serial++);
        else
            block = item(serial++);
        if (seen.size() < 5000)
            seen.push_back(block);
        else
            seen[below(seen.size())] = block;
        return block;
    }

    static void colour(Lines& l) {
        // The client logs the game's colours: inside the first line after "Предмет", around lines.
        l[0].insert(8, "\x1b[1;33m");
        l[0] += "\x1b[0m";
        for (std::size_t i = 1; i < l.size(); ++i)
            if (l[i].rfind("ИзменЯет", 0) == 0) l[i] = "\x1b[1;32m" + l[i] + "\x1b[0m";
    }

private:
    std::mt19937_64 m_rng;
};

void put(std::FILE* f, const std::string& utf8) {
    std::string cp;
    zd::utf8ToCp1251(utf8, cp, '?');
    cp += "\r\n";
    std::fwrite(cp.data(), 1, cp.size(), f);
}

int usage() {
    std::fprintf(stderr, "usage: zirudere-bench-gen base RECORDS SEED FILE | log MEGABYTES SEED FILE\n"
                         "       zirudere-bench-gen versions|again MEGABYTES SEED BASE FILE\n");
    return 2;
}

// The records of a base as its bytes stand (Windows-1251), each without its marker line.
std::vector<std::vector<std::string>> recordsOf(const char* path) {
    std::vector<std::vector<std::string>> records(1);
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return {};
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line == "<<--VORN-->>") {
            if (!records.back().empty()) records.emplace_back();
        } else {
            records.back().push_back(line);
        }
    }
    std::fclose(f);
    if (records.back().empty()) records.pop_back();
    return records;
}

// A log of the size asked for whose blocks are one in ten an item of the base identified again
// with a number no identification of it gave before (a new version), the others as "log" makes
// them: new items, and items of the log identified again. Without `changed`, the same log whose
// items of the base come again as the base has them: an import of it keeps no version.
int versionsLog(unsigned long long megabytes, Gen& gen, const char* basePath, std::FILE* f, bool changed) {
    const auto base = recordsOf(basePath);
    if (base.empty()) return 1;
    const unsigned long long limit = megabytes << 20;
    std::vector<Lines> seen;
    // The log's own items take names no base item has.
    std::size_t serial = 100000000, again = 0;
    auto raw = [f](const std::string& cp1251) {
        std::fwrite(cp1251.data(), 1, cp1251.size(), f);
        std::fwrite("\r\n", 1, 2, f);
    };
    while (static_cast<unsigned long long>(std::ftell(f)) < limit) {
        for (std::size_t i = 0, n = 3 + gen.below(8); i < n; ++i)
            put(f, gen.gameOutput());
        put(f, "");
        if (gen.chance(0.1)) {
            // The item's weight line takes a weight none of its identifications had.
            std::vector<std::string> record = base[gen.below(base.size())];
            bool altered = !changed;
            for (auto& line : record) {
                const auto at = line.find(": ");
                if (changed && !altered && line.size() > 4 && line.compare(0, 3, "\xc2\xe5\xf1") == 0 &&
                    at != std::string::npos) {
                    const auto comma = line.find(',', at);
                    line = line.substr(0, at + 2) + std::to_string(1000 + ++again) +
                           (comma == std::string::npos ? std::string(".") : line.substr(comma));
                    altered = true;
                }
            }
            if (!altered) record.push_back("\xc2\xe5\xf1: " + std::to_string(1000 + ++again) + ".");
            for (const auto& line : record)
                raw(line);
        } else {
            const Lines block = gen.logBlock(seen, serial);
            for (const auto& line : block)
                put(f, line);
        }
        put(f, "");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const bool versions = what == "versions" || what == "again";
    if (argc != (versions ? 6 : 5)) return usage();
    const unsigned long long amount = std::strtoull(argv[2], nullptr, 10);
    Gen gen(std::strtoull(argv[3], nullptr, 10));
    std::FILE* f = std::fopen(argv[versions ? 5 : 4], "wb");
    if (!f) return 1;
    static char buf[1 << 20];
    std::setvbuf(f, buf, _IOFBF, sizeof buf);
    if (what == "base") {
        // As bases are in use: one record in a hundred repeats the name of a recent one (an item
        // added by hand, or two bases joined), and now and then a line typed between records.
        std::vector<Lines> recent;
        for (unsigned long long i = 0; i < amount; ++i) {
            Lines l = !recent.empty() && gen.chance(0.01) ? gen.pick(recent) : gen.item(i);
            if (gen.chance(0.05)) l.push_back("(примечание игрока " + std::to_string(i) + ")");
            if (recent.size() < 1000)
                recent.push_back(l);
            else
                recent[gen.below(recent.size())] = l;
            if (gen.chance(0.001)) {
                put(f, "заметка: сравнить с " + std::to_string(i));
                put(f, "<<--VORN-->>");
            }
            for (const auto& line : l)
                put(f, line);
            put(f, "<<--VORN-->>");
        }
    } else if (versions) {
        if (versionsLog(amount, gen, argv[4], f, what == "versions") != 0) {
            std::fclose(f);
            return 1;
        }
    } else if (what == "log") {
        const unsigned long long limit = amount << 20;
        std::vector<Lines> seen;
        std::size_t serial = 0;
        while (static_cast<unsigned long long>(std::ftell(f)) < limit) {
            for (std::size_t i = 0, n = 3 + gen.below(8); i < n; ++i)
                put(f, gen.gameOutput());
            Lines block = gen.logBlock(seen, serial);
            if (gen.chance(0.3)) Gen::colour(block);
            put(f, "");
            for (const auto& line : block)
                put(f, line);
            put(f, "");
        }
    } else {
        std::fclose(f);
        return usage();
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
