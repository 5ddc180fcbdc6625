// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/Export.h"

#include "core/export/ExportRow.h"
#include "core/export/HtmlPage.h"
#include "core/items/ItemTable.h"
#include "core/items/ItemVersions.h"
#include "core/scan/OrderedParts.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>

namespace zd {

bool exportFormatFromName(std::string_view name, ExportFormat& format) {
    if (name == "json")
        format = ExportFormat::Json;
    else if (name == "csv")
        format = ExportFormat::Csv;
    else if (name == "html")
        format = ExportFormat::Html;
    else
        return false;
    return true;
}

namespace {

// ---- JSON ----

// One JSON object written straight into `out`, key by key.
class JsonObject {
public:
    explicit JsonObject(std::string& out) : m_out(out) {}
    // Opens the key's value: what is appended next is the value.
    std::string& key(std::string_view key) {
        m_out += m_open ? ',' : '{';
        m_open = true;
        m_out += '"';
        m_out += key;
        m_out += "\":";
        return m_out;
    }
    // A key that is a text of a record (a changed parameter's name), escaped as a JSON string.
    std::string& keyText(std::string_view cp1251) {
        m_out += m_open ? ',' : '{';
        m_open = true;
        appendJsonString(m_out, cp1251);
        m_out += ':';
        return m_out;
    }
    void raw(std::string_view k, std::string_view value) { key(k) += value; }
    void text(std::string_view k, std::string_view value) { appendJsonString(key(k), value); }
    void number(std::string_view k, std::int64_t value) {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        key(k).append(buf, end);
    }
    void list(std::string_view k, const std::vector<std::string>& items) {
        key(k) += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) m_out += ',';
            appendJsonString(m_out, items[i]);
        }
        m_out += ']';
    }
    void close() { m_out += m_open ? "}" : "{}"; }

private:
    std::string& m_out;
    bool m_open = false;
};

// Appends the item as a JSON object to `out`. A field that differs between the record and its
// versions has "<key>_min" and "<key>_max" after it (after the changes for a changed parameter),
// and an item with versions ends with their number, "versions".
void itemJson(const Item& item, std::string& out) {
    JsonObject o(out);
    auto range = [&](std::string_view key) {
        if (const FieldRange* r = rangeOf(item, key, false)) {
            o.number(std::string(key) + "_min", r->min);
            o.number(std::string(key) + "_max", r->max);
        }
    };
    o.number("index", static_cast<std::int64_t>(item.index));
    o.text("name", item.name);
    if (item.kind) o.text("kind", *item.kind);
    if (item.wear) o.list("wear", *item.wear);
    if (item.properties) o.list("properties", *item.properties);
    if (item.weight) o.number("weight", *item.weight);
    range("weight");
    if (item.price) o.number("price", *item.price);
    range("price");
    if (item.levelMin) o.number("level_min", *item.levelMin);
    range("level_min");
    if (item.levelMax) o.number("level_max", *item.levelMax);
    range("level_max");
    if (item.rentKnown) {
        if (item.rent)
            o.number("rent", *item.rent);
        else
            o.raw("rent", "null");
    }
    range("rent");
    if (item.durability) o.number("durability", *item.durability);
    range("durability");
    if (!item.changes.empty()) {
        o.key("changes") += '[';
        for (std::size_t i = 0; i < item.changes.size(); ++i) {
            const ItemChange& c = item.changes[i];
            if (i) out += ',';
            JsonObject change(out);
            change.text("param", c.param);
            if (c.value)
                change.number("value", *c.value);
            else
                change.text("value", c.text);
            change.close();
        }
        out += ']';
    }
    if (item.versions)
        for (const FieldRange& r : item.versions->ranges) {
            if (!r.parameter) continue;
            o.keyText(r.key + "_min") += std::to_string(r.min);
            o.keyText(r.key + "_max") += std::to_string(r.max);
        }
    if (!item.skills.empty()) {
        o.key("skills") += '[';
        for (std::size_t i = 0; i < item.skills.size(); ++i) {
            if (i) out += ',';
            JsonObject skill(out);
            skill.text("skill", item.skills[i].skill);
            skill.number("percent", item.skills[i].percent);
            skill.close();
        }
        out += ']';
    }
    if (item.effects) o.list("effects", *item.effects);
    if (!item.resists.empty()) o.list("resists", item.resists);
    if (!item.vulnerabilities.empty()) o.list("vulnerabilities", item.vulnerabilities);
    if (item.weaponClass) o.text("weapon_class", *item.weaponClass);
    if (item.damage) {
        o.key("damage");
        JsonObject d(out);
        d.number("min", item.damage->min);
        d.number("max", item.damage->max);
        d.raw("avg", exportNumber(item.damage->avg));
        d.close();
    }
    if (item.charges) {
        o.key("charges");
        JsonObject c(out);
        c.number("left", item.charges->left);
        c.number("total", item.charges->total);
        c.number("level", item.charges->level);
        c.text("spell", item.charges->spell);
        c.close();
    }
    if (item.spells) {
        o.key("spells");
        JsonObject sp(out);
        sp.number("level", item.spells->level);
        sp.list("names", item.spells->names);
        sp.close();
    }
    if (item.artefact) o.raw("artefact", "true");
    if (item.thickness) o.text("thickness", *item.thickness);
    if (!item.comments.empty()) o.list("comments", item.comments);
    if (!item.other.empty()) o.list("other", item.other);
    if (const std::size_t count = versionCount(item)) o.number("versions", static_cast<std::int64_t>(count));
    o.close();
}

// ---- CSV ----

// Whether a spreadsheet program would take a text cell for a formula (or, for a TAB or CR, strip
// what hides one): it begins with "=", "+", "-", "@", a TAB or a CR. Such a text is written led by
// "'", which the programs show as text; a number's cell is a number and stays as it is.
bool readsAsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

// A text field (UTF-8), led by "'" when it would read as a formula, quoted when it holds a comma, a
// quote or a line break, its quotes doubled.
void appendCsvText(std::string& out, std::string_view utf8) {
    const bool formula = readsAsFormula(utf8);
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        if (formula) out += '\'';
        out += utf8;
        return;
    }
    out += formula ? "\"'" : "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The CSV's columns: the fixed ones, the number of versions when any row has versions, then the
// changed parameters; a field or parameter that differs between a row's record and its versions
// is followed by its range's "<key>_min" and "<key>_max". Without versions they are the columns
// of the fixed keys and the parameters alone.
struct CsvColumns {
    std::vector<std::string> params;
    std::array<bool, kExportColumns.size()> fixedRanges{};
    std::vector<std::string> rangedParams;
    bool versions = false;

    void noteParameter(const std::string& param) {
        if (std::find(params.begin(), params.end(), param) == params.end()) params.push_back(param);
    }
    // The columns a row of this item needs.
    void note(const Item& item) {
        for (const auto& c : item.changes)
            noteParameter(c.param);
        if (!item.versions) return;
        versions = true;
        for (const FieldRange& r : item.versions->ranges) {
            if (r.parameter) {
                noteParameter(r.key);
                if (std::find(rangedParams.begin(), rangedParams.end(), r.key) == rangedParams.end())
                    rangedParams.push_back(r.key);
                continue;
            }
            for (std::size_t i = 0; i < kExportColumns.size(); ++i)
                if (kExportColumns[i] == r.key) fixedRanges[i] = true;
        }
    }
    bool ranged(const std::string& param) const {
        return std::find(rangedParams.begin(), rangedParams.end(), param) != rangedParams.end();
    }
};

std::string csvHeader(const CsvColumns& columns) {
    std::string line = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < kExportColumns.size(); ++i) {
        line += (i ? "," : "") + std::string(kExportColumns[i]);
        if (columns.fixedRanges[i])
            line += "," + std::string(kExportColumns[i]) + "_min," + std::string(kExportColumns[i]) + "_max";
    }
    if (columns.versions) line += ",versions";
    for (const auto& p : columns.params) {
        line += ',';
        appendCsvText(line, cp1251ToUtf8(p));
        if (columns.ranged(p)) {
            line += ',';
            appendCsvText(line, cp1251ToUtf8(p + "_min"));
            line += ',';
            appendCsvText(line, cp1251ToUtf8(p + "_max"));
        }
    }
    return line + "\r\n";
}

// Appends the item's CSV row to `line`.
void csvRow(const Item& item, const CsvColumns& columns, std::string& line) {
    static thread_local ExportRow row;
    exportRow(item, columns.params, row);
    auto field = [&](const ExportField& f) {
        const std::string& text = f.text;
        // The characters that make a field quoted or led by "'" are the same bytes in both
        // encodings.
        if (f.number || (!readsAsFormula(text) && text.find_first_of(",\"\r\n") == std::string::npos))
            appendCp1251AsUtf8(line, text);
        else
            appendCsvText(line, cp1251ToUtf8(text));
    };
    // A range's two columns: empty for a row whose field does not differ.
    auto range = [&](std::string_view key, bool parameter) {
        if (const FieldRange* r = rangeOf(item, key, parameter))
            line += "," + std::to_string(r->min) + "," + std::to_string(r->max);
        else
            line += ",,";
    };
    for (std::size_t i = 0; i < kExportColumns.size(); ++i) {
        if (i) line += ',';
        field(row[i]);
        if (columns.fixedRanges[i]) range(kExportColumns[i], false);
    }
    if (columns.versions) line += "," + std::to_string(versionCount(item));
    for (std::size_t p = 0; p < columns.params.size(); ++p) {
        line += ',';
        field(row[kExportColumns.size() + p]);
        if (columns.ranged(columns.params[p])) range(columns.params[p], true);
    }
    line += "\r\n";
}

// Output gathered into pieces of about this size: one write per piece, not per row.
constexpr std::size_t kPiece = 1 << 16;

} // namespace

void ExportItems(const std::vector<Item>& items, ExportFormat format,
                 const std::function<void(std::string_view)>& out) {
    if (format == ExportFormat::Json) {
        std::string piece = "[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            piece += i ? ",\n" : "\n";
            itemJson(items[i], piece);
            if (piece.size() >= kPiece) {
                out(piece);
                piece.clear();
            }
        }
        piece += items.empty() ? "]\n" : "\n]\n";
        out(piece);
        return;
    }
    if (format == ExportFormat::Html) {
        writeHtmlPage(items, std::string(), out);
        return;
    }
    CsvColumns columns;
    for (const auto& item : items)
        columns.note(item);
    out(csvHeader(columns));
    std::string line;
    for (const auto& item : items) {
        csvRow(item, columns, line);
        if (line.size() >= kPiece) {
            out(line);
            line.clear();
        }
    }
    if (!line.empty()) out(line);
}

namespace {

// The places where the segments of a big base begin: 0, then the first record after every 8 MB.
// One place only (no segments) for a small base, and for a file that has no byte positions to go
// to (UTF-16).
std::vector<std::uint64_t> segmentStarts(const std::string& path) {
    constexpr std::uint64_t kSegment = std::uint64_t{8} << 20;
    std::vector<std::uint64_t> starts = {0};
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(fs().fileSize(path), 0));
    if (std::thread::hardware_concurrency() < 2) return starts;
    for (std::uint64_t at = kSegment; at + kSegment / 2 < size; at += kSegment) {
        const std::uint64_t start = RecordStartNear(path, at);
        if (start > starts.back()) starts.push_back(start);
    }
    if (starts.size() > 1) {
        RecordReader probe(path);
        probe.lines().seek(starts[1]);
        if (probe.lines().consumed() != starts[1]) starts.resize(1);
    }
    return starts;
}

// A segment's rows, made on a thread, with what the caller needs to hand them on.
struct Segment {
    std::string text;
    std::uint64_t rows = 0;
    bool reachedTo = false;
};

// The rows (`row` appends one) of the items `select` takes, written in base order through `out`.
// A big base is cut into segments that two threads parse and turn into rows, handed on in base
// order; a segment's rows wait for the record count of the segments before it, which gives their
// numbers. At most three segments are in hand at once. Each item has its versions from `store`
// before `select` sees it. Returns the number of rows, or nothing when the base is not cut (the
// caller then reads it in one go).
std::optional<std::uint64_t> rowsInSegments(const std::string& path, const TiedVersions& store,
                                            const std::function<bool(const Item&)>& select,
                                            const std::function<void(const Item&, std::string&)>& row,
                                            const std::function<void(std::string_view)>& out) {
    const std::vector<std::uint64_t> starts = segmentStarts(path);
    if (starts.size() < 2) return std::nullopt;
    // The records of the segments whose turn has passed: the number the next segment's first
    // record follows.
    std::uint64_t recordsBefore = 0;
    std::uint64_t rows = 0;
    runOrderedParts<Segment>(
        {.parts = starts.size(), .threads = 2, .inHand = 3},
        [&] {
            return [&](std::size_t k, Segment& segment, PartTurn& turn) {
                ItemsPart part;
                loadItemsPart(path, starts[k], k + 1 < starts.size() ? starts[k + 1] : 0, part);
                store.giveVersions(part.items);
                std::uint64_t before = 0;
                if (!turn.inOrder([&] {
                        before = recordsBefore;
                        recordsBefore += part.records;
                    }))
                    return;
                segment.text.clear();
                segment.rows = 0;
                segment.reachedTo = part.reachedTo;
                for (Item& item : part.items) {
                    if (select && !select(item)) continue;
                    item.index += before;
                    row(item, segment.text);
                    ++segment.rows;
                }
            };
        },
        [&](std::size_t k, Segment& segment) {
            rows += segment.rows;
            if (!segment.text.empty()) out(segment.text);
            // An end-of-file mark (or a failed read) ends the base there, as for a reading from
            // the start: the segments after it are not the base's.
            return k + 1 == starts.size() || segment.reachedTo;
        });
    return rows;
}

} // namespace

std::uint64_t ExportBase(const Workspace& ws, const std::string& baseName, ExportFormat format,
                         const std::function<void(std::string_view)>& out,
                         const std::function<bool(const Item&)>& select) {
    if (!isBaseName(baseName)) return 0;
    const std::string path = ws.path(baseName);
    // Each record of the base that the export takes, parsed, in base order.
    // The versions kept beside the base, given to each item before `select` sees it.
    const TiedVersions store = ReadTiedVersions(path);
    auto eachItem = [&](const auto& take) {
        RecordReader reader(path);
        Record record;
        std::uint64_t index = 0;
        while (reader.next(record)) {
            ++index;
            if (record.empty()) continue;
            Item item = parseItem(record, index);
            store.giveVersions(item);
            if (!select || select(item)) take(item);
        }
    };
    std::string piece;
    std::uint64_t written = 0;
    if (format == ExportFormat::Html) {
        // The rows as the base is read, then the lines of their records in a second reading: only
        // the record numbers and a hash of each name are held. The page begins with its first row.
        std::optional<HtmlPageWriter> page;
        std::vector<std::pair<std::uint64_t, std::size_t>> wanted;
        eachItem([&](const Item& item) {
            if (!page) page.emplace(out);
            page->row(item);
            wanted.emplace_back(item.index, std::hash<std::string>{}(item.name));
        });
        if (!page) return 0;
        page->records(path, std::move(wanted));
        page->finish();
        return page->rows();
    }
    if (format == ExportFormat::Json) {
        // Every object but the first follows a comma: the first one's comma is the array's opening.
        bool opened = false;
        const auto opening = [&](std::string_view rows) {
            if (!opened) {
                opened = true;
                out("[");
                rows.remove_prefix(1);
            }
            out(rows);
        };
        const auto object = [](const Item& item, std::string& text) {
            text += ",\n";
            itemJson(item, text);
        };
        if (auto rows = rowsInSegments(path, store, select, object, opening)) {
            if (*rows != 0) out("\n]\n");
            return *rows;
        }
        piece = "[";
        eachItem([&](const Item& item) {
            piece += written++ ? ",\n" : "\n";
            itemJson(item, piece);
            if (piece.size() >= kPiece) {
                out(piece);
                piece.clear();
            }
        });
        if (written == 0) return 0;
        piece += "\n]\n";
        out(piece);
        return written;
    }
    // The header names the parameters the items change, in the order they first appear, and the
    // ranges and the number of versions when the items have versions.
    CsvColumns columns;
    std::uint64_t taken = 0;
    if (select || !store.empty()) {
        eachItem([&](const Item& item) {
            ++taken;
            columns.note(item);
        });
    } else {
        // Every record is taken and none has versions: its change lines are all the header needs,
        // read without parsing the rest of the record.
        // Read line by line, as the records are: a marker ends a record, the line after it is the
        // next record's first line (its name), and a marker there closes an empty record.
        LineReader lines(path);
        std::string_view line;
        bool first = true;
        while (lines.next(line)) {
            if (isMarker(line)) {
                first = true;
                continue;
            }
            if (first) {
                first = false;
                ++taken;
                continue;
            }
            // Every change line begins with "И" (0xC8), whatever the case of its "я".
            if (line.empty() || static_cast<unsigned char>(line[0]) != 0xC8) continue;
            if (auto param = changedParameterOf(line)) columns.noteParameter(*param);
        }
    }
    if (taken == 0) return 0;
    out(csvHeader(columns));
    const auto csv = [&columns](const Item& item, std::string& text) { csvRow(item, columns, text); };
    if (auto rows = rowsInSegments(path, store, select, csv, out)) return *rows;
    eachItem([&](const Item& item) {
        csvRow(item, columns, piece);
        ++written;
        if (piece.size() >= kPiece) {
            out(piece);
            piece.clear();
        }
    });
    if (!piece.empty()) out(piece);
    return written;
}

void ExportItems(const Workspace& ws, const std::string& baseName, const std::vector<Item>& items,
                 ExportFormat format, const std::function<void(std::string_view)>& out) {
    if (format != ExportFormat::Html) {
        ExportItems(items, format, out);
        return;
    }
    writeHtmlPage(items, isBaseName(baseName) ? ws.path(baseName) : std::string(), out);
}

} // namespace zd
