// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up in real working folders: what the options file, the result pane, the
// status line, the selectors and the current base hold after it.

#include "GuiTestSupport.h"

#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

// Options that let start-up get past the options file: master.db as the default base but with no
// "master.db = ..." flags line, and a line limit of 0 that parses as a number.
const std::string kOptions = lines({"imppath = /logs/", "defbase = master.db", "clearlines = 0"});

// Three records in one string, the first made of two parts. A base holding this is counted as 3
// descriptions on the status line.
std::string threeRecords() {
    return record({W("Предмет 'меч'").str(), W(" это оружие.").str()}) + record({W("Предмет 'щит'").str()}) +
           record({W("Предмет 'кольцо'").str()});
}

// Item texts in index order, so a whole list can be compared in one check; an empty box gives an
// empty list.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Each slot builds its own Folder and WindowSet, so no state passes between slots. Checks run
// right after the WindowSet constructor returns, so start-up has finished by then.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartInFolderWithOnlyIntro();
    void introShownAsStored_data();
    void introShownAsStored();
    void defaultBaseWithoutOptionsLine();
    void defaultBaseInOtherLetterCase();
    void lineLimitNotANumberStopsStartUp_data();
    void lineLimitNotANumberStopsStartUp();
};

// With only an intro file in the folder, start-up writes a fresh base.opt and reports the reset in
// the pane in place of the intro. The base list stays empty because no base file exists, yet
// master.db is still taken as the current base.
void StartupTest::firstStartInFolderWithOnlyIntro() {
    Folder folder;
    folder.write(QStringLiteral("intro"), W("Добро пожаловать").str());
    // Made before the windows so any message box raised during start-up would be caught; the last
    // check on seen() shows none was raised.
    ModalAnswerer answerer;
    WindowSet windows(folder.workspace());
    MainWindow& main = windows.main();

    // The default base gets its own flags line, "master.db = 00000", placed between defbase and
    // clearlines. imppath is the home folder with a trailing slash added.
    QCOMPARE(fileLines(folder.read(QStringLiteral("base.opt"))),
             QStringList({QStringLiteral("imppath = ") + QDir::homePath() + QLatin1Char('/'),
                          QStringLiteral("defbase = master.db"), QStringLiteral("master.db = 00000"),
                          QStringLiteral("clearlines = 0")}));
    // The pane holds only these two lines about the missing options file; the intro is not shown.
    QCOMPARE(
        paneTexts(main.output()),
        QStringList({QStringLiteral("Файл base.opt не найден. Настройки сброшены на настройки по умолчанию."),
                     QStringLiteral("Если есть необходимость, исправьте их.")}));
    // The status line names the missing default base instead of giving a record count.
    QCOMPARE(child<QLabel>(&main, QStringLiteral("status"))->text(),
             QStringLiteral("Файл master.db не найден"));
    // No base file exists, so the list has no items, no current index (-1) and an empty current
    // text.
    auto* filelist = child<QComboBox>(&main, QStringLiteral("filelist"));
    QCOMPARE(filelist->count(), 0);
    QCOMPARE(filelist->currentIndex(), -1);
    QCOMPARE(filelist->currentText(), QString());
    // The label and currentBase() still name master.db: the current base comes from defbase even
    // though its file is absent.
    QCOMPARE(child<QLabel>(&main, QStringLiteral("bfile"))->text(), QStringLiteral("master.db"));
    QCOMPARE(main.currentBase(), std::string("master.db"));

    // The query controls' start state.
    QCOMPARE(child<QLineEdit>(&main, QStringLiteral("search"))->text(), QString());
    QCOMPARE(child<QLineEdit>(&main, QStringLiteral("Lmin"))->text(), QStringLiteral("0"));
    QCOMPARE(child<QLineEdit>(&main, QStringLiteral("Lmax"))->text(), QStringLiteral("50"));
    // All eight type boxes, t1 to t8, start disabled and unchecked.
    for (int i = 1; i <= 8; ++i) {
        auto* box = child<QCheckBox>(&main, QStringLiteral("t%1").arg(i));
        QVERIFY(!box->isEnabled());
        QVERIFY(!box->isChecked());
    }
    auto* tip = child<QComboBox>(&main, QStringLiteral("tip"));
    // The type selector is filled with 33 entries and starts on index 0. Items 24 and 32 are
    // checked by text as samples.
    QCOMPARE(tip->count(), 33);
    QCOMPARE(tip->currentIndex(), 0);
    QCOMPARE(tip->currentText(), QStringLiteral("любой"));
    QCOMPARE(tip->itemText(24), QStringLiteral("шею"));
    QCOMPARE(tip->itemText(32), QStringLiteral("лимит"));
    auto* statlist = child<QComboBox>(&main, QStringLiteral("statlist"));
    // The stat list is filled with 20 entries but, unlike "tip", starts with nothing selected.
    QCOMPARE(statlist->count(), 20);
    QCOMPARE(statlist->currentIndex(), -1);
    QCOMPARE(statlist->currentText(), QString());
    QCOMPARE(statlist->itemText(11), QStringLiteral("дамроллл"));
    QVERIFY(answerer.seen().isEmpty());
}

// One row per intro format. The expected column holds the pane lines after trailing blank lines
// are dropped. The colour and bold columns describe the first format range of the first line.
void StartupTest::introShownAsStored_data() {
    QTest::addColumn<QByteArray>("intro");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QColor>("firstColour");
    QTest::addColumn<bool>("firstBold");

    QTest::newRow("plain Windows-1251 text with CR LF line ends")
        << QByteArray::fromStdString(lines({W("Добро пожаловать").str(), "ZIRUdere"}))
        << QStringList({QStringLiteral("Добро пожаловать"), QStringLiteral("ZIRUdere")})
        << QColor(192, 192, 192) << false;
    // The colour table's entry 1 is (255,0,0). \cf1 with \b starts the first word, so that word
    // must come out red and bold; \par ends the single line.
    QTest::newRow("RTF with a red bold first word and Windows-1251 escapes")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\colortbl;\\red255\\green0\\blue0;}"
                      "\\cf1\\b \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\b0\\cf0  ZIRUdere\\par}")
        << QStringList({QStringLiteral("Привет ZIRUdere")}) << QColor(255, 0, 0) << true;
}

void StartupTest::introShownAsStored() {
    QFETCH(QByteArray, intro);
    QFETCH(QStringList, expected);
    QFETCH(QColor, firstColour);
    QFETCH(bool, firstBold);
    Folder folder;
    // The intro is written as the row's raw bytes, unchanged.
    folder.write(QStringLiteral("intro"), intro.toStdString());
    // A present options file makes start-up show the intro rather than the reset message.
    folder.write(QStringLiteral("base.opt"), kOptions);
    WindowSet windows(folder.workspace());

    QStringList shown = paneTexts(windows.main().output());
    // Trailing empty lines are dropped, so the check does not depend on whether the pane ends with
    // a blank line.
    while (!shown.isEmpty() && shown.last().isEmpty())
        shown.removeLast();
    QCOMPARE(shown, expected);
    const QList<QTextLayout::FormatRange> formats = windows.main().output()->lineFormats(0);
    QVERIFY(!formats.isEmpty());
    const QTextCharFormat first = formats.constFirst().format;
    QCOMPARE(first.foreground().color(), firstColour);
    QCOMPARE(first.fontWeight() == QFont::Bold, firstBold);
}

// defbase names master.db, but base.opt has no flags line for it. Start-up lists the file, counts
// its records and adds the missing flags line.
void StartupTest::defaultBaseWithoutOptionsLine() {
    Folder folder;
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), kOptions);
    folder.write(QStringLiteral("master.db"), threeRecords());
    WindowSet windows(folder.workspace());
    MainWindow& main = windows.main();

    QCOMPARE(child<QLabel>(&main, QStringLiteral("status"))->text(),
             QStringLiteral("Всего описаний в базе: 3"));
    auto* filelist = child<QComboBox>(&main, QStringLiteral("filelist"));
    QCOMPARE(itemsOf(filelist), QStringList({QStringLiteral("master.db")}));
    QCOMPARE(filelist->currentIndex(), 0);
    QCOMPARE(filelist->currentText(), QStringLiteral("master.db"));
    // The added flags line goes at the end of the file, after clearlines. On a first start it sits
    // before clearlines instead.
    QCOMPARE(fileLines(folder.read(QStringLiteral("base.opt"))).constLast(),
             QStringLiteral("master.db = 00000"));
    // The intro stays: the options file was there.
    QCOMPARE(paneTexts(main.output()), QStringList({QStringLiteral("intro")}));
}

// defbase is written in upper case, yet it selects master.db from a list sorted by name.
void StartupTest::defaultBaseInOtherLetterCase() {
    Folder folder;
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), lines({"defbase = MASTER.DB", "clearlines = 0"}));
    folder.write(QStringLiteral("master.db"), threeRecords());
    // Two empty base files that sort before master.db, so the chosen index is 2 rather than a
    // trivial 0.
    folder.write(QStringLiteral("b.db"), "");
    folder.write(QStringLiteral("a.db"), "");
    WindowSet windows(folder.workspace());
    MainWindow& main = windows.main();

    auto* filelist = child<QComboBox>(&main, QStringLiteral("filelist"));
    QCOMPARE(itemsOf(filelist),
             QStringList({QStringLiteral("a.db"), QStringLiteral("b.db"), QStringLiteral("master.db")}));
    QCOMPARE(filelist->currentIndex(), 2);
    QCOMPARE(filelist->currentText(), QStringLiteral("master.db"));
    // The current base is the file the name refers to, so its flags are those of "master.db".
    QCOMPARE(child<QLabel>(&main, QStringLiteral("bfile"))->text(), QStringLiteral("master.db"));
    // currentBase() takes the file's own spelling, not the spelling in the options file.
    QCOMPARE(main.currentBase(), std::string("master.db"));
}

// Each row pairs a clearlines line with the expected message. A file without a clearlines line
// reads as an empty value, which is quoted as ''.
void StartupTest::lineLimitNotANumberStopsStartUp_data() {
    QTest::addColumn<QByteArray>("clearlinesLine");
    QTest::addColumn<QString>("message");
    QTest::newRow("letters") << QByteArray("clearlines = abc")
                             << QStringLiteral("'abc' is not a valid integer value.");
    QTest::newRow("digits then a letter")
        << QByteArray("clearlines = 12x") << QStringLiteral("'12x' is not a valid integer value.");
    QTest::newRow("no clearlines line")
        << QByteArray("# no limit") << QStringLiteral("'' is not a valid integer value.");
}

// A line limit that is not a number raises one critical box and stops start-up before the
// selectors and base list are filled. base.opt is left exactly as written.
void StartupTest::lineLimitNotANumberStopsStartUp() {
    QFETCH(QByteArray, clearlinesLine);
    QFETCH(QString, message);
    Folder folder;
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), lines({"defbase = a.db", clearlinesLine.toStdString()}));
    folder.write(QStringLiteral("a.db"), record({W("Предмет 'меч'").str()}));
    ModalAnswerer answerer;
    // One OK press is queued so the modal box does not block; remaining() of 0 confirms the press
    // was used.
    answerer.expect(ModalAnswerer::pressOk());
    WindowSet windows(folder.workspace());
    MainWindow& main = windows.main();

    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("ZIRUdere"));
    QCOMPARE(answerer.seen().at(0).icon, int(QMessageBox::Critical));
    QCOMPARE(answerer.seen().at(0).text, message);
    QCOMPARE(answerer.remaining(), 0);

    // Nothing after the line limit was done: no selectors filled, no base listed or flagged.
    QCOMPARE(child<QComboBox>(&main, QStringLiteral("tip"))->count(), 0);
    QCOMPARE(child<QComboBox>(&main, QStringLiteral("statlist"))->count(), 0);
    QCOMPARE(child<QComboBox>(&main, QStringLiteral("filelist"))->count(), 0);
    QCOMPARE(child<QLabel>(&main, QStringLiteral("status"))->text(), QString());
    QCOMPARE(main.currentBase(), std::string());
    // No flags line for a.db is appended, unlike in defaultBaseWithoutOptionsLine.
    QCOMPARE(fileLines(folder.read(QStringLiteral("base.opt"))),
             QStringList({QStringLiteral("defbase = a.db"), QString::fromLatin1(clearlinesLine)}));
    // The window opens all the same, with the intro.
    QCOMPARE(paneTexts(main.output()), QStringList({QStringLiteral("intro")}));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
