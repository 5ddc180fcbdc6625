// SPDX-License-Identifier: GPL-3.0-or-later
// The search from the main window: the query controls feed it, the pane shows the records line by
// line in their colours, the status line reports, and the line limit clears the pane.

#include "GuiTestSupport.h"

#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/storage/FileSystem.h"

#include <chrono>
#include <thread>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

// Reference colours for the pane. recordLinesInTheirColours compares each line's colour to these
// exactly, so one off channel fails it. kGreen (0,128,0) and kLime (0,255,0) are separate expected
// values, and a line may be expected in either.
const QColor kRed(255, 0, 0), kYellow(255, 255, 0), kLime(0, 255, 0), kGreen(0, 128, 0),
    kFuchsia(255, 0, 255), kBlue(0, 0, 255), kWhite(255, 255, 255);

// Builds the options text for the single base items.db. The import path, the default base, the
// base's own entry and `clearlines` are each one line, and `clearlines` takes the caller's limit
// verbatim. lineLimit passes its row's value through SearchWindow to here, including "-3".
std::string optionsWithLimit(const char* limit) {
    return lines(
        {"imppath = /logs/", "defbase = items.db", "items.db = 00000", std::string("clearlines = ") + limit});
}

// Three items: a ring worn on a finger (level 12), body armour (level 20, layers **::::::) and an
// artefact amulet (level 30).
std::string threeItems() {
    // The records are written in the order ring, armour, amulet. Every `found` and `remaining`
    // list below expects the headings in that same order, because the pane keeps the base's order.
    return record({W("Предмет 'кольцо серебрЯное'").str(),
                   W(" это броня, эту вещь можно одеть на палец.").str(),
                   W("Вес: 1, стоимость: 250, уровень: 12.").str(), W("ИзменЯет силу на 2.").str()}) +
           record({W("Предмет 'доспех латный'").str(), W(" это броня, эту вещь можно одеть на тело.").str(),
                   W("Вес: 20, стоимость: 900, уровень: 20.").str(),
                   W("Толщина этой вещи ->**::::::").str()}) +
           record({W("Предмет 'амулет древний'").str(), W(" это броня, эту вещь можно одеть на шею.").str(),
                   W("Вес: 1, стоимость: 5000, уровень: 30.").str(), W("ИзменЯет магию на 10.").str(),
                   W("Это артефакт!").str()});
}

// A main window over a folder whose only base is items.db holding `base`. `main` points into the
// windows that FolderWindows holds, so it is valid only while this object lives. The window is
// shown and exposed in the constructor, before any test touches a control.
struct SearchWindow : FolderWindows {
    MainWindow* main = nullptr;

    // The limit defaults to "0", which lineLimit shows to mean the pane is never cleared. Only
    // lineLimit passes another value.
    explicit SearchWindow(const std::string& base, const char* limit = "0")
        : FolderWindows(optionsWithLimit(limit), {{QStringLiteral("items.db"), base}}) {
        main = &windows->main();
        showMainExposed();
    }
    // Looks up a line edit by object name. Tests pass "search", "Lmin" and "Lmax".
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(main, QString::fromLatin1(name)); }
    QString status() const { return child<QLabel>(main, QStringLiteral("status"))->text(); }
    // The tests read the pane and status immediately after this click. They therefore rely on the
    // search having finished by the time mouseClick returns.
    void pressSearch() const {
        QTest::mouseClick(child<QPushButton>(main, QStringLiteral("StartSearch")), Qt::LeftButton);
    }
    // Keeps only the lines that start with the heading word, so each record shown gives exactly
    // one entry in pane order. Records of different lengths (5, 5 and 6 lines here) can then be
    // compared as plain lists of names.
    QStringList firstLines() const {
        QStringList out;
        const QStringList shown = paneTexts(main->output());
        for (const QString& line : shown)
            if (line.startsWith(QStringLiteral("Предмет"))) out << line;
        return out;
    }
};

} // namespace

class SearchTest : public QObject {
    Q_OBJECT
private slots:
    void recordLinesInTheirColours();
    void queryControlsSelectRecords_data();
    void queryControlsSelectRecords();
    void levelNotANumberShowsErrorBox_data();
    void levelNotANumberShowsErrorBox();
    void lineLimit_data();
    void lineLimit();
    void longSearchShowsEveryRecordAndLetsWindowRepaint();
};

// One record of eleven lines. Every line, including the closing "<--==-->" separator, must come
// out with its own text and colour, in order.
void SearchTest::recordLinesInTheirColours() {
    const std::string base =
        record({W("Предмет 'посох'").str(), W(" это оружие.").str(), W("ИзменЯет affected_by на -1.").str(),
                W("ИзменЯет армор класс на -5.").str(), W("ИзменЯет силу на -1.").str(),
                W("ИзменЯет save vs spell на 2.").str(), W("ИзменЯет мудрость на 2.").str(),
                W("Дает уЯзвимость к огню").str(), W("Содержит заклинаниЯ 10 уровнЯ: 'a'.").str(),
                W("Это артефакт!").str(), W("(мой посох)").str()});
    SearchWindow w(base);
    w.pressSearch();

    const QList<PaneLine> shown = paneLines(w.main->output());
    const QList<QPair<QString, QColor>> expected = {
        {QStringLiteral("Предмет 'посох'"), kRed},
        {QStringLiteral(" это оружие."), kWhite},
        {QStringLiteral("ИзменЯет affected_by на -1."), kYellow},
        {QStringLiteral("ИзменЯет армор класс на -5."), kLime},
        {QStringLiteral("ИзменЯет силу на -1."), kGreen},
        {QStringLiteral("ИзменЯет save vs spell на 2."), kGreen},
        {QStringLiteral("ИзменЯет мудрость на 2."), kLime},
        {QStringLiteral("Дает уЯзвимость к огню"), kGreen},
        {QStringLiteral("Содержит заклинаниЯ 10 уровнЯ: 'a'."), kYellow},
        {QStringLiteral("Это артефакт!"), kFuchsia},
        {QStringLiteral("(мой посох)"), kBlue},
        {QStringLiteral("<--==-->"), kWhite},
    };
    // Sizes are compared first, so the loop below never indexes past the end of `shown`.
    QCOMPARE(shown.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(shown[i].text, expected[i].first);
        QCOMPARE(shown[i].colour, expected[i].second);
    }
    // One record matched, so the count in the status line is 1.
    QCOMPARE(w.status(), QStringLiteral("Поиск завершен. Найдено предметов: 1"));
    // The pane is the player's to read and copy, not to edit.
    QVERIFY(w.main->output()->isReadOnly());
}

// typeRow is a row of the "tip" combo box and parameterRows are rows of "statlist", each chosen in
// turn. ticked names boxes t1 to t8. found lists the heading lines expected in pane order.
void SearchTest::queryControlsSelectRecords_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("minLevel");
    QTest::addColumn<QString>("maxLevel");
    QTest::addColumn<int>("typeRow");
    QTest::addColumn<QList<int>>("parameterRows");
    QTest::addColumn<QList<int>>("ticked"); // thickness boxes 1 to 8
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("status");

    const QString ring = QStringLiteral("Предмет 'кольцо серебрЯное'");
    const QString armour = QStringLiteral("Предмет 'доспех латный'");
    const QString amulet = QStringLiteral("Предмет 'амулет древний'");
    const QString none = QStringLiteral("Поиск завершен. Совпадений нет");
    auto found = [](int n) { return QStringLiteral("Поиск завершен. Найдено предметов: %1").arg(n); };

    // Level range 0 to 50 with type row 0 and nothing ticked filters nothing, so all three levels
    // (12, 20, 30) pass.
    QTest::newRow("no filter finds every record")
        << QString() << "0"
        << "50" << 0 << QList<int>{} << QList<int>{} << QStringList{ring, armour, amulet} << found(3);
    // The base spells the letter as capital Я ("серебрЯное"). The query uses a small я, and the
    // ring is still found.
    QTest::newRow("keyword typed with a small я")
        << QStringLiteral("серебряное") << "0"
        << "50" << 0 << QList<int>{} << QList<int>{} << QStringList{ring} << found(1);
    // A capital first letter against the stored "кольцо" finds nothing, so the status reports no
    // match rather than a zero count.
    QTest::newRow("keywords are case-sensitive")
        << QStringLiteral("Кольцо") << "0"
        << "50" << 0 << QList<int>{} << QList<int>{} << QStringList{} << none;
    // Only the armour's level 20 lies in 15..25. The ring at 12 and the amulet at 30 fall outside.
    QTest::newRow("level range 15 to 25")
        << QString() << "15"
        << "25" << 0 << QList<int>{} << QList<int>{} << QStringList{armour} << found(1);
    QTest::newRow("type палец") << QString() << "0"
                                << "50" << 12 << QList<int>{} << QList<int>{} << QStringList{ring}
                                << found(1);
    // Type row 32 picks out the amulet, the only record with the artefact line.
    QTest::newRow("type лимит finds artefacts")
        << QString() << "0"
        << "50" << 32 << QList<int>{} << QList<int>{} << QStringList{amulet} << found(1);
    QTest::newRow("parameter сила") << QString() << "0"
                                    << "50" << 0 << QList<int>{0} << QList<int>{} << QStringList{ring}
                                    << found(1);
    // No record changes both strength and mana, so two chosen parameters must all be present, not
    // any one of them.
    QTest::newRow("parameters сила and мана together")
        << QString() << "0"
        << "50" << 0 << QList<int>{0, 8} << QList<int>{} << QStringList{} << none;
    QTest::newRow("parameter мана") << QString() << "0"
                                    << "50" << 0 << QList<int>{8} << QList<int>{} << QStringList{amulet}
                                    << found(1);
    // The armour's thickness is "**::::::". Boxes 1 and 2 fall on the two stars and it matches.
    // The next row ticks box 3, which falls on a colon, and nothing is found.
    QTest::newRow("тело with the two first layers")
        << QString() << "0"
        << "50" << 20 << QList<int>{} << QList<int>{1, 2} << QStringList{armour} << found(1);
    QTest::newRow("тело with the third layer")
        << QString() << "0"
        << "50" << 20 << QList<int>{} << QList<int>{3} << QStringList{} << none;
}

void SearchTest::queryControlsSelectRecords() {
    QFETCH(QString, keywords);
    QFETCH(QString, minLevel);
    QFETCH(QString, maxLevel);
    QFETCH(int, typeRow);
    QFETCH(QList<int>, parameterRows);
    QFETCH(QList<int>, ticked);
    QFETCH(QStringList, found);
    QFETCH(QString, status);
    // Every row starts from a fresh window over the same three records, so choices from one row
    // never carry into the next.
    SearchWindow w(threeItems());

    typeText(w.edit("search"), keywords);
    // Each level field is cleared before typing, so it holds only the row's text and not that text
    // appended to what it showed before.
    w.edit("Lmin")->clear();
    typeText(w.edit("Lmin"), minLevel);
    w.edit("Lmax")->clear();
    typeText(w.edit("Lmax"), maxLevel);
    chooseEntry(child<QComboBox>(w.main, QStringLiteral("tip")), typeRow);
    for (int row : parameterRows)
        chooseEntry(child<QComboBox>(w.main, QStringLiteral("statlist")), row);
    // Each click toggles a box once, so a box must appear only once in a row's list.
    for (int box : ticked)
        QTest::mouseClick(child<QCheckBox>(w.main, QStringLiteral("t%1").arg(box)), Qt::LeftButton);
    w.pressSearch();

    QCOMPARE(w.firstLines(), found);
    QCOMPARE(w.status(), status);
}

// Each row gives the level field to edit, the text typed into it, and the exact text expected in
// the error box.
void SearchTest::levelNotANumberShowsErrorBox_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Letters and blanks do not get into the fields; what still gets through meets the error box.
    QTest::newRow("lowest level in letters: the field stays empty")
        << QStringLiteral("Lmin") << QStringLiteral("abc")
        << QStringLiteral("'' is not a valid integer value.");
    QTest::newRow("highest level empty")
        << QStringLiteral("Lmax") << QString() << QStringLiteral("'' is not a valid integer value.");
    QTest::newRow("a minus alone") << QStringLiteral("Lmax") << QStringLiteral("-")
                                   << QStringLiteral("'-' is not a valid integer value.");
}

void SearchTest::levelNotANumberShowsErrorBox() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    SearchWindow w(threeItems());
    // A first, valid search fills the pane and status. The checks after the failed search can then
    // tell that both were cleared, not merely left empty.
    w.pressSearch();
    QCOMPARE(w.status(), QStringLiteral("Поиск завершен. Найдено предметов: 3"));
    QVERIFY(!paneTexts(w.main->output()).isEmpty());

    auto* edit = child<QLineEdit>(w.main, field);
    edit->clear();
    typeText(edit, text);
    // The answerer is armed before the click, since the error box is modal and nothing would press
    // OK otherwise.
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::pressOk());
    w.pressSearch();

    // Exactly one box appears, with this title, the critical icon and the row's message.
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("ZIRUdere"));
    QCOMPARE(answerer.seen().at(0).icon, int(QMessageBox::Critical));
    QCOMPARE(answerer.seen().at(0).text, message);
    // The pane was cleared before the conversion, and so is the status line: the last search's
    // count would read as this one's.
    QCOMPARE(paneTexts(w.main->output()), QStringList());
    QCOMPARE(w.status(), QString());
    // No override cursor is left active after the failed search.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The limit is a QByteArray so its constData can be handed to SearchWindow as a C string.
void SearchTest::lineLimit_data() {
    QTest::addColumn<QByteArray>("limit");
    QTest::addColumn<QStringList>("remaining");
    const QString ring = QStringLiteral("Предмет 'кольцо серебрЯное'");
    const QString armour = QStringLiteral("Предмет 'доспех латный'");
    const QString amulet = QStringLiteral("Предмет 'амулет древний'");
    QTest::newRow("0: no limit") << QByteArray("0") << QStringList{ring, armour, amulet};
    QTest::newRow("1: cleared after every record") << QByteArray("1") << QStringList{};
    // A negative limit behaves like 1: the pane is cleared after each record, so nothing is left
    // at the end.
    QTest::newRow("negative: cleared after every record") << QByteArray("-3") << QStringList{};
    // Records take 5, 5 and 6 lines with their separators: 10 lines stay, the 16th clears, and
    // only then.
    QTest::newRow("10: the third record clears") << QByteArray("10") << QStringList{};
    // Trace: 5 lines, then 5+5=10, which is over 9, so the pane clears after the armour. The
    // amulet's 6 lines alone stay under 9 and remain.
    QTest::newRow("9: the second record clears, the third stays") << QByteArray("9") << QStringList{amulet};
    // 5+5+6=16 equals the limit without passing it, so nothing is cleared.
    QTest::newRow("16: exactly the limit stays") << QByteArray("16") << QStringList{ring, armour, amulet};
}

void SearchTest::lineLimit() {
    QFETCH(QByteArray, limit);
    QFETCH(QStringList, remaining);
    // The limit reaches the options file through optionsWithLimit.
    SearchWindow w(threeItems(), limit.constData());
    w.pressSearch();
    QCOMPARE(w.firstLines(), remaining);
    // Records cleared by the limit are still counted.
    QCOMPARE(w.status(), QStringLiteral("Поиск завершен. Найдено предметов: 3"));
}

// 60000 records of one line each. Each shows as its heading plus a separator, which gives the
// 2*kRecords pane lines checked below.
void SearchTest::longSearchShowsEveryRecordAndLetsWindowRepaint() {
    std::string base;
    constexpr int kRecords = 60000;
    for (int i = 0; i < kRecords; ++i)
        base += record({W("Предмет 'кольцо номер ").str() + std::to_string(i) + "'"});
    SearchWindow w(base);

    // Timer events are served while the search runs, as paint events are. The base lies on a slow
    // disk, so that the search is a long one however fast the machine.
    class SlowDisk : public zd::FileSystem {
    public:
        // Every read sleeps 60 ms before passing on to the real file system.
        long read(int fd, char* buf, std::size_t n) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return FileSystem::read(fd, buf, n);
        }
    } slow;
    // A zero-interval timer counts the timer events served while pressSearch runs. The click
    // returns only when the search ends, so ticks can grow only if the search lets the event loop
    // run.
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();
    // setFileSystem returns the previous file system, which is put back right after the search.
    // `slow` lives on this stack frame, and later reads would otherwise still go to it.
    zd::FileSystem* real = zd::setFileSystem(&slow);
    w.pressSearch();
    zd::setFileSystem(real);
    ticker.stop();

    QCOMPARE(w.status(), QStringLiteral("Поиск завершен. Найдено предметов: %1").arg(kRecords));
    const QStringList shown = paneTexts(w.main->output());
    QCOMPARE(shown.size(), 2 * kRecords);
    QCOMPARE(shown.at(0), QStringLiteral("Предмет 'кольцо номер 0'"));
    // Index 2*kRecords-2 is the last heading, and the separator after it is the final line.
    QCOMPARE(shown.at(2 * kRecords - 2), QStringLiteral("Предмет 'кольцо номер %1'").arg(kRecords - 1));
    QCOMPARE(shown.last(), QStringLiteral("<--==-->"));
    // The widget's own line count must agree with the texts read out, so no line is merged or
    // dropped.
    QCOMPARE(w.main->output()->lineCount(), 2 * kRecords);
    QVERIFY2(ticks > 0, "the window served no events during a long search");
}

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
