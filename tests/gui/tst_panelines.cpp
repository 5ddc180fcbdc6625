// SPDX-License-Identifier: GPL-3.0-or-later
// The result pane's lines without the pane: text added as a text document takes it, records and
// their separators in their colours, the line limit, the found records read back from the base
// (and a record the base no longer holds as found), and what each addition tells the pane to lay
// out again.

#include "GuiTestSupport.h"

#include "core/model/LineColour.h"
#include "core/search/Search.h"
#include "core/storage/Base.h"
#include "gui/common/LineColours.h"
#include "gui/search/PaneLines.h"

#include <QTest>

#include <cstdint>
#include <vector>

using namespace zd::test;
using zd::gui::LineColours;
using zd::gui::PaneLines;

namespace {

const QString kSeparator = QStringLiteral("<--==-->");

QColor colourOf(zd::LineColour colour) {
    return LineColours::colour(colour);
}

// The lines with the colour of each line's first character.
QList<PaneLine> linesOf(const PaneLines& lines) {
    QList<PaneLine> out;
    for (std::int64_t i = 0; i < lines.count(); ++i) {
        const PaneLines::Line line = lines.line(i);
        out.append({line.text, line.formats.isEmpty()
                                   ? QColor()
                                   : line.formats.constFirst().format.foreground().color()});
    }
    return out;
}

QStringList textsOf(const PaneLines& lines) {
    QStringList out;
    for (std::int64_t i = 0; i < lines.count(); ++i)
        out << lines.line(i).text;
    return out;
}

// Three records of two lines each: a ring's name in red and its note in blue.
const std::vector<QStringList> kRecords = {
    {QStringLiteral("Предмет 'кольцо один'"), QStringLiteral("(заметка 1)")},
    {QStringLiteral("Предмет 'кольцо два'"), QStringLiteral("(заметка 2)")},
    {QStringLiteral("Предмет 'кольцо три'"), QStringLiteral("(заметка 3)")},
};

std::string baseOf(const std::vector<QStringList>& records) {
    std::string out;
    for (const QStringList& r : records) {
        for (const QString& line : r)
            out += toCp(line) + "\r\n";
        out += "<<--VORN-->>\r\n";
    }
    return out;
}

// The records of the base as a search hands them over, with their offsets.
std::vector<zd::Record> readRecords(const std::string& path) {
    std::vector<zd::Record> out;
    zd::RecordReader reader(path);
    zd::Record record;
    while (reader.next(record))
        out.push_back(record);
    return out;
}

QList<PaneLine> shownRecord(const QStringList& record) {
    return {{record[0], colourOf(zd::LineColour::Red)},
            {record[1], colourOf(zd::LineColour::Blue)},
            {kSeparator, colourOf(zd::LineColour::White)}};
}

} // namespace

class PaneLinesTest : public QObject {
    Q_OBJECT
private slots:
    void noLinesAreOneEmptyLine();
    void textBreaksAsADocumentBreaksIt_data();
    void textBreaksAsADocumentBreaksIt();
    void recordsAndTheLineLimit_data();
    void recordsAndTheLineLimit();
    void foundRecordsAreReadBackFromTheBase();
    void aRecordChangedInTheBaseSaysSo();
    void textAfterTheFoundRecordsJoinsTheirSeparator();
    void eachAdditionSaysWhichLinesChanged();
    void newColoursReachTheLinesKeptAsText();
};

void PaneLinesTest::noLinesAreOneEmptyLine() {
    PaneLines lines;
    QCOMPARE(lines.count(), std::int64_t{1});
    QVERIFY(lines.isEmpty());
    QCOMPARE(lines.line(0).text, QString());
    QVERIFY(lines.line(0).formats.isEmpty());
    QCOMPARE(lines.limitCount(), std::int64_t{0});
    // A line added takes the empty line's place.
    lines.appendLine(QStringLiteral("первая"), Qt::green);
    QCOMPARE(textsOf(lines), QStringList({QStringLiteral("первая")}));
    QVERIFY(!lines.isEmpty());
    lines.clearAll();
    QCOMPARE(textsOf(lines), QStringList({QString()}));
    QVERIFY(lines.isEmpty());
}

void PaneLinesTest::textBreaksAsADocumentBreaksIt_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("an intro of LF lines") << QStringList({QStringLiteral("Привет\nмир")})
                                          << QStringList({QStringLiteral("Привет"), QStringLiteral("мир")});
    QTest::newRow("CR LF breaks once")
        << QStringList({QStringLiteral("a\r\nb")}) << QStringList({QStringLiteral("a"), QStringLiteral("b")});
    QTest::newRow("a lone CR breaks")
        << QStringList({QStringLiteral("a\rb")}) << QStringList({QStringLiteral("a"), QStringLiteral("b")});
    QTest::newRow("an RTF intro's paragraph separator")
        << QStringList({QStringLiteral("a") + QChar::ParagraphSeparator + QStringLiteral("b")})
        << QStringList({QStringLiteral("a"), QStringLiteral("b")});
    QTest::newRow("a break at the end opens an empty line")
        << QStringList({QStringLiteral("a\n")}) << QStringList({QStringLiteral("a"), QString()});
    QTest::newRow("two breaks leave an empty line between")
        << QStringList({QStringLiteral("a\n\nb")})
        << QStringList({QStringLiteral("a"), QString(), QStringLiteral("b")});
    QTest::newRow("pieces of one line in several formats")
        << QStringList({QStringLiteral("жирный "), QStringLiteral("курсив\nдальше")})
        << QStringList({QStringLiteral("жирный курсив"), QStringLiteral("дальше")});
    QTest::newRow("nothing") << QStringList({QString()}) << QStringList({QString()});
}

void PaneLinesTest::textBreaksAsADocumentBreaksIt() {
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, lines);
    PaneLines pane;
    QList<QTextCharFormat> formats;
    for (int i = 0; i < pieces.size(); ++i) {
        QTextCharFormat format;
        format.setForeground(i % 2 == 0 ? Qt::red : Qt::yellow);
        format.setFontItalic(i % 2 == 1);
        formats.append(format);
        pane.appendText(pieces[i], format);
    }
    QCOMPARE(textsOf(pane), lines);
    QCOMPARE(pane.isEmpty(), lines == QStringList({QString()}));
    // The intro's lines count for the limit as a document's lines: none when it is empty.
    QCOMPARE(pane.limitCount(), pane.isEmpty() ? 0 : pane.count());
    // Each run of a line keeps the format it was added in, at its place.
    if (pieces.size() == 2) {
        const QList<QTextLayout::FormatRange> first = pane.line(0).formats;
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].start, 0);
        QCOMPARE(first[0].length, int(pieces[0].size()));
        QCOMPARE(first[0].format, formats[0]);
        QCOMPARE(first[1].start, int(pieces[0].size()));
        QCOMPARE(first[1].format, formats[1]);
        QCOMPARE(pane.line(1).formats.size(), 1);
        QCOMPARE(pane.line(1).formats[0].format, formats[1]);
    }
}

void PaneLinesTest::recordsAndTheLineLimit_data() {
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("shown"); // the records held at the end, by number
    QTest::addColumn<QList<bool>>("cleared");
    // Each record is three lines with its separator; the limit is tested after the whole record.
    for (bool found : {false, true}) {
        const QByteArray how = found ? "found, " : "shown, ";
        QTest::newRow(how + "no limit")
            << found << 0 << QList<int>{0, 1, 2} << QList<bool>{false, false, false};
        QTest::newRow(how + "a limit that the records reach exactly")
            << found << 9 << QList<int>{0, 1, 2} << QList<bool>{false, false, false};
        QTest::newRow(how + "a limit that the third record passes")
            << found << 8 << QList<int>{} << QList<bool>{false, false, true};
        QTest::newRow(how + "a limit that the second record passes")
            << found << 5 << QList<int>{2} << QList<bool>{false, true, false};
        QTest::newRow(how + "a limit below one record")
            << found << 2 << QList<int>{} << QList<bool>{true, true, true};
        QTest::newRow(how + "a negative limit clears after every record")
            << found << -1 << QList<int>{} << QList<bool>{true, true, true};
    }
}

void PaneLinesTest::recordsAndTheLineLimit() {
    QFETCH(bool, found);
    QFETCH(int, limit);
    QFETCH(QList<int>, shown);
    QFETCH(QList<bool>, cleared);
    Folder folder;
    folder.write(QStringLiteral("master.db"), baseOf(kRecords));
    const std::vector<zd::Record> records = readRecords(toCp(folder.filePath(QStringLiteral("master.db"))));
    QCOMPARE(records.size(), kRecords.size());

    PaneLines lines;
    lines.setLimit(limit);
    if (found) lines.startFound(folder.workspace(), "master.db");
    QList<bool> wasCleared;
    for (const zd::Record& record : records)
        wasCleared.append((found ? lines.addFound(record) : lines.addRecord(record)).cleared);
    QCOMPARE(wasCleared, cleared);

    QList<PaneLine> expected;
    for (int r : shown)
        expected += shownRecord(kRecords[static_cast<std::size_t>(r)]);
    if (expected.isEmpty()) expected.append({QString(), QColor()});
    const QList<PaneLine> held = linesOf(lines);
    QCOMPARE(held.size(), expected.size());
    for (int i = 0; i < held.size(); ++i) {
        QCOMPARE(held[i].text, expected[i].text);
        QCOMPARE(held[i].colour, expected[i].colour);
    }
    QCOMPARE(lines.limitCount(), static_cast<std::int64_t>(shown.size()) * 3);
}

void PaneLinesTest::foundRecordsAreReadBackFromTheBase() {
    Folder folder;
    folder.write(QStringLiteral("master.db"), baseOf(kRecords));
    const std::vector<zd::Record> records = readRecords(toCp(folder.filePath(QStringLiteral("master.db"))));
    PaneLines lines;
    lines.startFound(folder.workspace(), "master.db");
    // The second and third record only, as a search for them finds them.
    lines.addFound(records[1]);
    lines.addFound(records[2]);
    QList<PaneLine> expected = shownRecord(kRecords[1]) + shownRecord(kRecords[2]);
    const QList<PaneLine> held = linesOf(lines);
    QCOMPARE(held.size(), expected.size());
    for (int i = 0; i < held.size(); ++i) {
        QCOMPARE(held[i].text, expected[i].text);
        QCOMPARE(held[i].colour, expected[i].colour);
    }
    // Read back in any order, the lines are the same.
    for (std::int64_t i = lines.count() - 1; i >= 0; --i)
        QCOMPARE(lines.line(i).text, expected[static_cast<int>(i)].text);
}

void PaneLinesTest::aRecordChangedInTheBaseSaysSo() {
    Folder folder;
    folder.write(QStringLiteral("master.db"), baseOf(kRecords));
    const std::vector<zd::Record> records = readRecords(toCp(folder.filePath(QStringLiteral("master.db"))));
    PaneLines lines;
    lines.startFound(folder.workspace(), "master.db");
    lines.addFound(records[0]);
    // Another program writes into the base where the record stood, before its lines are read.
    std::vector<QStringList> changed = kRecords;
    changed[0][1] = QStringLiteral("(заметка X)");
    folder.write(QStringLiteral("master.db"), baseOf(changed));
    const QList<PaneLine> held = linesOf(lines);
    QCOMPARE(held.size(), 3);
    QCOMPARE(held[0].text, QStringLiteral("(эта запись изменилась в базе после поиска: повторите поиск)"));
    QCOMPARE(held[0].colour, colourOf(zd::LineColour::Red));
    QCOMPARE(held[1].text, QString());
    QCOMPARE(held[2].text, kSeparator);
    QCOMPARE(held[2].colour, colourOf(zd::LineColour::White));
}

void PaneLinesTest::textAfterTheFoundRecordsJoinsTheirSeparator() {
    Folder folder;
    folder.write(QStringLiteral("master.db"), baseOf(kRecords));
    const std::vector<zd::Record> records = readRecords(toCp(folder.filePath(QStringLiteral("master.db"))));
    PaneLines lines;
    lines.startFound(folder.workspace(), "master.db");
    lines.addFound(records[0]);
    lines.addFound(records[1]);
    QTextCharFormat yellow;
    yellow.setForeground(Qt::yellow);
    // As a text document takes text at its end: the separator's line takes it.
    lines.appendText(QStringLiteral("!\nконец"), yellow);
    QCOMPARE(textsOf(lines),
             QStringList({kRecords[0][0], kRecords[0][1], kSeparator, kRecords[1][0], kRecords[1][1],
                          kSeparator + QStringLiteral("!"), QStringLiteral("конец")}));
    const QList<QTextLayout::FormatRange> joined = lines.line(5).formats;
    QCOMPARE(joined.size(), 2);
    QCOMPARE(joined[0].format.foreground().color(), colourOf(zd::LineColour::White));
    QCOMPARE(joined[1].start, int(kSeparator.size()));
    QCOMPARE(joined[1].format, yellow);
    // The records before it still read back from the base.
    QCOMPARE(lines.line(3).text, kRecords[1][0]);
    QCOMPARE(lines.line(3).formats.constFirst().format.foreground().color(), colourOf(zd::LineColour::Red));
}

void PaneLinesTest::eachAdditionSaysWhichLinesChanged() {
    Folder folder;
    folder.write(QStringLiteral("master.db"), baseOf(kRecords));
    const std::vector<zd::Record> records = readRecords(toCp(folder.filePath(QStringLiteral("master.db"))));
    PaneLines lines;
    QTextCharFormat plain;
    // The lines there were that changed, [from, to), or that the limit cleared them all.
    const auto changed = [](const PaneLines::Change& change) {
        return change.cleared ? QStringLiteral("cleared")
                              : QStringLiteral("%1..%2").arg(change.changedFrom).arg(change.changedTo);
    };
    // The empty line takes the text.
    QCOMPARE(changed(lines.appendText(QStringLiteral("intro"), plain)), QStringLiteral("0..1"));
    // A line of its own after it: none of the lines there were.
    QCOMPARE(changed(lines.appendLine(QStringLiteral("notice"), Qt::red)), QStringLiteral("1..1"));
    // Text added to the last line changes it, and the lines it breaks into are new.
    QCOMPARE(changed(lines.appendText(QStringLiteral(" more\nand a line"), plain)), QStringLiteral("1..2"));
    QCOMPARE(lines.count(), std::int64_t{3});
    // A record after the lines: new lines only.
    QCOMPARE(changed(lines.addRecord(records[0])), QStringLiteral("3..3"));
    QCOMPARE(lines.count(), std::int64_t{6});
    // Text after the record joins its separator.
    QCOMPARE(changed(lines.appendText(QStringLiteral("!"), plain)), QStringLiteral("5..6"));
    // Found records after a clear: the first takes the empty line's place.
    lines.clearAll();
    lines.startFound(folder.workspace(), "master.db");
    QCOMPARE(changed(lines.addFound(records[0])), QStringLiteral("0..1"));
    QCOMPARE(changed(lines.addFound(records[1])), QStringLiteral("3..3"));
    // The limit clears the lines: every line is new.
    lines.setLimit(7);
    QCOMPARE(changed(lines.addFound(records[2])), QStringLiteral("cleared"));
    QCOMPARE(lines.count(), std::int64_t{1});
}

void PaneLinesTest::newColoursReachTheLinesKeptAsText() {
    Folder folder;
    folder.write(QStringLiteral("master.db"), baseOf(kRecords));
    const std::vector<zd::Record> records = readRecords(toCp(folder.filePath(QStringLiteral("master.db"))));
    LineColours::setContrastColours(false);
    const QColor blue = colourOf(zd::LineColour::Blue);
    PaneLines lines;
    // A record shown as text, and one found in the base, each with a blue note.
    lines.addRecord(records[0]);
    lines.startFound(folder.workspace(), "master.db");
    lines.addFound(records[1]);
    QCOMPARE(linesOf(lines)[1].colour, blue);
    QCOMPARE(linesOf(lines)[4].colour, blue);

    LineColours::setContrastColours(true);
    const QColor contrast = colourOf(zd::LineColour::Blue);
    QVERIFY(contrast != blue);
    lines.takeNewColours();
    QCOMPARE(linesOf(lines)[1].colour, contrast);
    QCOMPARE(linesOf(lines)[4].colour, contrast);
    // Colours of no line colour stay as they are.
    QCOMPARE(linesOf(lines)[0].colour, colourOf(zd::LineColour::Red));
    LineColours::setContrastColours(false);
}

QTEST_MAIN(PaneLinesTest)
#include "tst_panelines.moc"
