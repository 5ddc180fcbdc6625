// SPDX-License-Identifier: GPL-3.0-or-later
// The query line of the main window: a query alone or beside the other fields chooses the records
// the search shows, a query that cannot be read is said under the line and searches nothing, the
// names at the cursor are completed, and the saved searches are listed, saved, kept over a restart
// and removed through searches.opt.

#include "GuiTestSupport.h"

#include "gui/common/Session.h"
#include "gui/items/ItemTableWindow.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

// One identification: the name, weight, level and the change of hitroll.
std::string item(const char* name, int weight, int level, int hitroll) {
    // The heading joins a fixed prefix, the name in single quotes and nothing after the quote;
    // found() strips exactly this prefix and one closing character to get the name back, so the
    // two must stay in step.
    const std::string first = W("Предмет '").str() + toCp(QString::fromUtf8(name)) + "'";
    // Weight and level go in as decimal text; item("щит", 15, 20, 5), for instance, yields a stats
    // line with 15 and 20, which the queries' вес and уровень comparisons are expected to read.
    const std::string stats = W("Вес: ").str() + std::to_string(weight) +
                              W(", стоимость: 10, уровень: ").str() + std::to_string(level) + ".";
    // The hitroll change line; with the values 3, 4, 5 and 1 across the four items, "хитролл>=3"
    // holds for both swords and the shield but not the ring.
    const std::string change = W("ИзменЯет хитролл на ").str() + std::to_string(hitroll) + ".";
    return record({first, stats, change});
}

// Four items: two swords, a shield and a ring.
std::string fourItems() {
    // The items as weight/level/hitroll: long sword 5/12/3, short sword 3/5/4, shield 15/20/5,
    // ring 1/14/1. "уровень>=10 и хитролл>=3" keeps the long sword and the shield and drops the
    // short sword (level 5) and the ring (hitroll 1); results are expected in this order.
    return item("меч длинный", 5, 12, 3) + item("меч короткий", 3, 5, 4) + item("щит", 15, 20, 5) +
           item("кольцо", 1, 14, 1);
}

// One "name = query" line used as a searches.opt already on disk; tests compare the file byte for
// byte against it afterwards to show nothing was rewritten, and expect its single name "мечи" to
// stay listed.
const std::string kSaved = lines({"мечи = меч и уровень>=10"});

// A folder holding items.db with the four items and default base options, with the main window
// shown on construction; every accessor finds its widget by object name, so renaming an objectName
// in the program breaks these lookups.
struct QueryWindow : FolderWindows {
    // Taken again by shown() after each start, so it names the main window of the latest start
    // rather than one held from before.
    MainWindow* main = nullptr;

    QueryWindow()
        : FolderWindows(defaultBaseOptions("items.db", "/logs/"),
                        {{QStringLiteral("items.db"), fourItems()}}) {
        // The base constructor has already started the program on the folder; shown() only takes
        // and displays its main window.
        shown();
    }
    // The program started again on the folder.
    void restart() {
        // The folder and its files stay those of the first start, which is what lets saved
        // searches and refusals be checked after a restart.
        start();
        shown();
    }
    // The main window shown as the player sees it: the layout places the message under the line.
    void shown() {
        // Layout-dependent checks, such as where the error label lies, need the window exposed,
        // not merely created.
        main = &windows->main();
        showMainExposed();
    }
    QLineEdit* query() const { return child<QLineEdit>(main, QStringLiteral("query")); }
    QLabel* error() const { return child<QLabel>(main, QStringLiteral("queryerror")); }
    QComboBox* saved() const { return child<QComboBox>(main, QStringLiteral("saved")); }
    QPushButton* button(const char* name) const {
        return child<QPushButton>(main, QString::fromLatin1(name));
    }
    // Tests compare this text whole, so any change to the status wording fails them.
    QString status() const { return child<QLabel>(main, QStringLiteral("status"))->text(); }
    // The names of the items in the result pane, top to bottom.
    QStringList found() const {
        // Only pane lines starting with the heading are names; stats, change and status lines are
        // skipped.
        QStringList out;
        const QString head = QStringLiteral("Предмет '");
        for (const QString& line : paneTexts(main->output()))
            if (line.startsWith(head)) out << line.mid(head.size()).chopped(1);
        return out;
    }
    QStringList savedNames() const {
        QStringList out;
        // Names in combo order; tests compare whole lists, and a newly saved name is expected at
        // the end.
        for (int i = 0; i < saved()->count(); ++i)
            out << saved()->itemText(i);
        return out;
    }
    // Types the keywords and the query and presses Enter in the query line.
    void search(const QString& keywords, const QString& text) const {
        // Both fields are cleared before typing so each search starts from empty text; the newline
        // typed last is the Enter that starts the search, so even empty keywords with an empty
        // query search.
        auto* words = child<QLineEdit>(main, QStringLiteral("search"));
        words->clear();
        typeText(words, keywords);
        query()->clear();
        typeText(query(), text + QLatin1Char('\n'));
    }
};

// Answers the name dialog: types the name and presses Enter; `seenName` takes the name it offered.
ModalAnswerer::Action answerName(const QString& name, QString* seenName = nullptr) {
    // name is captured by value, but seenName is a raw pointer that must outlive the action.
    return [name, seenName](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        auto* edit = modal->findChild<QLineEdit*>();
        // Any other modal is closed rather than answered, so an unexpected window does not leave
        // the test waiting on it.
        if (dialog == nullptr || edit == nullptr) {
            modal->close();
            return;
        }
        // Records what the dialog proposed before it is overwritten; tests expect it empty for a
        // new search and the chosen name when saving again.
        if (seenName) *seenName = dialog->textValue();
        // Selecting first makes the typed name replace the proposed text instead of joining it.
        edit->selectAll();
        typeText(edit, name + QLatin1Char('\n'));
    };
}

} // namespace

// Qt Test runs each private slot as a test, in declaration order; a slot ending in _data supplies
// rows, and its partner runs once per row with QFETCH reading them.
class QueryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void queryChoosesRecordsWithTheOtherFields_data();
    void queryChoosesRecordsWithTheOtherFields();
    void foundRecordsReachTheItemTable();
    void unreadableQuerySearchesNothing_data();
    void unreadableQuerySearchesNothing();
    void namesCompletedAtTheCursor_data();
    void namesCompletedAtTheCursor();
    void savedSearchesKeptOverRestartAndDeleted();
    void savingRefusesWhatWouldNotReadBack_data();
    void savingRefusesWhatWouldNotReadBack();
    void failedWriteKeepsTheFile_data();
    void failedWriteKeepsTheFile();
    void unreadableFileIsSaidAtStart();
    void overlongSavedSearchIsRefusedByName();

private:
    // Removed with the test object, so the column settings written under it do not outlive the
    // run.
    QTemporaryDir m_settings;
};

// Runs once before every test; the variable is set before any window is made, so settings stored
// through the standard config location go to this folder.
void QueryTest::initTestCase() {
    // The item table remembers its columns in a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
}

// Each row gives keywords and a query, the names expected in file order, and the exact status
// line, whose count is the number of items found.
void QueryTest::queryChoosesRecordsWithTheOtherFields_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("status");
    const QString none = QStringLiteral("Поиск завершен. Совпадений нет");
    auto count = [](int n) { return QStringLiteral("Поиск завершен. Найдено предметов: %1").arg(n); };
    QTest::newRow("keywords alone") << QStringLiteral("меч") << QString()
                                    << QStringList{QStringLiteral("меч длинный"),
                                                   QStringLiteral("меч короткий")}
                                    << count(2);
    // Level>=10, hitroll>=3 and weight<10: the long sword (12, 3, 5) passes, the shield fails on
    // weight 15, so one item.
    QTest::newRow("three comparisons") << QString() << QStringLiteral("уровень>=10 и хитролл>=3 и вес<10")
                                       << QStringList{QStringLiteral("меч длинный")} << count(1);
    QTest::newRow("query alone") << QString() << QStringLiteral("уровень>=10 и хитролл>=3")
                                 << QStringList{QStringLiteral("меч длинный"), QStringLiteral("щит")}
                                 << count(2);
    QTest::newRow("keywords and query: both must hold")
        << QStringLiteral("меч") << QStringLiteral("уровень>=10 и хитролл>=3")
        << QStringList{QStringLiteral("меч длинный")} << count(1);
    // Weight<2 picks the ring (1); not hitroll>=4 picks the long sword (3) and the ring (1);
    // together, in file order, the long sword and the ring.
    QTest::newRow("or and not") << QString() << QStringLiteral("вес<2 или не хитролл>=4")
                                << QStringList{QStringLiteral("меч длинный"), QStringLiteral("кольцо")}
                                << count(2);
    // Level<10 keeps only the short sword (5), whose weight is 3; names and the joining word are
    // expected to read in English and in any case.
    QTest::newRow("English names, another case") << QString() << QStringLiteral("LEVEL<10 and Weight=3")
                                                 << QStringList{QStringLiteral("меч короткий")} << count(1);
    // A word that is no field is matched against the item's name: "меч" holds for both swords and
    // "не длинный" drops the long one.
    QTest::newRow("words of the name") << QString() << QStringLiteral("меч и не длинный")
                                       << QStringList{QStringLiteral("меч короткий")} << count(1);
    // The keyword picks the shield (hitroll 5), the query picks the ring (hitroll 1); since both
    // must hold, nothing is found and the no-match status is expected.
    QTest::newRow("each holds, none both")
        << QStringLiteral("щит") << QStringLiteral("хитролл<3") << QStringList() << none;
    // A query of blanks only counts as none: all four items are found and no error is shown.
    QTest::newRow("blanks only: no query")
        << QString() << QStringLiteral("   ")
        << QStringList{QStringLiteral("меч длинный"), QStringLiteral("меч короткий"), QStringLiteral("щит"),
                       QStringLiteral("кольцо")}
        << count(4);
}

void QueryTest::queryChoosesRecordsWithTheOtherFields() {
    QFETCH(QString, keywords);
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QFETCH(QString, status);
    QueryWindow w;
    w.search(keywords, query);
    QCOMPARE(w.found(), found);
    QCOMPARE(w.status(), status);
    // A query that reads must never show the error label.
    QVERIFY(w.error()->isHidden());
}

void QueryTest::foundRecordsReachTheItemTable() {
    QueryWindow w;
    // The comparisons are in the reverse order of the table row with the same keyword, and the
    // expected result is the same long sword.
    w.search(QStringLiteral("меч"), QStringLiteral("хитролл>=3 и уровень>=10"));
    QCOMPARE(w.found(), QStringList{QStringLiteral("меч длинный")});

    zd::gui::ItemTableWindow& table = w.windows->table();
    // With the second scope entry chosen, the table is expected to hold just the long sword, the
    // record the search found.
    table.open();
    chooseEntry(child<QComboBox>(&table, QStringLiteral("scope")), 1);
    QAbstractItemModel* rows = child<QTableView>(&table, QStringLiteral("table"))->model();
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("меч длинный"));
}

void QueryTest::unreadableQuerySearchesNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byButton"); // the search button instead of Enter
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("cursor"); // where the cursor is put: the place reading stopped
    QTest::addColumn<QString>("mended");
    QTest::addColumn<QStringList>("found");
    // "уровень>" is 8 characters; the message counts from 1, so character 9 is just past the end,
    // and the cursor goes to 8. Mended with "15" it reads "уровень>15", which keeps only the
    // shield (level 20).
    QTest::newRow("no value after the operator")
        << QStringLiteral("уровень>") << false
        << QStringLiteral("Ошибка в запросе, знак 9: ожидалось значение после '>'") << 8
        << QStringLiteral("15") << QStringList{QStringLiteral("щит")};
    // The misspelt field is reported at character 1 with the close name offered; no mended text,
    // so this row takes the emptying branch.
    QTest::newRow("a name misspelt, by the button")
        << QStringLiteral("хитрол>=4") << true
        << QStringLiteral("Ошибка в запросе, знак 1: неизвестное поле 'хитрол'; похожие: хитролл") << 0
        << QString() << QStringList();
    // The cursor goes to 0, before the unclosed parenthesis; appending ")" gives weight<2 or
    // weight>10, which keeps the shield (15) and the ring (1) in file order.
    QTest::newRow("an unclosed parenthesis")
        << QStringLiteral("(вес<2 или вес>10") << false
        << QStringLiteral("Ошибка в запросе, знак 1: незакрытая скобка") << 0 << QStringLiteral(")")
        << QStringList{QStringLiteral("щит"), QStringLiteral("кольцо")};
    // A cursor of -1 means its position is not checked for this row.
    QTest::newRow("a character Windows-1251 lacks")
        << QStringLiteral("меч ★") << false
        << QStringLiteral("Запрос содержит символы, которых нет в кодировке Windows-1251.") << -1 << QString()
        << QStringList();
}

void QueryTest::unreadableQuerySearchesNothing() {
    QFETCH(QString, typed);
    QFETCH(bool, byButton);
    QFETCH(QString, message);
    QFETCH(int, cursor);
    QFETCH(QString, mended);
    QFETCH(QStringList, found);
    QueryWindow w;
    // What the last search showed stays as it is.
    w.search(QStringLiteral("кольцо"), QString());
    const QStringList pane = paneTexts(w.main->output());
    const QString status = w.status();
    // Copied by value so the comparison later is against the state before the failed search.
    const std::vector<std::uint64_t> lastFound = *w.windows->session().lastFound();
    QCOMPARE(w.found(), QStringList{QStringLiteral("кольцо")});

    // The ring keyword is cleared so the mended search is judged by the query alone; left in, the
    // shield row would find nothing.
    child<QLineEdit>(w.main, QStringLiteral("search"))->clear();
    typeText(w.query(), typed);
    QVERIFY(w.error()->isHidden()); // typing alone says nothing
    if (byButton)
        QTest::mouseClick(w.button("StartSearch"), Qt::LeftButton);
    else
        QTest::keyClick(w.query(), Qt::Key_Return);

    QVERIFY(!w.error()->isHidden());
    QCOMPARE(w.error()->text(), message);
    // The message is expected in red.
    QCOMPARE(w.error()->palette().color(QPalette::WindowText), QColor(Qt::red));
    if (cursor >= 0) QCOMPARE(w.query()->cursorPosition(), cursor);
    // The pane keeps the last search's records; the status says this search did not run.
    QCOMPARE(paneTexts(w.main->output()), pane);
    // The status must change, and name the failure, even though the pane does not.
    QVERIFY(w.status() != status);
    QCOMPARE(w.status(), QStringLiteral("Поиск не выполнен: запрос не читается."));
    // The session's record of the last found items must be untouched by a search that did not run.
    QCOMPARE(*w.windows->session().lastFound(), lastFound);
    // The message lies whole under the line, inside the window.
    const QRect line = placeIn(w.main, w.query());
    const QRect shown = placeIn(w.main, w.error());
    QVERIFY(shown.top() >= line.bottom() && w.main->rect().contains(shown));
    QVERIFY(w.error()->heightForWidth(shown.width()) <= shown.height());

    if (mended.isEmpty()) {
        // Emptied, the line holds no query: the message goes.
        w.query()->selectAll();
        QTest::keyClick(w.query(), Qt::Key_Backspace);
        QVERIFY(w.error()->isHidden());
        return;
    }
    // The message goes as soon as the text reads, before any search.
    w.query()->end(false);
    typeText(w.query(), mended);
    // Readable again, the label is hidden and emptied, and the pane is unchanged, so no search ran
    // merely because the text began to read.
    QVERIFY(w.error()->isHidden());
    QCOMPARE(w.error()->text(), QString());
    QCOMPARE(paneTexts(w.main->output()), pane);
    QTest::keyClick(w.query(), Qt::Key_Return);
    QCOMPARE(w.found(), found);
}

void QueryTest::namesCompletedAtTheCursor_data() {
    QTest::addColumn<QString>("before"); // typed in front of the cursor
    QTest::addColumn<QString>("after");  // standing after it
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("taken"); // the line once the first name offered is taken with Enter
    // Only the word at the cursor is completed; the comparison before it is kept in the taken
    // line.
    QTest::newRow("a parameter after a comparison")
        << QStringLiteral("уровень>=10 и хит") << QString() << QStringLiteral("хитролл")
        << QStringLiteral("уровень>=10 и хитролл");
    // The prefix is matched without regard to case, so "Уро" is offered, and takes, the lower-case
    // name.
    QTest::newRow("a field, the capital typed")
        << QStringLiteral("Уро") << QString() << QStringLiteral("уровень") << QStringLiteral("уровень");
    // The prefix here spans a blank, "армор к", so a name of two words is expected to be offered.
    QTest::newRow("a name of two words")
        << QStringLiteral("(вес<2 или армор к") << QString() << QStringLiteral("армор класс")
        << QStringLiteral("(вес<2 или армор класс");
    // The text after the cursor stays as it is; only the word before the cursor is replaced.
    QTest::newRow("in the middle of the line")
        << QStringLiteral("вес<10 и ур") << QStringLiteral(">=5") << QStringLiteral("уровень")
        << QStringLiteral("вес<10 и уровень>=5");
    // The quote is expected to stay in front of the taken name.
    QTest::newRow("after a quote") << QStringLiteral("\"save vs sp") << QString()
                                   << QStringLiteral("save vs spell") << QStringLiteral("\"save vs spell");
}

void QueryTest::namesCompletedAtTheCursor() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, offered);
    QFETCH(QString, taken);
    QueryWindow w;
    // The popup can only be visible once the window itself is shown and exposed.
    w.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.main));
    const QStringList pane = paneTexts(w.main->output());
    auto* completer = child<QCompleter>(w.main, QStringLiteral("querycompleter"));
    QAbstractItemView* popup = completer->popup();

    // The trailing text is set first and the cursor put at 0 with focus, so the typed text goes in
    // front of it.
    w.query()->setText(after);
    w.query()->setCursorPosition(0);
    w.query()->setFocus();
    typeText(w.query(), before);
    QVERIFY(popup->isVisible());
    QStringList names;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        names << completer->completionModel()->index(row, 0).data().toString();
    // On failure the message lists every name offered.
    QVERIFY2(names.contains(offered), qPrintable(names.join(QStringLiteral(", "))));
    // Every name offered begins with what was typed of it.
    for (const QString& name : names)
        QVERIFY2(name.startsWith(completer->completionPrefix(), Qt::CaseInsensitive), qPrintable(name));

    // indexOf returns a size type, cast for index(); the row picked is the expected name's place
    // among those offered.
    popup->setCurrentIndex(completer->completionModel()->index(static_cast<int>(names.indexOf(offered)), 0));
    QTest::keyClick(popup, Qt::Key_Return);
    QCOMPARE(w.query()->text(), taken);
    QVERIFY(!popup->isVisible());
    // Enter took the name; it did not search (the unfinished query would have been said).
    QCOMPARE(paneTexts(w.main->output()), pane);
    QVERIFY(w.error()->isHidden());

    // After a blank, and after a joining word alone, nothing is offered.
    for (const QString& more : {QStringLiteral(" "), QStringLiteral("и")}) {
        typeText(w.query(), more);
        // On failure the message shows the line as it stood.
        QVERIFY2(!popup->isVisible(), qPrintable(w.query()->text()));
    }
}

void QueryTest::savedSearchesKeptOverRestartAndDeleted() {
    QueryWindow w;
    // A fresh folder has no saved searches; with the query empty, neither save nor delete is
    // enabled.
    QCOMPARE(w.saved()->count(), 0);
    QVERIFY(!w.button("savequery")->isEnabled()); // nothing to save
    QVERIFY(!w.button("deletequery")->isEnabled());

    ModalAnswerer answers;
    // The placeholder tells a dialog that proposed an empty name apart from one that was never
    // shown.
    QString offered = QStringLiteral("(not asked)");
    typeText(w.query(), QStringLiteral("уровень>=10 и хитролл>=3"));
    answers.expect(answerName(QStringLiteral("сильные"), &offered));
    QTest::mouseClick(w.button("savequery"), Qt::LeftButton);
    // Exactly one modal, the name dialog, identified by its object name and title.
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].objectName, QStringLiteral("searchname"));
    QCOMPARE(answers.seen()[0].title, QStringLiteral("Сохранить поиск"));
    // A search not yet saved is proposed no name.
    QCOMPARE(offered, QString());
    QCOMPARE(w.savedNames(), QStringList{QStringLiteral("сильные")});
    QCOMPARE(w.saved()->currentText(), QStringLiteral("сильные"));
    QVERIFY(w.button("deletequery")->isEnabled());

    w.query()->clear();
    typeText(w.query(), QStringLiteral("вес<2"));
    // Blanks around the typed name are expected to be dropped in both the list and the file.
    answers.expect(answerName(QStringLiteral("  лёгкие ")));
    QTest::mouseClick(w.button("savequery"), Qt::LeftButton);
    QCOMPARE(w.savedNames(), (QStringList{QStringLiteral("сильные"), QStringLiteral("лёгкие")}));
    // The file holds one "name = query" line per search, in list order.
    QCOMPARE(fileLines(w.folder.read(QStringLiteral("searches.opt"))),
             (QStringList{QStringLiteral("сильные = уровень>=10 и хитролл>=3"),
                          QStringLiteral("лёгкие = вес<2")}));
    // Lines are expected to end in carriage return and line feed.
    QVERIFY(w.folder.read(QStringLiteral("searches.opt")).find("\r\n") != std::string::npos);

    // Started again on the folder, the program lists them; a chosen one fills the line.
    w.restart();
    // After a restart no entry is chosen.
    QCOMPARE(w.saved()->currentIndex(), -1);
    QCOMPARE(w.savedNames(), (QStringList{QStringLiteral("сильные"), QStringLiteral("лёгкие")}));
    chooseEntry(w.saved(), 0);
    QCOMPARE(w.query()->text(), QStringLiteral("уровень>=10 и хитролл>=3"));
    // Enter with the query the chosen entry filled in searches: the long sword and the shield.
    QTest::keyClick(w.query(), Qt::Key_Return);
    QCOMPARE(w.found(), (QStringList{QStringLiteral("меч длинный"), QStringLiteral("щит")}));

    // Saved again under the name it was chosen by, the player is asked first, shown the old query:
    // "Нет" (and Enter, its default) keeps it, "Да" puts the new one in its place.
    w.query()->end(false);
    // Appended at the end, giving "уровень>=10 и хитролл>=3 и вес<10".
    typeText(w.query(), QStringLiteral(" и вес<10"));
    // Kept to show that answering "Нет" writes nothing.
    const std::string beforeReplace = w.folder.read(QStringLiteral("searches.opt"));
    // Stores the proposed name and accepts it unchanged with Enter, so the save goes under the
    // name the search was chosen by.
    const auto keepOffered = [&](QWidget* modal) {
        offered = qobject_cast<QInputDialog*>(modal)->textValue();
        QTest::keyClick(modal->findChild<QLineEdit*>(), Qt::Key_Return);
    };
    answers.expect(keepOffered);
    answers.expect([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    QTest::mouseClick(w.button("savequery"), Qt::LeftButton);
    QCOMPARE(offered, QStringLiteral("сильные"));
    // The seen list counts across the test: two name dialogs earlier, then this name dialog and
    // the question, so four, with the question at index 3.
    QCOMPARE(answers.seen().size(), 4);
    QCOMPARE(answers.seen()[3].objectName, QStringLiteral("questionbox"));
    QCOMPARE(answers.seen()[3].text,
             QStringLiteral(
                 "Поиск 'сильные' уже сохранён с запросом:\nуровень>=10 и хитролл>=3\nЗаменить его новым?"));
    QCOMPARE(w.folder.read(QStringLiteral("searches.opt")), beforeReplace);
    // Both expected answers were used, so no other modal came between them.
    QCOMPARE(answers.remaining(), 0);
    answers.expect(keepOffered);
    answers.expect(ModalAnswerer::click(QStringLiteral("yesbtn")));
    QTest::mouseClick(w.button("savequery"), Qt::LeftButton);
    // Four before, plus this name dialog and question, gives six; the replaced search keeps its
    // first place in the file.
    QCOMPARE(answers.seen().size(), 6);
    QCOMPARE(fileLines(w.folder.read(QStringLiteral("searches.opt"))),
             (QStringList{QStringLiteral("сильные = уровень>=10 и хитролл>=3 и вес<10"),
                          QStringLiteral("лёгкие = вес<2")}));

    // A name chosen and removed goes from the list and the file.
    chooseEntry(w.saved(), 1);
    QCOMPARE(w.query()->text(), QStringLiteral("вес<2"));
    QTest::mouseClick(w.button("deletequery"), Qt::LeftButton);
    QCOMPARE(w.savedNames(), QStringList{QStringLiteral("сильные")});
    // After the delete no entry is chosen and delete is disabled again.
    QCOMPARE(w.saved()->currentIndex(), -1);
    QVERIFY(!w.button("deletequery")->isEnabled());
    QCOMPARE(fileLines(w.folder.read(QStringLiteral("searches.opt"))),
             QStringList{QStringLiteral("сильные = уровень>=10 и хитролл>=3 и вес<10")});
    // The delete is expected to hold over a restart.
    w.restart();
    QCOMPARE(w.savedNames(), QStringList{QStringLiteral("сильные")});

    // Cancelled, the dialog saves nothing.
    typeText(w.query(), QStringLiteral("вес>1"));
    // Closing the dialog counts as cancelling; no unexpected modal, such as a refusal, may follow.
    answers.expect(ModalAnswerer::closeWindow());
    QTest::mouseClick(w.button("savequery"), Qt::LeftButton);
    QCOMPARE(w.savedNames(), QStringList{QStringLiteral("сильные")});
    QCOMPARE(answers.remaining(), 0);
    QCOMPARE(answers.unexpected(), 0);
}

void QueryTest::savingRefusesWhatWouldNotReadBack_data() {
    // Each row is expected to end in a refusal box with the given text.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("a name holding =")
        << QStringLiteral("вес<2") << QStringLiteral("a=b")
        << QStringLiteral("Имя поиска не может содержать \"=\" или перевод строки.");
    QTest::newRow("a blank name") << QStringLiteral("вес<2") << QStringLiteral("  ")
                                  << QStringLiteral("Пустое имя поиска.");
    // "вес<" is 4 characters, so the missing value is at character 5.
    QTest::newRow("a query that does not read")
        << QStringLiteral("вес<") << QStringLiteral("лёгкие")
        << QStringLiteral("Ошибка в запросе, знак 5: ожидалось значение после '<'");
    QTest::newRow("a name Windows-1251 lacks")
        << QStringLiteral("вес<2") << QStringLiteral("★")
        << QStringLiteral("Имя поиска содержит символы, которых нет в кодировке Windows-1251.");
}

void QueryTest::savingRefusesWhatWouldNotReadBack() {
    QFETCH(QString, query);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QueryWindow w;
    // Written before the restart so the program reads it at start; the earlier start read the
    // folder before the file existed.
    w.folder.write(QStringLiteral("searches.opt"), kSaved);
    w.restart();
    ModalAnswerer answers;
    typeText(w.query(), query);
    answers.expect(answerName(name));
    // The second modal is the refusal, closed with OK.
    answers.expect(ModalAnswerer::pressOk());
    QTest::mouseClick(w.button("savequery"), Qt::LeftButton);
    QCOMPARE(answers.seen().size(), 2);
    QCOMPARE(answers.seen()[1].objectName, QStringLiteral("refusalbox"));
    QCOMPARE(answers.seen()[1].title, QStringLiteral("Сохранённые поиски"));
    QCOMPARE(answers.seen()[1].text, message);
    // Refused, the save leaves the file byte for byte and the list as they were.
    QCOMPARE(w.folder.read(QStringLiteral("searches.opt")), kSaved);
    QCOMPARE(w.savedNames(), QStringList{QStringLiteral("мечи")});
}

void QueryTest::failedWriteKeepsTheFile_data() {
    QTest::addColumn<bool>("deleting");
    QTest::newRow("saving") << false;
    QTest::newRow("deleting") << true;
}

void QueryTest::failedWriteKeepsTheFile() {
    QFETCH(bool, deleting);
    QueryWindow w;
    w.folder.write(QStringLiteral("searches.opt"), kSaved);
    w.restart();
    // A folder where the scratch file would be written: the rewrite cannot begin.
    QVERIFY(QDir(w.folder.path()).mkdir(QStringLiteral("searches.tmp")));
    ModalAnswerer answers;
    if (deleting) {
        // Deleting expects only the refusal modal, with no question before it.
        chooseEntry(w.saved(), 0);
        answers.expect(ModalAnswerer::pressOk());
        QTest::mouseClick(w.button("deletequery"), Qt::LeftButton);
    } else {
        typeText(w.query(), QStringLiteral("вес<2"));
        answers.expect(answerName(QStringLiteral("лёгкие")));
        answers.expect(ModalAnswerer::pressOk());
        QTest::mouseClick(w.button("savequery"), Qt::LeftButton);
    }
    QCOMPARE(answers.remaining(), 0);
    // The refusal is the last modal seen.
    const SeenModal box = answers.seen().constLast();
    QCOMPARE(box.objectName, QStringLiteral("refusalbox"));
    const QStringList said = box.text.split(QLatin1Char('\n'));
    QCOMPARE(said.size(), 2);
    QCOMPARE(said[0], QStringLiteral("Не удалось записать файл searches.opt."));
    // The second line is "Причина: ", 9 characters, followed by a reason that must not be empty,
    // hence the size above 9.
    QVERIFY2(said[1].startsWith(QStringLiteral("Причина: ")) && said[1].size() > 9, qPrintable(said[1]));
    // The failed write must leave the file as it was and the list showing only "мечи".
    QCOMPARE(w.folder.read(QStringLiteral("searches.opt")), kSaved);
    QCOMPARE(w.savedNames(), QStringList{QStringLiteral("мечи")});
}

void QueryTest::unreadableFileIsSaidAtStart() {
    QueryWindow w;
    // The window set is destroyed before the folder is changed, so the next start reads the folder
    // afresh.
    w.windows.reset();
    // A folder in the file's place cannot be read as lines.
    QVERIFY(QDir(w.folder.path()).mkdir(QStringLiteral("searches.opt")));
    ModalAnswerer answers;
    // Expected before the restart, since the message appears while the program starts.
    answers.expect(ModalAnswerer::pressOk());
    w.restart();
    QCOMPARE(answers.seen().size(), 1);
    const QStringList said = answers.seen()[0].text.split(QLatin1Char('\n'));
    QCOMPARE(said.size(), 2);
    QCOMPARE(said[0], QStringLiteral("Не удалось прочитать файл searches.opt."));
    QVERIFY2(said[1].startsWith(QStringLiteral("Причина: ")), qPrintable(said[1]));
    // Unreadable, the file gives no saved searches.
    QCOMPARE(w.saved()->count(), 0);
}

// A saved search whose line an editor made longer than 255 bytes would run cut: it is said by
// name at start and not listed; the others are.
void QueryTest::overlongSavedSearchIsRefusedByName() {
    QueryWindow w;
    w.windows.reset();
    // The 250 x's are already 250 bytes, and the name with the start of the query puts the line
    // past 255.
    w.folder.write(QStringLiteral("searches.opt"),
                   kSaved + lines({"длинный = вес>1 и " + std::string(250, 'x')}));
    ModalAnswerer answers;
    answers.expect(ModalAnswerer::pressOk());
    w.restart();
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(answers.seen()[0].objectName, QStringLiteral("refusalbox"));
    QCOMPARE(
        answers.seen()[0].text,
        QStringLiteral("Сохранённый поиск 'длинный' не прочитан: его строка в файле searches.opt длиннее "
                       "255 знаков, и запрос был бы обрезан. Исправьте её в текстовом редакторе."));
    // The overlong search is left out; the other lines are still listed.
    QCOMPARE(w.savedNames(), QStringList{QStringLiteral("мечи")});
}

// Creates the application and runs every test slot; the moc include is needed because a Q_OBJECT
// class is defined in this file.
QTEST_MAIN(QueryTest)
#include "tst_query.moc"
