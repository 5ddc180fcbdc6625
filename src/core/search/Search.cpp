#include "Search.h"
#include "texts/Texts.h"

#include "Tables.h"
#include "storage/Base.h"
#include "storage/Cp1251.h"
#include "storage/Text.h"

namespace zd {

namespace {

constexpr auto kLevelWord = W("уровень");
constexpr auto kArtefact = W("артефакт");
constexpr auto kThickness = W("Толщина");

} // namespace

std::string thicknessMask(std::string_view typeText, const std::array<bool, 8>& boxes) {
    if (!thicknessEnabled(typeText)) return {};
    std::string mask;
    for (bool ticked : boxes)
        mask += ticked ? '*' : ':';
    return mask == "::::::::" ? std::string() : mask;
}

std::vector<std::string> splitPhrases(std::string_view params) {
    std::vector<std::string> phrases;
    const std::string text = normalizeInput(cutLine(params));
    if (text.empty()) return phrases;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '"') {
            current += c;
        } else if (i + 1 < text.size() && text[i + 1] == ' ') {
            phrases.push_back(std::move(current));
            current.clear();
        }
    }
    phrases.push_back(std::move(current));
    return phrases;
}

QueryBuild buildQuery(const SearchInput& input) {
    QueryBuild b;
    SearchQuery& q = b.query;
    q.thicknessMask = thicknessMask(input.type, input.thickness);
    q.phrases = splitPhrases(input.params);
    splitWords(normalizeInput(cutLine(input.keywords)), q.keywords);
    int row = itemTypeRow(input.type);
    if (row >= 0) q.typeKey = ItemTypeTable()[static_cast<std::size_t>(row)].key;
    for (auto [text, bound] :
         {std::pair{&input.minLevel, &q.minLevel}, std::pair{&input.maxLevel, &q.maxLevel}}) {
        auto value = parseInt(*text);
        if (!value) {
            b.error = intErrorMessage(*text);
            return b;
        }
        *bound = *value;
    }
    return b;
}

Match matchRecord(const SearchQuery& q, const Record& record, std::string* levelText) {
    const std::size_t n = record.size();
    for (const auto& word : q.keywords)
        if (!contains(record[0], word)) return Match::Fail;

    if (q.levelFilter()) {
        std::size_t i = 0;
        while (i < n && !contains(record[i], kLevelWord))
            ++i;
        // A record without a level line cannot be placed in a level range.
        if (i == n) return Match::Fail;
        std::string_view line = record[i];
        // The level stands in the two bytes before the line's last byte: "уровень: 12." or
        // "уровень: 7.", and a full stop among them is dropped.
        std::string text(line.substr(line.size() - 3, 2));
        if (text[1] == '.') text.pop_back();
        auto level = parseInt(text);
        if (!level) {
            if (levelText) *levelText = text;
            return Match::BadLevel;
        }
        if (*level < q.minLevel || *level > q.maxLevel) return Match::Fail;
    }

    if (q.typeKey == "limit") {
        bool artefact = false;
        for (std::size_t i = 3; i < n && !artefact; ++i)
            artefact = contains(record[i], kArtefact);
        if (!artefact) return Match::Fail;
    } else if (!q.typeKey.empty() && !contains(record[1], q.typeKey)) {
        return Match::Fail;
    }

    for (const auto& phrase : q.phrases) {
        bool found = false;
        for (std::size_t i = 2; i < n && !found; ++i)
            found = contains(record[i], phrase);
        if (!found) return Match::Fail;
    }

    if (!q.thicknessMask.empty()) {
        std::size_t i = 0;
        while (i < n && !contains(record[i], kThickness))
            ++i;
        if (i == n || !contains(record[i], q.thicknessMask)) return Match::Fail;
    }
    return Match::Pass;
}

SearchResult RunSearch(const Workspace& ws, const std::string& baseName, const SearchInput& input,
                       const FoundRecord& onFound, const RecordFilter& accept) {
    SearchResult result;
    QueryBuild built = buildQuery(input);
    if (built.error) {
        result.outcome = Outcome::BadInput(*built.error);
        return result;
    }
    const SearchQuery& query = built.query;
    // A name that leaves the working folder reads as no base at all.
    RecordReader in(isBaseName(cutLine(baseName)) ? ws.path(cutLine(baseName)) : std::string());
    Record record;
    std::string levelText;
    // A record can pass the parameter filter only where each phrase stands in its bytes: records
    // without the longest phrase are passed in bulk, as grep passes text. Not with a level
    // range, whose check comes first and stops the search at a level that is not a number.
    std::string_view needle;
    if (!query.levelFilter())
        for (const auto& phrase : query.phrases)
            if (phrase.size() > needle.size()) needle = phrase;
    in.skipRecordsWithout(needle);
    // The keywords look at the first line only: a record whose first line lacks one is passed up
    // to its marker without reading its lines one by one.
    auto keywordsPass = [&](std::string_view first) {
        bool pass = true;
        for (const auto& word : query.keywords)
            if (!contains(first, word)) pass = false;
        return pass;
    };
    while (in.next(record, keywordsPass)) {
        Match m = matchRecord(query, record, &levelText);
        if (m == Match::Fail) continue;
        // A level the base holds that is no number is bad data, not a bad query.
        if (m == Match::BadLevel) {
            result.outcome = Outcome::Refused(intErrorMessage(levelText));
            return result;
        }
        if (accept && !accept(record)) continue;
        ++result.found;
        if (onFound) onFound(record);
    }
    result.status = result.found != 0
                        ? W("Поиск завершен. Найдено предметов: ").str() + std::to_string(result.found)
                        : W("Поиск завершен. Совпадений нет").str();
    result.outcome = result.found != 0 ? Outcome::Done(result.status) : Outcome::NothingFound(result.status);
    return result;
}

} // namespace zd
