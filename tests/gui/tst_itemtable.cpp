// SPDX-License-Identifier: GPL-3.0-or-later
// The item table window driven as a player does: opened from the main window, sorted by header
// clicks, narrowed by typed words, a row opened into the result pane, the shown rows exported.
#include "GuiTestSupport.h"
#include "gui/common/LineColours.h"

#include "core/model/LineColour.h"
#include "core/text/Cp1251.h"
#include "gui/items/ItemTableWindow.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"
#include "support/PageData.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace zd;
using namespace zd::gui;
using namespace zd::test;

namespace {

std::string item(const char* name, const char* level, const char* hitroll) {
    std::string bytes = record(
        {W("Предмет '").str() + name + "'", W("Вес: 1, стоимость: 10, уровень: ").str() + level + "."});
    if (*hitroll) {
        // The change goes before the marker line.
        bytes.insert(bytes.size() - 14, W("ИзменЯет хитролл на ").str() + hitroll + ".\r\n");
    }
    return bytes;
}

struct TableSetup : FolderWindows {
    ItemTableWindow* window = nullptr;

    TableSetup()
        : FolderWindows(
              defaultBaseOptions("items.db"),
              {{QStringLiteral("items.db"),
                item("ring gold", "12", "2") + item("ring iron", "3", "") + item("amulet", "20", "5")}}) {
        window = &windows->table();
    }
    QTableView* table() const { return child<QTableView>(window, QStringLiteral("table")); }
    // The texts of a column, top to bottom.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < table()->model()->rowCount(); ++r)
            out << table()->model()->index(r, c).data().toString();
        return out;
    }
    int columnNamed(const QString& title) const {
        for (int c = 0; c < table()->model()->columnCount(); ++c)
            if (table()->model()->headerData(c, Qt::Horizontal).toString() == title) return c;
        return -1;
    }
    void clickHeader(int c, Qt::KeyboardModifiers modifiers = {}) const {
        QHeaderView* header = table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,
                          QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
    }
    QListWidget* record() const { return child<QListWidget>(window, QStringLiteral("record")); }
    // The lines of the record shown under the table.
    QStringList recordLines() const {
        QStringList out;
        if (!record()->isVisibleTo(window)) return out;
        for (int i = 0; i < record()->count(); ++i)
            out << record()->item(i)->text();
        return out;
    }
};

} // namespace

class ItemTableTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensFromTheMainWindowWithEveryItem();
    void sortsByNumbersWithAbsentValuesLast();
    void typedWordsNarrowTheRows();
    void theFilterHasTheFocus();
    void shiftClickSortsByASecondColumn();
    void anOpenedRowShowsItsRecordUnderTheTable();
    void aCommentIsCorrectedAndRemovedInTheRecordView();
    void exportsTheShownRowsAsAPage();
    void showsTheLastSearchsRecords();
    void versionsShowTheirNumberRangesAndLines();

private:
    QTemporaryDir m_settings;
};

void ItemTableTest::initTestCase() {
    // The remembered columns go to a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
}

void ItemTableTest::opensFromTheMainWindowWithEveryItem() {
    TableSetup s;
    QTest::mouseClick(child<QPushButton>(&s.windows->main(), QStringLiteral("tablebtn")), Qt::LeftButton);
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring gold"), QStringLiteral("ring iron"),
                                       QStringLiteral("amulet")}));
    QVERIFY(s.columnNamed(QStringLiteral("хитролл")) > 0);
    QCOMPARE(child<QLabel>(s.window, QStringLiteral("count"))->text(), QStringLiteral("Предметов: 3 из 3"));
    // Ctrl+T from the main window as well.
    s.window->hide();
    QTest::keyClick(&s.windows->main(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(s.window->isVisible());
}

void ItemTableTest::showsTheLastSearchsRecords() {
    TableSetup s;
    MainWindow& main = s.windows->main();
    auto* scope = child<QComboBox>(s.window, QStringLiteral("scope"));
    auto* choices = qobject_cast<QStandardItemModel*>(scope->model());
    QVERIFY(choices);
    // Before any search only the whole base can be shown.
    s.window->open();
    QVERIFY(!choices->item(1)->isEnabled());

    typeText(child<QLineEdit>(&main, QStringLiteral("search")), QStringLiteral("ring"));
    QTest::mouseClick(child<QPushButton>(&main, QStringLiteral("StartSearch")), Qt::LeftButton);
    s.window->open();
    QVERIFY(choices->item(1)->isEnabled());
    QCOMPARE(s.column(0).size(), 3);
    chooseEntry(scope, 1);
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring gold"), QStringLiteral("ring iron")}));
    QCOMPARE(child<QLabel>(s.window, QStringLiteral("count"))->text(), QStringLiteral("Предметов: 2 из 2"));
    // The rows of the search open their own records.
    const QModelIndex iron = s.table()->model()->index(1, 0);
    s.table()->doubleClicked(iron);
    const QStringList shown = s.recordLines();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), QStringLiteral("Предмет 'ring iron'"));

    // A search that finds nothing shows an empty table; choosing the whole base again shows all.
    auto* words = child<QLineEdit>(&main, QStringLiteral("search"));
    words->clear();
    typeText(words, QStringLiteral("amulet"));
    QTest::mouseClick(child<QPushButton>(&main, QStringLiteral("StartSearch")), Qt::LeftButton);
    s.window->open();
    QCOMPARE(s.column(0), QStringList({QStringLiteral("amulet")}));
    chooseEntry(scope, 0);
    QCOMPARE(s.column(0).size(), 3);
}

void ItemTableTest::sortsByNumbersWithAbsentValuesLast() {
    TableSetup s;
    s.window->open();
    const int level = s.columnNamed(QStringLiteral("Уровень"));
    const int hitroll = s.columnNamed(QStringLiteral("хитролл"));
    QVERIFY(level >= 0 && hitroll >= 0);
    // "3" before "12" before "20": numbers, not texts.
    s.clickHeader(level);
    QCOMPARE(s.column(level), QStringList({QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("20")}));
    s.clickHeader(level);
    QCOMPARE(s.column(level), QStringList({QStringLiteral("20"), QStringLiteral("12"), QStringLiteral("3")}));
    // The ring without a hit-roll line stays last in both directions.
    s.clickHeader(hitroll);
    QCOMPARE(s.column(hitroll), QStringList({QStringLiteral("2"), QStringLiteral("5"), QString()}));
    s.clickHeader(hitroll);
    QCOMPARE(s.column(hitroll), QStringList({QStringLiteral("5"), QStringLiteral("2"), QString()}));
}

void ItemTableTest::typedWordsNarrowTheRows() {
    TableSetup s;
    s.window->open();
    auto* filter = child<QLineEdit>(s.window, QStringLiteral("filter"));
    typeText(filter, QStringLiteral("ring"));
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring gold"), QStringLiteral("ring iron")}));
    typeText(filter, QStringLiteral(" iron"));
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring iron")}));
    QCOMPARE(child<QLabel>(s.window, QStringLiteral("count"))->text(), QStringLiteral("Предметов: 1 из 3"));
    filter->clear();
    QCOMPARE(s.table()->model()->rowCount(), 3);
    // Without regard to letter case, as the exported page's filter reads it.
    typeText(filter, QStringLiteral("RING Iron"));
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring iron")}));
}

// The table opens with the focus in its filter, and Ctrl+F brings it back there from the rows.
void ItemTableTest::theFilterHasTheFocus() {
    TableSetup s;
    s.window->open();
    QVERIFY(QTest::qWaitForWindowActive(s.window));
    auto* filter = child<QLineEdit>(s.window, QStringLiteral("filter"));
    QCOMPARE(QApplication::focusWidget(), filter);
    typeText(filter, QStringLiteral("ring"));
    s.table()->setFocus();
    QCOMPARE(QApplication::focusWidget(), s.table());
    QTest::keyClick(s.table(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), filter);
    QCOMPARE(filter->selectedText(), QStringLiteral("ring"));
}

// Shift and a header click sort the rows equal in the first column by a second one, each in its
// own direction; a plain click sorts by one column again.
void ItemTableTest::shiftClickSortsByASecondColumn() {
    TableSetup s;
    s.window->open();
    const int weight = s.columnNamed(QStringLiteral("Вес"));
    const int level = s.columnNamed(QStringLiteral("Уровень"));
    s.clickHeader(weight); // every weight is 1: the base's order
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring gold"), QStringLiteral("ring iron"),
                                       QStringLiteral("amulet")}));
    s.clickHeader(0, Qt::ShiftModifier);
    QCOMPARE(s.column(0), QStringList({QStringLiteral("amulet"), QStringLiteral("ring gold"),
                                       QStringLiteral("ring iron")}));
    s.clickHeader(0, Qt::ShiftModifier);
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring iron"), QStringLiteral("ring gold"),
                                       QStringLiteral("amulet")}));
    s.clickHeader(level);
    QCOMPARE(s.column(level), QStringList({QStringLiteral("3"), QStringLiteral("12"), QStringLiteral("20")}));
}

void ItemTableTest::anOpenedRowShowsItsRecordUnderTheTable() {
    // Where the player looks: under the table, coloured as the result pane colours it; the main
    // window's pane keeps what it showed.
    TableSetup s;
    s.windows->main().show();
    const QStringList pane = paneTexts(s.windows->main().output());
    s.window->open();
    QVERIFY(s.recordLines().isEmpty());
    const QModelIndex amulet = s.table()->model()->index(2, 0);
    s.table()->setCurrentIndex(amulet);
    s.table()->setFocus();
    QTest::keyClick(s.table(), Qt::Key_Return);
    QCOMPARE(s.recordLines(), QStringList({QStringLiteral("Предмет 'amulet'"),
                                           QStringLiteral("Вес: 1, стоимость: 10, уровень: 20."),
                                           QStringLiteral("ИзменЯет хитролл на 5.")}));
    QCOMPARE(s.record()->item(0)->foreground().color(), LineColours::colour(zd::LineColour::Red));
    QTRY_VERIFY(s.record()->isVisible() && s.record()->height() > 3 * s.record()->sizeHintForRow(0));
    QCOMPARE(paneTexts(s.windows->main().output()), pane);
    // No comment: nothing to correct.
    QVERIFY(!child<QPushButton>(s.window, QStringLiteral("editnote"))->isEnabled());
    QVERIFY(!child<QPushButton>(s.window, QStringLiteral("removenote"))->isEnabled());
}

// A comment of the record shown is corrected and removed there: the base holds the change, the row
// shows it, and undo brings the comment back.
void ItemTableTest::aCommentIsCorrectedAndRemovedInTheRecordView() {
    TableSetup s;
    const std::string withNote =
        record({W("Предмет 'ring gold'").str(), W("Вес: 1, стоимость: 10, уровень: 12.").str(),
                W("(для ловкача)").str()});
    s.folder.write(QStringLiteral("items.db"), withNote + item("amulet", "20", "5"));
    s.window->open();
    const int note = s.columnNamed(QStringLiteral("Примечание"));
    s.table()->setCurrentIndex(s.table()->model()->index(0, 0));
    s.table()->setFocus();
    QTest::keyClick(s.table(), Qt::Key_Return);
    // The comment, the last line, is chosen.
    QCOMPARE(s.record()->currentRow(), 2);
    auto* edit = child<QPushButton>(s.window, QStringLiteral("editnote"));
    auto* remove = child<QPushButton>(s.window, QStringLiteral("removenote"));
    QVERIFY(edit->isEnabled() && remove->isEnabled());

    ModalAnswerer answers;
    QString offered;
    answers.expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        offered = dialog->textValue();
        auto* line = modal->findChild<QLineEdit*>();
        line->selectAll();
        typeText(line, QStringLiteral("для вора\n"));
    });
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(offered, QStringLiteral("для ловкача"));
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("items.db"))).mid(0, 4),
             QStringList({QStringLiteral("Предмет 'ring gold'"),
                          QStringLiteral("Вес: 1, стоимость: 10, уровень: 12."), QStringLiteral("(для вора)"),
                          QStringLiteral("<<--VORN-->>")}));
    QCOMPARE(s.recordLines().value(2), QStringLiteral("(для вора)"));
    QCOMPARE(s.column(note).value(0), QStringLiteral("(для вора)"));
    QCOMPARE(child<QLabel>(s.window, QStringLiteral("recordsays"))->text(),
             QStringLiteral("Примечание изменено."));

    // Removed once the player agrees.
    answers.expect(ModalAnswerer::click(QStringLiteral("nobtn")));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(s.recordLines().size(), 3);
    answers.expect(ModalAnswerer::click(QStringLiteral("yesbtn")));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(answers.remaining(), 0);
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(answers.seen().constLast().objectName, QStringLiteral("questionbox"));
    QCOMPARE(answers.seen().constLast().text,
             QStringLiteral("Удалить примечание из описания предмета?\n(для вора)"));
    QCOMPARE(s.recordLines(), QStringList({QStringLiteral("Предмет 'ring gold'"),
                                           QStringLiteral("Вес: 1, стоимость: 10, уровень: 12.")}));
    QCOMPARE(s.column(note).value(0), QString());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(s.folder.read(QStringLiteral("items.db")),
             record({W("Предмет 'ring gold'").str(), W("Вес: 1, стоимость: 10, уровень: 12.").str()}) +
                 item("amulet", "20", "5"));
}

void ItemTableTest::exportsTheShownRowsAsAPage() {
    TableSetup s;
    s.window->open();
    auto* exportButton = child<QPushButton>(s.window, QStringLiteral("export"));
    QCOMPARE(exportButton->toolTip(),
             QStringLiteral("Сохранить показанные строки в файл CSV, JSON или HTML"));
    typeText(child<QLineEdit>(s.window, QStringLiteral("filter")), QStringLiteral("ring"));
    s.clickHeader(s.columnNamed(QStringLiteral("Уровень")));
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring iron"), QStringLiteral("ring gold")}));

    // The page by the type chosen in the dialog (a name typed without an ending gets the type's),
    // or by the name's ending whatever type is chosen.
    const QList<QPair<QString, QString>> saves = {
        {QStringLiteral("HTML (*.html)"), QStringLiteral("shown")},
        {QStringLiteral("CSV (*.csv)"), QStringLiteral("other.html")}};
    for (const auto& save : saves) {
        const QString type = save.first, typed = save.second;
        const QString name =
            typed.endsWith(QStringLiteral(".html")) ? typed : typed + QStringLiteral(".html");
        QStringList offered;
        ModalAnswerer answerer;
        answerer.expect([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) {
                modal->close();
                return;
            }
            offered = dialog->nameFilters();
            dialog->setDirectory(s.folder.path());
            dialog->selectNameFilter(type);
            auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(box != nullptr);
            box->setText(typed);
            static_cast<QDialog*>(dialog)->accept();
        });
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QCOMPARE(answerer.remaining(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(offered, QStringList({QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON (*.json)"),
                                       QStringLiteral("HTML (*.html)")}));
        QVERIFY(!s.folder.exists(QStringLiteral("shown")));
        const QString page = QString::fromUtf8(s.folder.read(name));
        QVERIFY2(page.startsWith(QStringLiteral("<!DOCTYPE html>")), qPrintable(name));
        // The rows shown, in the order shown, in the page's data: the iron ring (record 2) before
        // the gold one (record 1).
        QStringList rows;
        try {
            for (const auto& row : zd::test::readPageTable(page.toStdString()).rows)
                rows << QString::fromStdString(row.at(0).text + " " + row.at(1).text);
        } catch (const zd::test::PageDataError& e) {
            QFAIL(e.what());
        }
        QCOMPARE(rows, QStringList({QStringLiteral("2 ring iron"), QStringLiteral("1 ring gold")}));
        QVERIFY(!page.contains(QStringLiteral("amulet")));
        // The shown rows' records, each line led by the digit of the colour the result pane gives
        // it (red 0, lime 2, white 6).
        QVERIFY(page.contains(
            QStringLiteral("\"1\":[\"0Предмет 'ring gold'\",\"6Вес: 1, стоимость: 10, уровень: 12.\","
                           "\"2ИзменЯет хитролл на 2.\"]")));
        QVERIFY(page.contains(QStringLiteral("\"2\":[\"0Предмет 'ring iron'\"")));
    }
}

QTEST_MAIN(ItemTableTest)
// Versions kept beside the base: their number in a column of their own, a hitroll that differs
// as its range, sorted by its best value, and the versions listed under the opened record with
// the lines that differ in bold.
void ItemTableTest::versionsShowTheirNumberRangesAndLines() {
    TableSetup s;
    // The gold ring identified twice more: hitroll 6, then 2 again with another weight.
    const std::string rolled = item("ring gold", "12", "6");
    std::string heavier = item("ring gold", "12", "2");
    heavier.replace(heavier.find(W("Вес: 1").str()), 6, W("Вес: 4").str());
    s.folder.write(QStringLiteral("items.db.versions"), rolled + heavier);
    s.window->open();
    const int versions = s.columnNamed(QStringLiteral("Версий"));
    const int hitroll = s.columnNamed(QStringLiteral("хитролл"));
    const int weight = s.columnNamed(QStringLiteral("Вес"));
    QVERIFY(versions > 0 && hitroll > versions && weight > 0);
    QCOMPARE(s.column(versions), QStringList({QStringLiteral("2"), QString(), QString()}));
    QCOMPARE(s.column(hitroll), QStringList({QStringLiteral("2–6"), QString(), QStringLiteral("5")}));
    QCOMPARE(s.column(weight),
             QStringList({QStringLiteral("1–4"), QStringLiteral("1"), QStringLiteral("1")}));
    // Sorted from the highest hitroll: the ring that rolled 6 comes before the amulet's 5.
    s.clickHeader(hitroll);
    s.clickHeader(hitroll);
    QCOMPARE(s.column(0), QStringList({QStringLiteral("ring gold"), QStringLiteral("amulet"),
                                       QStringLiteral("ring iron")}));

    s.table()->setCurrentIndex(s.table()->model()->index(0, 0));
    s.table()->setFocus();
    QTest::keyClick(s.table(), Qt::Key_Return);
    QCOMPARE(s.recordLines(),
             QStringList({QStringLiteral("Предмет 'ring gold'"),
                          QStringLiteral("Вес: 1, стоимость: 10, уровень: 12."),
                          QStringLiteral("ИзменЯет хитролл на 2."), QStringLiteral("Версия № 1:"),
                          QStringLiteral("Вес: 1, стоимость: 10, уровень: 12."),
                          QStringLiteral("ИзменЯет хитролл на 6."), QStringLiteral("Версия № 2:"),
                          QStringLiteral("Вес: 4, стоимость: 10, уровень: 12."),
                          QStringLiteral("ИзменЯет хитролл на 2.")}));
    QList<bool> bold;
    for (int i = 0; i < s.record()->count(); ++i)
        bold << s.record()->item(i)->font().bold();
    QCOMPARE(bold, QList<bool>({false, false, false, false, false, true, false, true, false}));
    // A version's line is coloured as the record's are; its lines take no comment correction.
    QCOMPARE(s.record()->item(5)->foreground().color(),
             LineColours::colour(zd::lineColour(W("ИзменЯет хитролл на 6.").str())));
    s.record()->setCurrentRow(5);
    QVERIFY(!child<QPushButton>(s.window, QStringLiteral("editnote"))->isEnabled());

    // A version goes from the record view: the button takes the version whose row is chosen.
    auto* removeVersion = child<QPushButton>(s.window, QStringLiteral("removeversion"));
    QVERIFY(removeVersion->isEnabled());
    s.record()->setCurrentRow(1);
    QVERIFY(!removeVersion->isEnabled());
    s.record()->setCurrentRow(6);
    QVERIFY(removeVersion->isEnabled());
    ModalAnswerer answers;
    answers.expect(ModalAnswerer::click(QStringLiteral("yesbtn")));
    QTest::mouseClick(removeVersion, Qt::LeftButton);
    QCOMPARE(answers.remaining(), 0);
    QCOMPARE(s.folder.read(QStringLiteral("items.db.versions")), rolled);
    QCOMPARE(s.column(s.columnNamed(QStringLiteral("Версий"))),
             QStringList({QStringLiteral("1"), QString(), QString()}));
    QVERIFY(child<QLabel>(s.window, QStringLiteral("count"))
                ->text()
                .startsWith(QStringLiteral("Версия 2 предмета")));

    // A store that cannot be read (a folder in its place): the table shows the base all the same,
    // and says so under it.
    QVERIFY(QFile::remove(s.folder.filePath(QStringLiteral("items.db.versions"))));
    QVERIFY(QDir().mkdir(s.folder.filePath(QStringLiteral("items.db.versions"))));
    s.window->open();
    QCOMPARE(s.columnNamed(QStringLiteral("Версий")), -1);
    QCOMPARE(s.column(s.columnNamed(QStringLiteral("хитролл"))),
             QStringList({QStringLiteral("2"), QString(), QStringLiteral("5")}));
    QCOMPARE(child<QLabel>(s.window, QStringLiteral("count"))->text(),
             QStringLiteral("Предметов: 3 из 3. Хранилище версий прочитано не целиком: показаны версии, "
                            "прочитанные до сбоя"));
}

#include "tst_itemtable.moc"
