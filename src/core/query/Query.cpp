// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/query/Query.h"

#include "core/items/ItemVersions.h"
#include "core/model/Parameters.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace zd {

namespace {

using Field = Query::Field;
using Op = Query::Op;

// ---- Texts without regard to letter case ----

// Every byte folded: small letters, Latin and Cyrillic, to their capitals, so "я" (0xFF) becomes
// the game's "Я" (0xDF) as well.
constexpr std::array<unsigned char, 256> kFold = [] {
    // Each of the 256 byte values is folded once, at compile time. Folding at run time is then one
    // table lookup per byte.
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = foldCaseCp1251(static_cast<unsigned char>(b));
    return t;
}();

unsigned char fold(char c) {
    return kFold[static_cast<unsigned char>(c)];
}

// Folding maps each byte to one byte, so the result has the length of `s`. equalsFolded and
// containsFolded depend on this when they compare byte by byte.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(fold(c));
    return out;
}

// `s` folded, its words joined by single blanks: how names are compared.
std::string foldedWords(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    // Runs of blanks at the start and end vanish, and each inner run becomes one blank. So "
    // армор   класс " gives the folded "армор класс" and matches the table's name.
    while (i < s.size()) {
        while (i < s.size() && isBlankByte(s[i]))
            ++i;
        std::size_t j = i;
        while (j < s.size() && !isBlankByte(s[j]))
            ++j;
        if (j > i) {
            if (!out.empty()) out += ' ';
            out += folded(s.substr(i, j - i));
        }
        i = j;
    }
    return out;
}

// Whether `s` equals the folded text `f` once folded itself.
bool equalsFolded(std::string_view s, std::string_view f) {
    // The sizes must match first, because folding never changes the number of bytes.
    if (s.size() != f.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (fold(s[i]) != static_cast<unsigned char>(f[i])) return false;
    return true;
}

// Whether `s`, folded, holds the folded text `f`.
bool containsFolded(std::string_view s, std::string_view f) {
    if (f.size() > s.size()) return false;
    // A naive search that tries every start in `s` and folds its bytes on the way. An empty `f`
    // matches at the first start, but the parser never stores an empty text: empty quotes are
    // refused, and words are never empty.
    for (std::size_t i = 0; i + f.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < f.size() && fold(s[i + k]) == static_cast<unsigned char>(f[k]))
            ++k;
        if (k == f.size()) return true;
    }
    return false;
}

bool textMatches(std::string_view s, Op op, std::string_view f) {
    // "~" asks for containment; any other operator compares whole texts. eval turns "!=" into "="
    // and negates the result.
    return op == Op::Contains ? containsFolded(s, f) : equalsFolded(s, f);
}

bool numberMatches(double x, Op op, double v) {
    // Numbers are compared exactly as doubles. Eq, and any operator not listed, falls to equality.
    switch (op) {
    case Op::Ge:
        return x >= v;
    case Op::Le:
        return x <= v;
    case Op::Gt:
        return x > v;
    case Op::Lt:
        return x < v;
    default:
        return x == v;
    }
}

// ---- The names a comparison may use ----

struct FieldName {
    Cp1251Literal<32> name;
    Field field;
};
#define FIELD(name, field)                                                                                   \
    FieldName {                                                                                              \
        widenLiteral<32>(W(name)), Field::field                                                              \
    }
// Every field may be named in Russian or in English, and several names lead to one field.
// nameTable skips a later name whose folded form repeats an earlier one.
constexpr FieldName kFieldNames[] = {
    FIELD("уровень", Level),
    FIELD("level", Level),
    FIELD("вес", Weight),
    FIELD("weight", Weight),
    FIELD("цена", Price),
    FIELD("price", Price),
    FIELD("рента", Rent),
    FIELD("rent", Rent),
    FIELD("прочность", Durability),
    FIELD("durability", Durability),
    FIELD("тип", Kind),
    FIELD("kind", Kind),
    FIELD("слот", Wear),
    FIELD("wear", Wear),
    FIELD("свойство", Property),
    FIELD("property", Property),
    FIELD("properties", Property),
    FIELD("эффект", Effect),
    FIELD("effect", Effect),
    FIELD("effects", Effect),
    FIELD("сопротивление", Resist),
    FIELD("resist", Resist),
    FIELD("resists", Resist),
    FIELD("класс", WeaponClass),
    FIELD("weapon_class", WeaponClass),
    FIELD("урон", Damage),
    FIELD("damage", Damage),
    FIELD("артефакт", Artefact),
    FIELD("artefact", Artefact),
    FIELD("хранится", Storable),
    FIELD("storable", Storable),
    FIELD("версий", Versions),
    FIELD("versions", Versions),
};
#undef FIELD

// The parameters the game changes, by the name its "ИзменЯет" lines use and by an English name.
struct GameParameter {
    Cp1251Literal<32> line;
    Cp1251Literal<32> english;
};
#define PARAM(line, english)                                                                                 \
    GameParameter {                                                                                          \
        widenLiteral<32>(W(line)), widenLiteral<32>(W(english))                                              \
    }
// A row's index is what KnownName::parameter and NameTable::lineNames refer to. The first text is
// the name the game's "ИзменЯет" lines use; the second is an English alias.
constexpr GameParameter kGameParameters[] = {
    PARAM("здоровье", "hp"),
    PARAM("магию", "mana"),
    PARAM("движение", "move"),
    PARAM("кровь", "blood"),
    PARAM("силу", "strength"),
    PARAM("проворность", "dexterity"),
    PARAM("интеллект", "intelligence"),
    PARAM("мудрость", "wisdom"),
    PARAM("сложение", "constitution"),
    PARAM("привлекательность", "charisma"),
    PARAM("удачу", "luck"),
    PARAM("дамролл", "damroll"),
    PARAM("хитролл", "hitroll"),
    PARAM("армор класс", "armor class"),
    PARAM("save vs spell", "save vs spell"),
    PARAM("save vs poison", "save vs poison"),
    PARAM("save vs rod", "save vs rod"),
    PARAM("save vs breath", "save vs breath"),
    PARAM("save vs paralysis", "save vs paralysis"),
    PARAM("affected_by", "affected_by"),
};
#undef PARAM
constexpr std::size_t kGameParameterCount = sizeof kGameParameters / sizeof kGameParameters[0];

struct KnownName {
    // `folded` goes through foldedWords, so it can be compared directly with a typed name after
    // the same folding.
    std::string folded; // as names are compared
    std::string shown;  // as the list of close names shows it
    Field field;
    std::size_t parameter = 0; // for Field::Parameter: the row of kGameParameters
};

struct NameTable {
    // `names` and `shown` are filled together, one entry each per accepted name, in the same
    // order. `lineNames` holds one entry per row of kGameParameters, in row order.
    std::vector<KnownName> names;
    std::vector<std::string> shown;
    // Per game parameter, the names its lines may use, folded: the game's and the English one.
    std::vector<std::vector<std::string>> lineNames;
};

const NameTable& nameTable() {
    // Built once, on first use. Field names come first, then the game's parameters, then the
    // selector's rows. Because add skips a repeated folded name, the earlier entry wins: the
    // selector's "движение" folds to the same text as the game's and is dropped.
    static const NameTable table = [] {
        NameTable t;
        auto add = [&](std::string_view name, Field field, std::size_t parameter) {
            const std::string f = foldedWords(name);
            for (const auto& n : t.names)
                if (n.folded == f) return;
            t.names.push_back({f, std::string(name), field, parameter});
            t.shown.emplace_back(name);
        };
        for (const auto& f : kFieldNames)
            add(f.name.view(), f.field, 0);
        for (std::size_t p = 0; p < kGameParameterCount; ++p) {
            add(kGameParameters[p].line.view(), Field::Parameter, p);
            add(kGameParameters[p].english.view(), Field::Parameter, p);
            // The names a change line may carry for this parameter: the game's name folded, plus
            // the English one only when it folds differently. For "save vs spell" both texts are
            // the same, so one name is kept.
            std::vector<std::string> lines = {foldedWords(kGameParameters[p].line.view())};
            const std::string english = foldedWords(kGameParameters[p].english.view());
            if (english != lines[0]) lines.push_back(english);
            t.lineNames.push_back(std::move(lines));
        }
        // The selector's names: its key is what the search looks for in a parameter's line, so a
        // row names the game's parameter whose name holds its key ("аффект", key "affected", is
        // "affected_by").
        for (const auto& row : ParameterTable())
            for (std::size_t p = 0; p < kGameParameterCount; ++p)
                if (contains(kGameParameters[p].line.view(), row.key)) {
                    // Both the selector's shown name and its key become names of this parameter.
                    // The break means only the first parameter whose name holds the key gets the
                    // row. A row whose key is in no parameter's name adds nothing.
                    add(row.display, Field::Parameter, p);
                    add(row.key, Field::Parameter, p);
                    break;
                }
        return t;
    }();
    return table;
}

const KnownName* findName(std::string_view foldedName) {
    // A linear search of the table. The caller must pass a name already put through foldedWords,
    // or a typed name with extra blanks or small letters would not be found.
    for (const auto& n : nameTable().names)
        if (n.folded == foldedName) return &n;
    return nullptr;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    // Edit distance with a single row. Before the inner loop for `i`, row[j] is the distance
    // between the first i-1 bytes of `a` and the first j bytes of `b`. `diagonal` keeps the old
    // row[j-1] before it is overwritten. For example, "вес" and "вс" are 1 apart.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known names close to a typed one: a few letters apart, or begun by it.
std::vector<std::string> closeNames(std::string_view foldedName) {
    std::vector<std::pair<std::size_t, std::size_t>> scored; // distance, row
    const auto& names = nameTable().names;
    // No name is longer than a few words: a longer text is close to none.
    if (foldedName.size() > 64) return {};
    // The allowed distance grows with the typed length in bytes: 1 up to 3 bytes, 2 up to 6, and 3
    // beyond. A typed text of 3 or more bytes that begins a name scores at most 1, so "прочн"
    // offers "прочность" although their edit distance is 4.
    const std::size_t allowed = foldedName.size() <= 3 ? 1 : foldedName.size() <= 6 ? 2 : 3;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t d = editDistance(foldedName, names[i].folded);
        if (foldedName.size() >= 3 && names[i].folded.starts_with(foldedName))
            d = std::min<std::size_t>(d, 1);
        if (d <= allowed) scored.emplace_back(d, i);
    }
    // A stable sort keeps the table's order among names equally close. Only the six closest are
    // shown.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [d, i] : scored)
        if (out.size() < 6) out.push_back(names[i].shown);
    return out;
}

// ---- Reading ----

struct Token {
    // UnclosedQuote and LoneBang stand for text that can never be read. The parser reports them as
    // soon as they are where a token is needed.
    enum Type { End, LParen, RParen, Operator, Word, Quoted, And, Or, Not, UnclosedQuote, LoneBang };
    Type type = End;
    std::size_t pos = 0, len = 0; // the token's bytes in the query text
    Op op = Op::Eq;
    std::string_view text; // a word as typed; a quoted text without its quotes
};

bool isOperatorByte(char c) {
    return c == '<' || c == '>' || c == '=' || c == '!' || c == '~';
}

bool endsWord(char c) {
    return isBlankByte(c) || c == '(' || c == ')' || c == '"' || isOperatorByte(c);
}

// tokenAt keeps no state: it reads the one token that starts after the blanks at `pos`. The parser
// uses it both to advance and to look one token ahead without moving. The End token's `pos` is the
// text's length.
Token tokenAt(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isBlankByte(text[pos]))
        ++pos;
    Token t;
    t.pos = pos;
    if (pos == text.size()) return t;
    const char c = text[pos];
    const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
    t.len = 1;
    if (c == '(') {
        t.type = Token::LParen;
    } else if (c == ')') {
        t.type = Token::RParen;
    } else if (c == '"') {
        // A quoted text has no escapes: it runs to the next quote, and it may hold blanks,
        // parentheses and operator bytes.
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string_view::npos) {
            t.type = Token::UnclosedQuote;
        } else {
            t.type = Token::Quoted;
            t.len = close + 1 - pos;
            t.text = text.substr(pos + 1, close - pos - 1);
        }
    } else if (isOperatorByte(c)) {
        t.type = Token::Operator;
        // Only ">=", "<=" and "!=" take two bytes. Any other operator byte is a token of its own.
        if ((c == '>' || c == '<' || c == '!') && next == '=') t.len = 2;
        switch (c) {
        case '>':
            t.op = t.len == 2 ? Op::Ge : Op::Gt;
            break;
        case '<':
            t.op = t.len == 2 ? Op::Le : Op::Lt;
            break;
        case '=':
            t.op = Op::Eq;
            break;
        case '~':
            t.op = Op::Contains;
            break;
        default:
            if (t.len == 2)
                t.op = Op::Ne;
            else
                t.type = Token::LoneBang;
        }
    } else {
        std::size_t end = pos;
        // A word stops at a blank, a parenthesis, a quote or an operator byte. So "уровень>=10"
        // gives three tokens without any blanks.
        while (end < text.size() && !endsWord(text[end]))
            ++end;
        t.len = end - pos;
        t.text = text.substr(pos, t.len);
        t.type = Token::Word;
        static constexpr auto kAnd = W("И");
        static constexpr auto kOr = W("ИЛИ");
        static constexpr auto kNot = W("НЕ");
        // The keywords are recognised in any letter case, Russian or English. A quoted "и" stays a
        // Quoted token, so a name that holds such a word can still be searched for in quotes.
        const std::string f = folded(t.text);
        if (f == kAnd.view() || f == "AND")
            t.type = Token::And;
        else if (f == kOr.view() || f == "OR")
            t.type = Token::Or;
        else if (f == kNot.view() || f == "NOT")
            t.type = Token::Not;
    }
    return t;
}

// Parentheses and "не" nested deeper than this are refused: the reading and the test recurse.
constexpr int kMaxDepth = 100;

struct ReadError {
    // The parser throws a type of its own, and only parseQuery catches it. The first fault found
    // ends the whole reading.
    QueryError error;
};

std::string quotedText(std::string_view s) {
    return "'" + std::string(s) + "'";
}

std::optional<double> numberValue(std::string_view s) {
    // Takes an optional sign, at least one digit, and then an optional '.' or ',' that at least
    // one digit follows. The whole text must be used: "-5" gives -5 and "2,5" gives 2.5, while
    // ".5", "5." and "1e3" are refused. The comma becomes a dot before strtod.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i == digits) return std::nullopt;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        const std::size_t fraction = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == fraction) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::string t(s);
    std::replace(t.begin(), t.end(), ',', '.');
    const double v = std::strtod(t.c_str(), nullptr);
    // A run of digits too long for a double converts to infinity, and is refused like text that is
    // no number.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

constexpr auto kNoWord = W("НЕТ");

// Folded first, so "Да", "YES" and "true" all count as yes. The number texts "1" and "0" are
// accepted too.
std::optional<bool> yesNo(std::string_view s) {
    static constexpr auto kYes = W("ДА");
    const std::string f = folded(s);
    if (f == kYes.view() || f == "YES" || f == "TRUE" || f == "1") return true;
    if (f == kNoWord.view() || f == "NO" || f == "FALSE" || f == "0") return false;
    return std::nullopt;
}

// "нет" or "no" as a word, not the number 0: "рента=нет" asks for the items that cannot be kept,
// "рента=0" for those kept for nothing.
bool isNoWord(std::string_view s) {
    const std::string f = folded(s);
    return f == kNoWord.view() || f == "NO";
}

bool yesNoField(Field f) {
    return f == Field::Artefact || f == Field::Storable;
}

// "все(...)": the record and every version must satisfy what the parentheses hold.
bool isAllWord(std::string_view word) {
    static constexpr auto kAll = W("ВСЕ");
    static constexpr auto kAllDotted = W("ВСЁ");
    const std::string f = folded(word);
    return f == kAll.view() || f == kAllDotted.view() || f == "ALL";
}

bool numericField(Field f) {
    // The fields compared as numbers. Their values must read as numbers, and "~" is refused for
    // them.
    switch (f) {
    case Field::Level:
    case Field::Weight:
    case Field::Price:
    case Field::Rent:
    case Field::Durability:
    case Field::Damage:
    case Field::Versions:
        return true;
    default:
        return false;
    }
}

// The fields an item's versions may hold otherwise than its record: the numbers of the record
// (not the count of versions itself) and the changed parameters, which a comparison looks for in
// every identification.
bool versionsAware(Field f) {
    return f == Field::Parameter || (numericField(f) && f != Field::Versions);
}

} // namespace

class QueryParser {
public:
    // The first token is read at once, so the parser always has a current token.
    explicit QueryParser(std::string_view text) : m_text(text) { m_tok = tokenAt(m_text, 0); }

    Query read() {
        // A text of blanks only fails here, at its end.
        if (m_tok.type == Token::End) fail(m_tok.pos, W("пустой запрос").str());
        m_query.m_root = readOr(0);
        // Whatever is left after the whole expression cannot follow a term. For example, "вес>1 )"
        // is reported as an extra closing parenthesis.
        if (m_tok.type != Token::End) failAfterTerm(false);
        return std::move(m_query);
    }

private:
    using Node = Query::Node;
    using Kind = Query::Kind;

    [[noreturn]] void fail(std::size_t pos, std::string message) {
        throw ReadError{{pos, std::move(message)}};
    }

    void advance() {
        // The previous token is kept for the messages that quote what came before the fault.
        m_prev = m_tok;
        m_tok = tokenAt(m_text, m_tok.pos + m_tok.len);
    }

    std::string_view typed(const Token& t) const { return m_text.substr(t.pos, t.len); }

    // A token that can never stand where it is found says its own fault first.
    void failOnBadToken(const Token& t) {
        if (t.type == Token::UnclosedQuote) fail(t.pos, W("незакрытая кавычка").str());
        if (t.type == Token::LoneBang) fail(t.pos, W("ожидалось '!=' вместо '!'").str());
    }

    bool startsTerm(const Token& t) const {
        return t.type == Token::Word || t.type == Token::Quoted || t.type == Token::LParen ||
               t.type == Token::Not;
    }

    // After "и", "или", "не" or "(" a comparison must follow.
    void expectTerm() {
        if (startsTerm(m_tok)) return;
        failOnBadToken(m_tok);
        fail(m_tok.pos, W("ожидалось сравнение после ").str() + quotedText(typed(m_prev)));
    }

    // A term is complete and what follows cannot go on from it.
    [[noreturn]] void failAfterTerm(bool inParentheses) {
        failOnBadToken(m_tok);
        if (m_tok.type == Token::RParen && !inParentheses)
            fail(m_tok.pos, W("лишняя закрывающая скобка").str());
        std::string message = inParentheses ? W("ожидалось 'и', 'или' или ')' перед ").str()
                                            : W("ожидалось 'и' или 'или' перед ").str();
        message += quotedText(typed(m_tok));
        // A hint for values of several words. In "тип=легкая броня", "легкая" is read as the value
        // and "броня" then fails here, with advice to use quotes.
        if (m_tok.type == Token::Word && m_prev.type == Token::Word && m_prev.pos == m_valueWordPos)
            message += W("; значение из нескольких слов пишется в кавычках").str();
        fail(m_tok.pos, message);
    }

    std::uint32_t add(const Node& n) {
        // Nodes are addressed by their index in m_nodes. A child is always added before its
        // parent.
        m_query.m_nodes.push_back(n);
        return static_cast<std::uint32_t>(m_query.m_nodes.size() - 1);
    }

    std::uint32_t addText(std::string text) {
        m_query.m_texts.push_back(std::move(text));
        return static_cast<std::uint32_t>(m_query.m_texts.size() - 1);
    }

    std::uint32_t group(Kind kind, const std::vector<std::uint32_t>& children) {
        // A single child needs no node of its own and is returned as it is. Otherwise the
        // children's indices are copied into m_children as one block, which the node names by its
        // first index and count.
        if (children.size() == 1) return children[0];
        Node n;
        n.kind = kind;
        n.first = static_cast<std::uint32_t>(m_query.m_children.size());
        n.count = static_cast<std::uint32_t>(children.size());
        m_query.m_children.insert(m_query.m_children.end(), children.begin(), children.end());
        return add(n);
    }

    std::uint32_t readOr(int depth) {
        // "или" groups And terms, so "и" binds tighter: "a или b и c" is a or (b and c).
        std::vector<std::uint32_t> children{readAnd(depth)};
        while (m_tok.type == Token::Or) {
            advance();
            expectTerm();
            children.push_back(readAnd(depth));
        }
        return group(Kind::Or, children);
    }

    std::uint32_t readAnd(int depth) {
        std::vector<std::uint32_t> children{readUnary(depth)};
        while (m_tok.type == Token::And) {
            advance();
            expectTerm();
            children.push_back(readUnary(depth));
        }
        return group(Kind::And, children);
    }

    std::uint32_t readUnary(int depth) {
        // "все" right before an opening parenthesis; any other "все" is a word of the name.
        if (m_tok.type == Token::Word && isAllWord(m_tok.text) &&
            tokenAt(m_text, m_tok.pos + m_tok.len).type == Token::LParen) {
            // The depth grows with each nested "все(", "не" or "(". The limit keeps the recursion
            // of reading, and later of eval, bounded.
            if (depth >= kMaxDepth) fail(m_tok.pos, W("слишком глубокая вложенность").str());
            advance();
            const Token opening = m_tok;
            advance();
            expectTerm();
            Node n;
            n.kind = Kind::All;
            // For All, `first` is the index of the inner node, not of a text.
            n.first = readOr(depth + 1);
            // An unclosed parenthesis is reported at the opening one, which is where the fault
            // shows.
            if (m_tok.type == Token::End) fail(opening.pos, W("незакрытая скобка").str());
            if (m_tok.type != Token::RParen) failAfterTerm(true);
            advance();
            return add(n);
        }
        if (m_tok.type == Token::Not || m_tok.type == Token::LParen) {
            if (depth >= kMaxDepth) fail(m_tok.pos, W("слишком глубокая вложенность").str());
            const Token opening = m_tok;
            advance();
            expectTerm();
            if (opening.type == Token::Not) {
                Node n;
                n.kind = Kind::Not;
                // "не" takes one unary term only, so "не a и b" is (not a) and b, and "не не a"
                // nests.
                n.first = readUnary(depth + 1);
                return add(n);
            }
            const std::uint32_t inner = readOr(depth + 1);
            if (m_tok.type == Token::End) fail(opening.pos, W("незакрытая скобка").str());
            if (m_tok.type != Token::RParen) failAfterTerm(true);
            advance();
            // Parentheses add no node: the inner expression's node stands in their place.
            return inner;
        }
        return readTerm();
    }

    std::uint32_t readTerm() {
        failOnBadToken(m_tok);
        if (m_tok.type == Token::Quoted) {
            const Token quoted = m_tok;
            if (quoted.text.empty()) fail(quoted.pos, W("пустой текст в кавычках").str());
            advance();
            // A quoted text right before an operator is a field name, so names of several words
            // may be quoted. Otherwise it is a text the item's name must hold, with its blanks
            // kept.
            if (m_tok.type == Token::Operator) return readComparison(quoted.pos, {quoted});
            Node n;
            n.kind = Kind::Word;
            n.first = addText(folded(quoted.text));
            return add(n);
        }
        if (m_tok.type != Token::Word) {
            if (m_tok.type == Token::End) fail(m_tok.pos, W("пустой запрос").str());
            if (m_tok.type == Token::RParen) fail(m_tok.pos, W("лишняя закрывающая скобка").str());
            if (m_tok.type == Token::Operator)
                fail(m_tok.pos, W("ожидалось имя поля перед ").str() + quotedText(typed(m_tok)));
            fail(m_tok.pos, W("ожидалось сравнение вместо ").str() + quotedText(typed(m_tok)));
        }
        std::vector<Token> words;
        while (m_tok.type == Token::Word) {
            words.push_back(m_tok);
            advance();
        }
        // All the words before an operator form the field name; "армор класс<=-5" uses two.
        if (m_tok.type == Token::Operator) return readComparison(words.front().pos, words);
        // Words without an operator: each must stand in the item's name.
        std::vector<std::uint32_t> children;
        for (const auto& w : words) {
            Node n;
            n.kind = Kind::Word;
            n.first = addText(folded(w.text));
            children.push_back(add(n));
        }
        return group(Kind::And, children);
    }

    // The name is in `words` (or one quoted text); the operator is the current token.
    std::uint32_t readComparison(std::size_t namePos, const std::vector<Token>& words) {
        std::string typedName;
        for (const auto& w : words) {
            if (!typedName.empty()) typedName += ' ';
            typedName += std::string(w.text);
        }
        const std::string foldedName = foldedWords(typedName);
        const KnownName* name = findName(foldedName);
        if (!name) {
            // "кольцо armor class<=-5": the words before a name need an "и". No name has more
            // than a few words.
            constexpr std::size_t kMostWords = 4;
            // When the whole name is unknown, its endings of up to four words are tried, longest
            // first, leaving out the first word. In "кольцо армор класс<=-5", "армор класс" is
            // found, so the fault is a missing "и" before "армор".
            for (std::size_t k = words.size() > kMostWords ? words.size() - kMostWords : 1; k < words.size();
                 ++k) {
                std::string suffix;
                for (std::size_t i = k; i < words.size(); ++i) {
                    if (!suffix.empty()) suffix += ' ';
                    suffix += std::string(words[i].text);
                }
                if (findName(foldedWords(suffix)))
                    fail(words[k].pos, W("ожидалось 'и' или 'или' перед ").str() + quotedText(suffix));
            }
            std::string message = W("неизвестное поле ").str() + quotedText(typedName);
            const auto close = closeNames(foldedName);
            for (std::size_t i = 0; i < close.size(); ++i)
                message += (i == 0 ? W("; похожие: ").str() : std::string(", ")) + close[i];
            fail(namePos, message);
        }
        const Token opTok = m_tok;
        const std::string field = quotedText(typedName);
        Field f = name->field;
        const Op op = opTok.op;
        const bool ordering = op == Op::Ge || op == Op::Le || op == Op::Gt || op == Op::Lt;
        // Each kind of field refuses the operators it cannot use: numeric fields refuse "~", text
        // fields refuse orderings, and yes-or-no fields accept only = and !=. Parameter fields
        // accept all of them.
        if (numericField(f) && op == Op::Contains)
            fail(opTok.pos,
                 W("поле ").str() + field + W(" числовое: ожидалось >=, <=, >, <, = или !=").str());
        if ((f == Field::Kind || f == Field::WeaponClass || f == Field::Wear || f == Field::Property ||
             f == Field::Effect || f == Field::Resist) &&
            ordering)
            fail(opTok.pos, W("поле ").str() + field + W(" текстовое: ожидалось =, != или ~").str());
        if (yesNoField(f) && op != Op::Eq && op != Op::Ne)
            fail(opTok.pos, W("поле ").str() + field + W(" — да или нет: ожидалось = или !=").str());
        advance();
        failOnBadToken(m_tok);
        if (m_tok.type != Token::Word && m_tok.type != Token::Quoted)
            fail(m_tok.pos, W("ожидалось значение после ").str() + quotedText(typed(opTok)));
        const Token value = m_tok;
        if (value.type == Token::Quoted && value.text.empty())
            fail(value.pos, W("пустой текст в кавычках").str());
        // A rent of "нет" is the game's "Вы не сможете хранить эту вещь.": the item cannot be kept.
        if (f == Field::Rent && (op == Op::Eq || op == Op::Ne) && isNoWord(value.text)) f = Field::Storable;
        Node n;
        n.kind = Kind::Compare;
        n.field = f;
        n.op = op;
        // Every comparison keeps its folded value text, numeric ones too, so `first` always names
        // a text.
        n.first = addText(folded(value.text));
        const auto number = numberValue(value.text);
        // Yes or no becomes 1 or 0. Numeric fields, and parameters with an ordering, must have a
        // number. A parameter with = or != is compared by number when its value reads as one, and
        // otherwise by the text of its lines; with "~" it is always compared by text.
        if (yesNoField(f)) {
            const auto yes = yesNo(value.text);
            if (!yes) fail(value.pos, W("ожидалось да или нет, а не ").str() + quotedText(value.text));
            n.numeric = true;
            n.number = *yes ? 1 : 0;
        } else if (numericField(f) || (f == Field::Parameter && ordering)) {
            if (!number) fail(value.pos, W("ожидалось число, а не ").str() + quotedText(value.text));
            n.numeric = true;
            n.number = *number;
        } else if (f == Field::Parameter && number && op != Op::Contains) {
            n.numeric = true;
            n.number = *number;
        }
        if (f == Field::Parameter) {
            const auto& lines = nameTable().lineNames[name->parameter];
            // `names` is the index of the first of the parameter's one or two line names, which
            // are appended to m_texts right after.
            n.names = static_cast<std::uint32_t>(m_query.m_texts.size());
            n.nameCount = static_cast<std::uint32_t>(lines.size());
            for (const auto& l : lines)
                addText(l);
        }
        advance();
        // Remembered only for an unquoted value that is not a number, the one case where a
        // following word may be the value's rest.
        if (value.type == Token::Word && !n.numeric) m_valueWordPos = value.pos;
        return add(n);
    }

    std::string_view m_text;
    Token m_tok, m_prev;
    // Where the last comparison's value stands when it is a text in one word without quotes: a
    // word right after it may be the rest of a value of several words.
    std::size_t m_valueWordPos = std::string_view::npos;
    Query m_query;
};

const std::vector<std::string>& Query::knownNames() {
    return nameTable().shown;
}

bool Query::eval(std::uint32_t node, const Item& item, bool versions) const {
    // For All, the inner node is tested with `versions` off, against the record and then against
    // each version on its own. Inside "все(...)" every identification must therefore satisfy the
    // whole expression by itself.
    const Node& n = m_nodes[node];
    switch (n.kind) {
    case Kind::And:
        for (std::uint32_t i = 0; i < n.count; ++i)
            if (!eval(m_children[n.first + i], item, versions)) return false;
        return true;
    case Kind::Or:
        for (std::uint32_t i = 0; i < n.count; ++i)
            if (eval(m_children[n.first + i], item, versions)) return true;
        return false;
    case Kind::Not:
        // Not negates the inner node evaluated with the same `versions` flag.
        return !eval(n.first, item, versions);
    case Kind::All:
        if (!eval(n.first, item, false)) return false;
        if (versions && item.versions)
            for (const Item& version : item.versions->items)
                if (!eval(n.first, version, false)) return false;
        return true;
    case Kind::Word:
        // A word or quoted text need only appear in the item's name, in any letter case.
        return containsFolded(item.name, m_texts[n.first]);
    case Kind::Compare:
        // "!=" is the opposite of "=" on every field: an absent value differs from any, and no
        // identification of the item has the value.
        return n.op == Op::Ne ? !compareAny(n, Op::Eq, item, versions) : compareAny(n, n.op, item, versions);
    }
    return false;
}

bool Query::compareAny(const Node& n, Op op, const Item& item, bool versions) const {
    // The record is tried first. Versions are tried only when asked for, when the item has any,
    // and when the field is one that versions may hold differently; kind, wear and the other text
    // fields come from the record alone.
    if (compare(n, op, item)) return true;
    if (!versions || !item.versions || !versionsAware(n.field)) return false;
    for (const Item& version : item.versions->items)
        if (compare(n, op, version)) return true;
    return false;
}

bool Query::compare(const Node& n, Op op, const Item& item) const {
    // A value the item lacks makes every comparison false, so the negated "!=" holds for it.
    const std::string_view text = m_texts[n.first];
    auto number = [&](const auto& value) {
        return value.has_value() && numberMatches(static_cast<double>(*value), op, n.number);
    };
    auto anyOf = [&](const std::vector<std::string>& list) {
        for (const auto& element : list)
            if (textMatches(element, op, text)) return true;
        return false;
    };
    switch (n.field) {
    case Field::Level: {
        // A range of levels satisfies a comparison that any level of it satisfies.
        if (!item.levelMin || !item.levelMax) return false;
        // For levels 10 to 20: ">=15" holds through 20, "<=5" fails through 10, and "=12" holds
        // because 12 lies in the range.
        const double lo = static_cast<double>(*item.levelMin), hi = static_cast<double>(*item.levelMax);
        switch (op) {
        case Op::Ge:
        case Op::Gt:
            return numberMatches(hi, op, n.number);
        case Op::Le:
        case Op::Lt:
            return numberMatches(lo, op, n.number);
        default:
            return lo <= n.number && n.number <= hi;
        }
    }
    case Field::Weight:
        return number(item.weight);
    case Field::Price:
        return number(item.price);
    case Field::Rent:
        return number(item.rent);
    case Field::Durability:
        return number(item.durability);
    case Field::Damage:
        // Damage is compared by its average.
        return item.damage && numberMatches(item.damage->avg, op, n.number);
    case Field::Kind:
        return item.kind && textMatches(*item.kind, op, text);
    case Field::WeaponClass:
        return item.weaponClass && textMatches(*item.weaponClass, op, text);
    case Field::Wear:
        return item.wear && anyOf(*item.wear);
    case Field::Property:
        return item.properties && anyOf(*item.properties);
    case Field::Effect:
        return item.effects && anyOf(*item.effects);
    case Field::Resist:
        return anyOf(item.resists);
    case Field::Artefact:
        // The query's number is 1 for yes and 0 for no, compared with whether the item is an
        // artefact.
        return item.artefact == (n.number != 0);
    case Field::Storable:
        // An item whose record has no rent line is neither: the game did not say.
        return item.rentKnown && item.rent.has_value() == (n.number != 0);
    case Field::Parameter:
        return compareParameter(n, op, item);
    case Field::Versions:
        // The number compared is versionCount(item), never a single version's field.
        return numberMatches(static_cast<double>(versionCount(item)), op, n.number);
    }
    return false;
}

bool Query::compareParameter(const Node& n, Op op, const Item& item) const {
    // A change line belongs to the parameter when its name, folded, equals one of the parameter's
    // line names.
    auto named = [&](const ItemChange& c) {
        for (std::uint32_t i = 0; i < n.nameCount; ++i)
            if (equalsFolded(c.param, m_texts[n.names + i])) return true;
        return false;
    };
    if (!n.numeric) {
        for (const auto& c : item.changes)
            if (named(c) && textMatches(c.text, op, m_texts[n.first])) return true;
        return false;
    }
    // The parameter's lines summed; a parameter the item does not change is 0 for every
    // comparison: a player writes "проворность!=0" for the items that change dexterity, and
    // "=0" then selects those that do not.
    double sum = 0;
    // Every line of the parameter with a value is summed. Two lines of +2 and +1 strength give 3,
    // so "сила>=3" holds.
    for (const auto& c : item.changes)
        if (c.value && named(c)) sum += static_cast<double>(*c.value);
    return numberMatches(sum, op, n.number);
}

ParsedQuery parseQuery(std::string_view text) {
    ParsedQuery parsed;
    try {
        // A query comes back when the reading succeeds; otherwise the error is.
        parsed.query = QueryParser(text).read();
    } catch (const ReadError& e) {
        parsed.error = e.error;
    }
    return parsed;
}

std::string queryErrorText(const QueryError& error) {
    // The position is a byte offset from 0, so it is shown plus one: a fault at the first byte is
    // "знак 1".
    return W("Ошибка в запросе, знак ").str() + std::to_string(error.position + 1) + ": " + error.message;
}

} // namespace zd
