// SPDX-License-Identifier: GPL-3.0-or-later
// The item table window driven as a player does: opened from the main window, sorted by header
// clicks, narrowed by typed words, a row opened into the result pane, the shown rows exported.
#include "GuiTestSupport.h"

#include "items/ItemTableWindow.h"
#include "search/ResultPane.h"
#include "shell/MainWindow.h"
#include "shell/WindowSet.h"
#include "storage/Cp1251.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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

struct TableSetup {
    Folder folder;
    std::unique_ptr<WindowSet> windows;
    ItemTableWindow* window = nullptr;

    TableSetup() {
        folder.write(QStringLiteral("intro"), "intro");
        folder.write(QStringLiteral("base.opt"),
                     lines({"defbase = items.db", "items.db = 00000", "clearlines = 0"}));
        folder.write(QStringLiteral("items.db"),
                     item("ring gold", "12", "2") + item("ring iron", "3", "") + item("amulet", "20", "5"));
        windows = std::make_unique<WindowSet>(folder.workspace());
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
    void clickHeader(int c) const {
        QHeaderView* header = table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + 5, header->height() / 2));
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
    void anOpenedRowShowsItsRecordInTheResultPane();
    void exportsTheShownRowsAsAPage();
    void showsTheLastSearchsRecords();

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
    const QStringList pane = paneTexts(main.output());
    QVERIFY(!pane.isEmpty());
    QCOMPARE(pane.first(), QStringLiteral("Предмет 'ring iron'"));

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
}

void ItemTableTest::anOpenedRowShowsItsRecordInTheResultPane() {
    // As a search shows a found record: its lines, then the separator.
    TableSetup s;
    s.window->open();
    const QModelIndex amulet = s.table()->model()->index(2, 0);
    s.table()->setCurrentIndex(amulet);
    s.table()->setFocus();
    QTest::keyClick(s.table(), Qt::Key_Return);
    QCOMPARE(paneTexts(s.windows->main().output()),
             QStringList({QStringLiteral("Предмет 'amulet'"),
                          QStringLiteral("Вес: 1, стоимость: 10, уровень: 20."),
                          QStringLiteral("ИзменЯет хитролл на 5."), QStringLiteral("<--==-->")}));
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

    // The page by the type chosen in the dialog, or by the name's ending whatever type is chosen.
    const QList<QPair<QString, QString>> saves = {
        {QStringLiteral("HTML (*.html)"), QStringLiteral("shown")},
        {QStringLiteral("CSV (*.csv)"), QStringLiteral("shown.html")}};
    for (const auto& save : saves) {
        const QString type = save.first, name = save.second;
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
            box->setText(name);
            static_cast<QDialog*>(dialog)->accept();
        });
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QCOMPARE(answerer.remaining(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(offered, QStringList({QStringLiteral("CSV (*.csv)"), QStringLiteral("JSON (*.json)"),
                                       QStringLiteral("HTML (*.html)")}));
        const QString page = QString::fromUtf8(s.folder.read(name));
        QVERIFY2(page.startsWith(QStringLiteral("<!DOCTYPE html>")), qPrintable(name));
        // The rows shown, in the order shown, in the page's data (each row led by its parameters'
        // cells, then the record number and the name): the iron ring (record 2) before the gold
        // one (record 1).
        const int iron = page.indexOf(QStringLiteral(",2,\"ring iron\","));
        const int gold = page.indexOf(QStringLiteral(",1,\"ring gold\","));
        QVERIFY(iron > 0 && gold > iron);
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
#include "tst_itemtable.moc"
