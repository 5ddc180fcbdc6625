// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/Search.h"
#include "core/texts/Texts.h"

#include "core/scan/ByteScan.h"
#include "core/scan/OrderedParts.h"
#include "core/search/Tables.h"
#include "core/storage/Base.h"
#include "core/storage/Encoding.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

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
            b.outcome = Outcome::BadInput(intErrorMessage(*text));
            return b;
        }
        *bound = *value;
    }
    return b;
}

Match matchRecord(const SearchQuery& q, const Record& record, std::string* levelText) {
    const std::size_t n = record.size();
    for (const auto& word : q.keywords)
        if (!containsFoldingYa(record[0], word)) return Match::Fail;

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
            found = containsFoldingYa(record[i], phrase);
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

namespace {

std::atomic<std::uint64_t> g_threshold{SearchSplit{}.threshold};
std::atomic<std::uint64_t> g_part{SearchSplit{}.part};
std::atomic<unsigned> g_threads{0};

void finish(SearchResult& result) {
    result.outcome =
        result.found != 0
            ? Outcome::Done(W("Поиск завершен. Найдено предметов: ").str() + std::to_string(result.found))
            : Outcome::NothingFound(W("Поиск завершен. Совпадений нет").str());
}

// The record loop of a search over what `in` reads: each record that passes the query's filters
// goes to `found`; false (with the text in `levelText`) when a record's level text is no number.
template <class Found>
bool searchRecords(RecordReader& in, const SearchQuery& query, std::string& levelText, Found&& found) {
    Record record;
    // The keywords look at the first line only: a record whose first line lacks one is passed up
    // to its marker without reading its lines one by one.
    auto keywordsPass = [&](std::string_view first) {
        for (const auto& word : query.keywords)
            if (!containsFoldingYa(first, word)) return false;
        return true;
    };
    while (in.next(record, keywordsPass)) {
        const Match m = matchRecord(query, record, &levelText);
        if (m == Match::Fail) continue;
        // A level the base holds that is no number is bad data, not a bad query.
        if (m == Match::BadLevel) return false;
        found(record);
    }
    return true;
}

// ---- A big base split between the cores ----

// How a big base is cut: its size, the size and number of its parts, the threads that search them.
struct SplitPlan {
    std::uint64_t size = 0, partSize = 1;
    std::size_t parts = 0;
    unsigned threads = 1;
};

// How the base at `path` is cut into parts searched at once; nothing when it is searched in one
// pass: a machine of one core (unless the split names its threads), a base below the split's
// threshold, one that cannot be read, one stored in UTF-8 (read line by line).
std::optional<SplitPlan> planSplit(const std::string& path) {
    const SearchSplit split = searchSplit();
    unsigned threads = split.threads != 0 ? split.threads : std::thread::hardware_concurrency();
    if (split.threads == 0 && threads < 2) return std::nullopt;
    const int probe = fs().open(path, FileSystem::Open::Read);
    if (probe < 0) return std::nullopt;
    const std::int64_t fileSize = fs().size(probe);
    std::string sample(kFileEncodingSample, '\0');
    const long got = fileSize > 0 ? fs().readAt(probe, sample.data(), sample.size(), 0) : -1;
    fs().close(probe);
    if (fileSize <= 0 || static_cast<std::uint64_t>(fileSize) < split.threshold || got <= 0)
        return std::nullopt;
    sample.resize(static_cast<std::size_t>(got));
    if (detectFileEncoding(sample).utf8) return std::nullopt;
    SplitPlan plan;
    plan.size = static_cast<std::uint64_t>(fileSize);
    plan.partSize = std::max<std::uint64_t>(split.part, 1);
    plan.parts = static_cast<std::size_t>((plan.size + plan.partSize - 1) / plan.partSize);
    plan.threads = std::max(threads, 1u);
    return plan;
}

// The records of one part that passed, written one after another as the caller reads them back.
struct Part {
    std::string found;
    bool ends = false;     // the reading of the base ends in this part (an end-of-file mark, a failure)
    bool badLevel = false; // a record's level text is no number: the search stops there
    std::string levelText;
};

void putRecord(std::string& out, const Record& r) {
    const std::uint64_t offset = r.offset;
    const auto lines = static_cast<std::uint32_t>(r.size());
    out.append(reinterpret_cast<const char*>(&offset), sizeof offset);
    out.push_back(r.terminated ? '\1' : '\0');
    out.append(reinterpret_cast<const char*>(&lines), sizeof lines);
    for (std::size_t i = 0; i < r.size(); ++i) {
        const auto len = static_cast<std::uint16_t>(r[i].size());
        out.append(reinterpret_cast<const char*>(&len), sizeof len);
        out.append(r[i]);
    }
}

std::size_t takeRecord(std::string_view in, std::size_t at, Record& r) {
    r.clear();
    std::uint64_t offset;
    std::uint32_t lines;
    std::memcpy(&offset, in.data() + at, sizeof offset);
    at += sizeof offset;
    r.offset = offset;
    const bool terminated = in[at++] != '\0';
    std::memcpy(&lines, in.data() + at, sizeof lines);
    at += sizeof lines;
    for (std::uint32_t i = 0; i < lines; ++i) {
        std::uint16_t len;
        std::memcpy(&len, in.data() + at, sizeof len);
        at += sizeof len;
        r.add(in.substr(at, len));
        at += len;
    }
    r.terminated = terminated;
    return at;
}

// The bytes of part k's records: from the end of the first marker line that begins in its bytes
// up to the next part's such place (or the base's end). A part in whose bytes no marker line
// begins has no records of its own: the part before takes them. Empty (from == to) then.
std::pair<std::uint64_t, std::uint64_t> partRange(const std::string& path, const SplitPlan& plan,
                                                  std::size_t k) {
    const std::uint64_t next = (k + 1) * plan.partSize;
    const std::uint64_t from =
        k == 0 ? 0 : RecordStartNear(path, k * plan.partSize, std::min(next, plan.size));
    if ((k != 0 && from == 0) || from >= plan.size) return {0, 0};
    const std::uint64_t to = next < plan.size ? RecordStartNear(path, next, plan.size) : 0;
    return {from, to != 0 ? to : plan.size};
}

// A thread's searcher of parts: one reader of the base for all the parts the thread takes, its
// buffers reused; the reader's file is closed as the thread ends, by a failure too.
class PartSearcher {
public:
    PartSearcher(const std::string& path, const SplitPlan& plan, const SearchQuery& query,
                 std::string_view needle)
        : m_path(path), m_plan(plan), m_query(query), m_in(path) {
        if (!needle.empty()) m_in.skipRecordsWithout(needle);
    }
    // The records of part k that pass the query, into `part` (a part handed on before: its
    // buffer is kept).
    void operator()(std::size_t k, Part& part, PartTurn&) {
        part.found.clear();
        part.ends = part.badLevel = false;
        part.levelText.clear();
        const auto [from, to] = partRange(m_path, m_plan, k);
        if (from >= to) return;
        m_in.readRange(from, to);
        part.badLevel =
            !searchRecords(m_in, m_query, part.levelText, [&](const Record& r) { putRecord(part.found, r); });
        part.ends = m_in.lines().failed() || m_in.lines().endMarkAt() >= 0;
    }

private:
    const std::string& m_path;
    const SplitPlan& m_plan;
    const SearchQuery& m_query;
    RecordReader m_in;
};

// Searches the base in parts on several threads, the found records handed on in base order;
// nothing when the base is not to be split.
std::optional<SearchResult> searchInParts(const std::string& path, const SearchQuery& query,
                                          std::string_view needle, const FoundRecord& onFound,
                                          const RecordFilter& accept) {
    const std::optional<SplitPlan> plan = planSplit(path);
    if (!plan) return std::nullopt;
    SearchResult result;
    std::optional<std::string> badLevel;
    Record record;
    // At most this many parts are taken ahead of the one being handed on: the memory stays that
    // of a few parts, whatever the base's size.
    runOrderedParts<Part>(
        {.parts = plan->parts, .threads = plan->threads, .inHand = plan->threads + std::size_t{1}},
        [&] { return PartSearcher(path, *plan, query, needle); },
        [&](std::size_t, Part& part) {
            const std::string_view found = part.found;
            for (std::size_t at = 0; at < found.size();) {
                at = takeRecord(found, at, record);
                if (accept && !accept(record)) continue;
                ++result.found;
                if (onFound) onFound(record);
            }
            if (part.badLevel) badLevel = part.levelText;
            return !part.badLevel && !part.ends;
        });
    if (badLevel) {
        result.outcome = Outcome::Refused(intErrorMessage(*badLevel));
        return result;
    }
    finish(result);
    return result;
}

} // namespace

SearchSplit searchSplit() {
    return {g_threshold.load(), g_part.load(), g_threads.load()};
}

void setSearchSplit(const SearchSplit& split) {
    g_threshold = split.threshold;
    g_part = split.part;
    g_threads = split.threads;
}

std::string_view skipNeedle(const SearchQuery& query) {
    std::string_view best;
    std::uint32_t bestScore = UINT32_MAX;
    auto considerRun = [&](std::string_view text) {
        if (text.empty()) return;
        const PairNeedle pair(text);
        if (pair.score < bestScore || (pair.score == bestScore && text.size() > best.size())) {
            best = text;
            bestScore = pair.score;
        }
    };
    // A record matches "Я" with either of its bytes: only the runs of a text without the letter
    // stand in its bytes as typed.
    auto consider = [&](std::string_view text) {
        std::size_t from = 0;
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || isYa(text[i])) {
                considerRun(text.substr(from, i - from));
                from = i + 1;
            }
    };
    // Every keyword stands in a passing record's first line. Its phrases are looked at only after
    // its level: with a level range a record without them may still stop the search.
    for (const auto& word : query.keywords)
        consider(word);
    if (!query.levelFilter())
        for (const auto& phrase : query.phrases)
            consider(phrase);
    return best;
}

SearchResult RunSearch(const Workspace& ws, const std::string& baseName, const SearchInput& input,
                       const FoundRecord& onFound, const RecordFilter& accept) {
    SearchResult result;
    QueryBuild built = buildQuery(input);
    if (!built.outcome.done()) {
        result.outcome = std::move(built.outcome);
        return result;
    }
    const SearchQuery& query = built.query;
    // A name that leaves the working folder reads as no base at all.
    const std::string path = isBaseName(cutLine(baseName)) ? ws.path(cutLine(baseName)) : std::string();
    // A record can pass only where the needle stands in its bytes: records without it are passed
    // in bulk, as grep passes text.
    const std::string_view needle = skipNeedle(query);
    if (!path.empty())
        if (auto split = searchInParts(path, query, needle, onFound, accept)) return *split;
    RecordReader in(path);
    in.skipRecordsWithout(needle);
    std::string levelText;
    const bool whole = searchRecords(in, query, levelText, [&](const Record& record) {
        if (accept && !accept(record)) return;
        ++result.found;
        if (onFound) onFound(record);
    });
    if (!whole) {
        result.outcome = Outcome::Refused(intErrorMessage(levelText));
        return result;
    }
    finish(result);
    return result;
}

} // namespace zd
