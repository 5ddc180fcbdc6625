// SPDX-License-Identifier: GPL-3.0-or-later
// The result pane as a view over what the search found: it holds, after every search, the lines a
// text pane that took every found line held (the reference below follows that pane's rules: each
// record's lines and the separator, the line limit tested after each record, clearing all), in
// their colours; the player selects and copies with the mouse and the keys and scrolls to the end.

#include "GuiTestSupport.h"

#include "gui/common/LineColours.h"
#include "gui/common/Translation.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace zd::test;
using zd::gui::LineColours;
using zd::gui::MainWindow;
using zd::gui::ResultPane;
using zd::gui::WindowSet;

namespace {

const QColor kRed(255, 0, 0), kYellow(255, 255, 0), kLime(0, 255, 0), kGreen(0, 128, 0),
    kFuchsia(255, 0, 255), kBlue(0, 0, 255), kWhite(255, 255, 255);

// A record of the fixture base: its lines with the colour each is shown in.
using GoldenRecord = QList<PaneLine>;

// Forty records of three to seven lines, every line colour among them, every fifth a ring.
QList<GoldenRecord> fixture() {
    QList<GoldenRecord> out;
    for (int i = 0; i < 40; ++i) {
        GoldenRecord r;
        const bool ring = i % 5 == 0;
        r.append(
            {(ring ? QStringLiteral("Предмет 'кольцо номер %1'") : QStringLiteral("Предмет 'меч номер %1'"))
                 .arg(i),
             kRed});
        r.append({QStringLiteral(" это оружие."), kWhite});
        if (i % 2 == 0) r.append({QStringLiteral("ИзменЯет армор класс на -%1.").arg(i % 9 + 1), kLime});
        if (i % 3 == 0) r.append({QStringLiteral("ИзменЯет силу на -1."), kGreen});
        if (i % 4 == 0) r.append({QStringLiteral("ИзменЯет affected_by на -1."), kYellow});
        if (i % 7 == 0) r.append({QStringLiteral("Это артефакт!"), kFuchsia});
        r.append({QStringLiteral("(заметка %1)").arg(i), kBlue});
        out.append(r);
    }
    return out;
}

std::string baseOf(const QList<GoldenRecord>& records) {
    std::string out;
    for (const GoldenRecord& r : records) {
        for (const PaneLine& line : r)
            out += toCp(line.text) + "\r\n";
        out += "<<--VORN-->>\r\n";
    }
    return out;
}

// The pane as the text pane's rules leave it after showing these records with this limit.
struct Reference {
    QList<PaneLine> lines;
    qint64 count = 0;
};
Reference reference(const QList<GoldenRecord>& found, int limit) {
    Reference ref;
    for (const GoldenRecord& r : found) {
        ref.lines += r;
        ref.lines.append({QStringLiteral("<--==-->"), kWhite});
        ref.count += r.size() + 1;
        if (limit != 0 && ref.count > limit) {
            ref.lines.clear();
            ref.count = 0;
        }
    }
    return ref;
}

struct PaneWindow {
    Folder folder;
    std::unique_ptr<WindowSet> windows;
    MainWindow* main = nullptr;
    ResultPane* pane = nullptr;

    explicit PaneWindow(const std::string& base, int limit = 0) {
        folder.write(QStringLiteral("intro"), "intro");
        folder.write(QStringLiteral("base.opt"), lines({"defbase = items.db", "items.db = 00000",
                                                        "clearlines = " + std::to_string(limit)}));
        folder.write(QStringLiteral("items.db"), base);
        windows = std::make_unique<WindowSet>(folder.workspace());
        main = &windows->main();
        pane = main->output();
    }
    void search(const QString& keywords = QString()) const {
        child<QLineEdit>(main, QStringLiteral("search"))->setText(keywords);
        QTest::mouseClick(child<QPushButton>(main, QStringLiteral("StartSearch")), Qt::LeftButton);
    }
    void show() const {
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        pane->setFocus();
    }
    // The middle of the character boundary before `column` of a line that the pane shows whole
    // on one row, with the pane scrolled to its top.
    QPoint pointAt(qint64 line, int column) const {
        const QFontMetricsF metrics(pane->font());
        const QString text = pane->lineText(line);
        const qreal x = 4 + metrics.horizontalAdvance(text.left(column));
        const qreal y = 4 + (static_cast<qreal>(line) + 0.5) * metrics.lineSpacing();
        return QPointF(x, y).toPoint();
    }
};

void compareLines(const QList<PaneLine>& shown, const QList<PaneLine>& expected) {
    QCOMPARE(shown.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(shown[i].text, expected[i].text);
        QCOMPARE(shown[i].colour, expected[i].colour);
    }
}

// What the pane told screen readers.
struct Told {
    QAccessible::Event type;
    int cursor = -1;
    QString text;
};
std::vector<Told> g_told;
QObject* g_toldOf = nullptr;

void tell(QAccessibleEvent* event) {
    if (event->object() != g_toldOf) return;
    Told told{event->type(), -1, QString()};
    if (event->type() == QAccessible::TextUpdated)
        told.text = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    if (event->type() == QAccessible::TextUpdated || event->type() == QAccessible::TextCaretMoved ||
        event->type() == QAccessible::TextSelectionChanged)
        told.cursor = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    g_told.push_back(told);
}

// Screen reader support switched on, and what the pane tells it kept, for one test.
struct Listening {
    QAccessible::UpdateHandler before;
    explicit Listening(QObject* pane = nullptr) {
        g_told.clear();
        g_toldOf = pane;
        before = QAccessible::installUpdateHandler(tell);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    }
    ~Listening() {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(before);
        g_toldOf = nullptr;
    }
    static const Told* last(QAccessible::Event type) {
        for (auto it = g_told.rbegin(); it != g_told.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
};

QString joined(const QList<PaneLine>& lines) {
    QStringList texts;
    for (const PaneLine& line : lines)
        texts << line.text;
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class ResultPaneTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void holdsTheLinesOfTheTextPane_data();
    void holdsTheLinesOfTheTextPane();
    void linesAddedAfterTheRecords();
    void selectAllAndCopy();
    void mouseDragSelectsAcrossLines();
    void doubleClickSelectsAWord();
    void shiftAndArrowsSelect();
    void contextMenuCopiesAndSelectsAll();
    void scrollingToTheEndShowsTheLastLine();
    void aBigSearchKeepsEveryLine();
    void aPaneLowerThanARowScrollsToItsEnd();
    void aScreenReaderReadsTheLinesOnScreen();
    void aScreenReaderFollowsTheCaretAndSelection();
};

void ResultPaneTest::initTestCase() {
    QVERIFY(zd::gui::loadToolkitTranslation(*QCoreApplication::instance()));
    // The program's first pane, made while a screen reader listens (it was started first), is
    // read as a text: the toolkit keeps the first interface it makes for a widget, and the pane
    // tells of its name and hint while it is being made. Here, before any other test makes one.
    Listening listening;
    PaneWindow w(baseOf(fixture().mid(0, 1)));
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(w.pane);
    QVERIFY(pane != nullptr);
    QCOMPARE(pane->role(), QAccessible::EditableText);
    QVERIFY(pane->textInterface() != nullptr);
}

void ResultPaneTest::holdsTheLinesOfTheTextPane_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("limit");
    for (const QString& keywords : {QString(), QStringLiteral("кольцо")}) {
        const QByteArray what = keywords.isEmpty() ? "every record" : "the rings";
        for (int limit : {0, 1, 7, 12, 13, 50, 120, 100000, -1, -7}) {
            const QByteArray name = what + ", clearlines = " + QByteArray::number(limit);
            QTest::newRow(name.constData()) << keywords << limit;
        }
    }
}

void ResultPaneTest::holdsTheLinesOfTheTextPane() {
    QFETCH(QString, keywords);
    QFETCH(int, limit);
    const QList<GoldenRecord> records = fixture();
    QList<GoldenRecord> found;
    for (const GoldenRecord& r : records)
        if (keywords.isEmpty() || r.constFirst().text.contains(keywords)) found.append(r);
    QVERIFY(found.size() >= 8);
    PaneWindow w(baseOf(records), limit);
    QCOMPARE(paneTexts(w.pane), QStringList({QStringLiteral("intro")}));

    const Reference expected = reference(found, limit);
    // Twice: the second search clears the first one's lines, and shown and hidden.
    for (int run = 0; run < 2; ++run) {
        w.search(keywords);
        compareLines(paneLines(w.pane), expected.lines);
        QCOMPARE(w.pane->lineCount(), expected.count);
        if (run == 0) w.show();
    }
}

void ResultPaneTest::linesAddedAfterTheRecords() {
    const QList<GoldenRecord> records = fixture().mid(0, 3);
    PaneWindow w(baseOf(records));
    w.search();
    QList<PaneLine> expected = reference(records, 0).lines;
    // An added item's line, as log following appends it, then text inserted at the end (which a
    // text pane adds to its last line).
    w.pane->appendLine(QStringLiteral("Предмет 'щит'"), LineColours::defaultTextColour());
    expected.append({QStringLiteral("Предмет 'щит'"), LineColours::defaultTextColour()});
    compareLines(paneLines(w.pane), expected);
    w.search();
    QTextCharFormat yellow;
    yellow.setForeground(kYellow);
    w.pane->appendText(QStringLiteral(" и ещё\nстрока"), yellow);
    expected = reference(records, 0).lines;
    expected.last().text += QStringLiteral(" и ещё");
    expected.append({QStringLiteral("строка"), kYellow});
    compareLines(paneLines(w.pane), expected);
    QCOMPARE(w.pane->lineCount(), expected.size());
}

void ResultPaneTest::selectAllAndCopy() {
    const QList<GoldenRecord> records = fixture();
    PaneWindow w(baseOf(records));
    w.search();
    w.show();
    QApplication::clipboard()->clear();
    QTest::keyClick(w.pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.pane, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), joined(reference(records, 0).lines));
}

void ResultPaneTest::mouseDragSelectsAcrossLines() {
    PaneWindow w(baseOf(fixture()));
    w.search();
    w.show();
    QWidget* view = w.pane->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, w.pointAt(1, 3));
    QTest::mouseMove(view, w.pointAt(2, 5));
    QTest::mouseMove(view, w.pointAt(3, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, w.pointAt(3, 5));
    QTest::keyClick(w.pane, Qt::Key_C, Qt::ControlModifier);
    const QString expected = w.pane->lineText(1).mid(3) + QLatin1Char('\n') + w.pane->lineText(2) +
                             QLatin1Char('\n') + w.pane->lineText(3).left(5);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QCOMPARE(w.pane->selectedText(), expected);
}

void ResultPaneTest::doubleClickSelectsAWord() {
    PaneWindow w(baseOf(fixture()));
    w.search();
    w.show();
    QTest::mouseDClick(w.pane->viewport(), Qt::LeftButton, {}, w.pointAt(0, 3));
    QCOMPARE(w.pane->selectedText(), QStringLiteral("Предмет"));
}

void ResultPaneTest::shiftAndArrowsSelect() {
    PaneWindow w(baseOf(fixture()));
    w.search();
    w.show();
    QTest::mouseClick(w.pane->viewport(), Qt::LeftButton, {}, w.pointAt(0, 0));
    QTest::keyClick(w.pane, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w.pane, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w.pane, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(w.pane->selectedText(), w.pane->lineText(0) + QLatin1Char('\n') + w.pane->lineText(1) +
                                         QLatin1Char('\n') + w.pane->lineText(2).left(1));
    QTest::keyClick(w.pane, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(w.pane->selectionEnd(), (ResultPane::Position{2, static_cast<int>(w.pane->lineText(2).size())}));
}

void ResultPaneTest::contextMenuCopiesAndSelectsAll() {
    const QList<GoldenRecord> records = fixture().mid(0, 2);
    PaneWindow w(baseOf(records));
    w.search();
    std::unique_ptr<QMenu> menu(w.pane->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    QCOMPARE(texts, QStringList({QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
    QVERIFY(!menu->actions().constFirst()->isEnabled()); // nothing selected
    menu->actions().constLast()->trigger();
    menu.reset(w.pane->createStandardContextMenu());
    QVERIFY(menu->actions().constFirst()->isEnabled());
    QApplication::clipboard()->clear();
    menu->actions().constFirst()->trigger();
    QCOMPARE(QApplication::clipboard()->text(), joined(reference(records, 0).lines));
    // Rich text for programs that paste it: the lines in their colours.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data->hasHtml());
    QVERIFY(data->html().contains(QStringLiteral("#ff0000")));
}

void ResultPaneTest::scrollingToTheEndShowsTheLastLine() {
    PaneWindow w(baseOf(fixture()));
    w.search();
    w.show();
    const qint64 last = w.pane->blockCount() - 1;
    QVERIFY(last > 200);
    QCOMPARE(w.pane->firstVisibleLine(), 0);
    const qint64 page = w.pane->lastVisibleLine() + 1;
    QVERIFY(page > 5);
    QTest::keyClick(w.pane, Qt::Key_End);
    QCOMPARE(w.pane->lastVisibleLine(), last);
    QCOMPARE(w.pane->verticalScrollBar()->value(), w.pane->verticalScrollBar()->maximum());
    // The last line drawn: the bottom of the pane is not all background.
    QCOMPARE(w.pane->lineText(last), QStringLiteral("<--==-->"));
    const QImage shot = w.pane->viewport()->grab().toImage();
    bool drawn = false;
    for (int y = shot.height() / 2; y < shot.height() && !drawn; ++y)
        for (int x = 0; x < shot.width() && !drawn; ++x)
            drawn = shot.pixelColor(x, y) != Qt::black;
    QVERIFY(drawn);

    QTest::keyClick(w.pane, Qt::Key_Home);
    QCOMPARE(w.pane->firstVisibleLine(), 0);
    QTest::keyClick(w.pane, Qt::Key_Down);
    QCOMPARE(w.pane->firstVisibleLine(), 1);
    QTest::keyClick(w.pane, Qt::Key_PageDown);
    QCOMPARE(w.pane->firstVisibleLine(), 1 + w.pane->verticalScrollBar()->pageStep());
    QTest::keyClick(w.pane, Qt::Key_PageUp);
    QCOMPARE(w.pane->firstVisibleLine(), 1);
    QWheelEvent wheel(QPointF(10, 10), w.pane->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.pane->viewport(), &wheel);
    QCOMPARE(w.pane->firstVisibleLine(), 1 + QApplication::wheelScrollLines());
    w.pane->verticalScrollBar()->setValue(w.pane->verticalScrollBar()->maximum());
    QCOMPARE(w.pane->lastVisibleLine(), last);
}

void ResultPaneTest::aBigSearchKeepsEveryLine() {
    std::string base;
    constexpr int kRecords = 200000;
    for (int i = 0; i < kRecords; ++i)
        base += W("Предмет 'кольцо номер ").str() + std::to_string(i) + "'\r\n" + W(" это броня.\r\n").str() +
                "<<--VORN-->>\r\n";
    PaneWindow w(base);
    w.show();
    w.search();
    QCOMPARE(w.pane->blockCount(), 3 * kRecords);
    QCOMPARE(w.pane->lineCount(), 3 * kRecords);
    QCOMPARE(w.pane->lineText(0), QStringLiteral("Предмет 'кольцо номер 0'"));
    QCOMPARE(w.pane->lineText(3 * kRecords - 3),
             QStringLiteral("Предмет 'кольцо номер %1'").arg(kRecords - 1));
    QCOMPARE(w.pane->lineColour(3 * kRecords - 3), kRed);
    QCOMPARE(w.pane->lineText(3 * kRecords - 2), QStringLiteral(" это броня."));
    QCOMPARE(w.pane->lineText(3 * kRecords - 1), QStringLiteral("<--==-->"));
    QTest::keyClick(w.pane, Qt::Key_End);
    QCOMPARE(w.pane->lastVisibleLine(), 3 * kRecords - 1);
}

// Shrunk below one row, the pane's end is still its last line: it never scrolls past it (drawing
// read a line after the last one).
void ResultPaneTest::aPaneLowerThanARowScrollsToItsEnd() {
    ResultPane pane;
    for (int i = 0; i < 5; ++i)
        pane.appendLine(QStringLiteral("строка %1").arg(i), kWhite);
    pane.resize(300, 80);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.resize(300, 8);
    QVERIFY(pane.viewport()->height() < QFontMetrics(pane.font()).lineSpacing());
    QTest::keyClick(&pane, Qt::Key_End);
    QCOMPARE(pane.firstVisibleLine(), 4);
    QCOMPARE(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
    pane.viewport()->grab();
    pane.resize(300, 200);
    QCOMPARE(pane.firstVisibleLine(), 0);
    QCOMPARE(pane.lastVisibleLine(), 4);
}

namespace {

// The text a screen reader is given: the lines from the top one to the last wholly in view, and
// the line below them when a part of it shows.
void expectScreen(QAccessibleTextInterface* text, const ResultPane* pane, const QStringList& lines) {
    const qint64 first = pane->firstVisibleLine(), last = pane->lastVisibleLine();
    const QString whole = lines.mid(first, last - first + 1).join(QLatin1Char('\n'));
    const QString given = text->text(0, text->characterCount());
    if (given != whole) QCOMPARE(given, whole + QLatin1Char('\n') + lines.value(last + 1));
}

} // namespace

void ResultPaneTest::aScreenReaderReadsTheLinesOnScreen() {
    const QList<GoldenRecord> records = fixture();
    QStringList lines;
    for (const PaneLine& line : reference(records, 0).lines)
        lines << line.text;
    // Switched on before the window is made, as when a screen reader runs before the program: the
    // pane's first notices (its name, its hint) come while it is being made.
    Listening listening;
    PaneWindow w(baseOf(records));
    g_toldOf = w.pane;
    w.show();
    w.search();

    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(w.pane);
    QVERIFY(pane != nullptr);
    QCOMPARE(pane->role(), QAccessible::EditableText);
    QVERIFY(pane->state().readOnly);
    QVERIFY(pane->state().multiLine);
    QCOMPARE(pane->text(QAccessible::Name), QStringLiteral("Результаты поиска"));
    QAccessibleTextInterface* text = pane->textInterface();
    QVERIFY(text != nullptr);
    expectScreen(text, w.pane, lines);
    QVERIFY(w.pane->lastVisibleLine() > 5);
    // The reader was told the search's lines.
    QVERIFY(Listening::last(QAccessible::TextUpdated) != nullptr);
    QCOMPARE(Listening::last(QAccessible::TextUpdated)->text, text->text(0, text->characterCount()));

    // Scrolling gives the lines now on screen, and says so.
    QTest::keyClick(w.pane, Qt::Key_Down);
    QCOMPARE(w.pane->firstVisibleLine(), 1);
    expectScreen(text, w.pane, lines);
    QVERIFY(text->text(0, text->characterCount()).startsWith(lines[1] + QLatin1Char('\n')));
    QCOMPARE(Listening::last(QAccessible::TextUpdated)->text, text->text(0, text->characterCount()));
    QTest::keyClick(w.pane, Qt::Key_End);
    expectScreen(text, w.pane, lines);
    QVERIFY(text->text(0, text->characterCount()).endsWith(QStringLiteral("\n<--==-->")));

    // Each run's colour, over the run.
    QTest::keyClick(w.pane, Qt::Key_Home);
    int start = -1, end = -1;
    const int second = static_cast<int>(lines[0].size()) + 1;
    QVERIFY(text->attributes(3, &start, &end).contains(QStringLiteral("color:rgb(255,0,0);")));
    QCOMPARE(start, 0);
    QCOMPARE(end, lines[0].size());
    QVERIFY(text->attributes(second + 2, &start, &end).contains(QStringLiteral("color:rgb(255,255,255);")));
    QCOMPARE(start, second);
    QCOMPARE(end, second + lines[1].size());

    // A new search: its lines replace the screen.
    w.search(QStringLiteral("кольцо"));
    QVERIFY(text->text(0, text->characterCount()).startsWith(QStringLiteral("Предмет 'кольцо номер 0'\n")));
    QVERIFY(!text->text(0, text->characterCount()).contains(QStringLiteral("меч")));
    QCOMPARE(Listening::last(QAccessible::TextUpdated)->text, text->text(0, text->characterCount()));
}

void ResultPaneTest::aScreenReaderFollowsTheCaretAndSelection() {
    PaneWindow w(baseOf(fixture()));
    w.show();
    w.search();
    Listening listening(w.pane);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(w.pane)->textInterface();
    const int second = static_cast<int>(w.pane->lineText(0).size()) + 1;

    // A click puts the caret, and the reader hears where.
    QTest::mouseClick(w.pane->viewport(), Qt::LeftButton, {}, w.pointAt(1, 3));
    QCOMPARE(text->cursorPosition(), second + 3);
    QVERIFY(Listening::last(QAccessible::TextCaretMoved) != nullptr);
    QCOMPARE(Listening::last(QAccessible::TextCaretMoved)->cursor, second + 3);
    QCOMPARE(text->selectionCount(), 0);
    // The place under a point, and the place of a character, in screen coordinates.
    const QPoint global = w.pane->viewport()->mapToGlobal(w.pointAt(1, 3));
    QCOMPARE(text->offsetAtPoint(global), second + 3);
    QVERIFY(text->characterRect(second + 3).contains(global + QPoint(1, 0)));
    QVERIFY(!text->characterRect(second + 4).contains(global + QPoint(1, 0)));

    // A selection by the keys is the reader's selection, the same text.
    QTest::keyClick(w.pane, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w.pane, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, second + 3);
    QCOMPARE(text->text(start, end), w.pane->selectedText());
    QVERIFY(Listening::last(QAccessible::TextSelectionChanged) != nullptr);
    QCOMPARE(Listening::last(QAccessible::TextSelectionChanged)->cursor, end);

    // The reader selects: the pane selects the same, across a line's end, and Ctrl+C copies it.
    text->setSelection(0, 5, second + 6);
    QCOMPARE(w.pane->selectedText(), text->text(5, second + 6));
    QCOMPARE(w.pane->selectedText(),
             w.pane->lineText(0).mid(5) + QLatin1Char('\n') + w.pane->lineText(1).left(6));
    QTest::keyClick(w.pane, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), text->text(5, second + 6));
    text->removeSelection(0);
    QVERIFY(!w.pane->hasSelection());
    text->setCursorPosition(second);
    QCOMPARE(w.pane->cursorPosition(), (ResultPane::Position{1, 0}));
}

QTEST_MAIN(ResultPaneTest)
#include "tst_resultpane.moc"
