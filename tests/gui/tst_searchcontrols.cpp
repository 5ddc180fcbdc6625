// The search controls say what they are and refuse what cannot be a query: numbers only in the
// level fields, a typed type that names no type said in the status instead of searching every
// type, a parameter list that opens wide enough for its longest entry, thickness boxes with their
// numbers.

#include "GuiTestSupport.h"

#include "search/ResultPane.h"
#include "shell/MainWindow.h"
#include "shell/WindowSet.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

struct ControlsSetup {
    Folder folder;
    std::unique_ptr<WindowSet> windows;
    MainWindow* main = nullptr;

    ControlsSetup() {
        folder.write(QStringLiteral("intro"), "intro");
        folder.write(QStringLiteral("base.opt"), lines({"defbase = a.db", "a.db = 00000", "clearlines = 0"}));
        folder.write(
            QStringLiteral("a.db"),
            record({W("Предмет 'меч'").str(), W(" это оружие, эту вещь можно взять в правую руку.").str()}) +
                record({W("Предмет 'шлем'").str(), W(" это броня, эту вещь можно одеть на голову.").str()}));
        windows = std::make_unique<WindowSet>(folder.workspace());
        main = &windows->main();
        main->show();
    }
    template <class T> T* get(const char* name) const { return child<T>(main, QString::fromLatin1(name)); }
    QString status() const { return get<QLabel>("status")->text(); }
};

} // namespace

class SearchControlsTest : public QObject {
    Q_OBJECT
private slots:
    void levelFieldsTakeNumbersOnly();
    void aTypeThatNamesNoTypeIsSaidNotSearched();
    void parameterListOpensAsWideAsItsLongestEntry();
    void thicknessBoxesCarryTheirNumbers();
};

void SearchControlsTest::levelFieldsTakeNumbersOnly() {
    ControlsSetup s;
    for (const char* name : {"Lmin", "Lmax"}) {
        auto* level = s.get<QLineEdit>(name);
        level->clear();
        typeText(level, QStringLiteral("1x2-а"));
        QCOMPARE(level->text(), QStringLiteral("12"));
        level->clear();
        typeText(level, QStringLiteral("-5"));
        QCOMPARE(level->text(), QStringLiteral("-5"));
    }
}

void SearchControlsTest::aTypeThatNamesNoTypeIsSaidNotSearched() {
    ControlsSetup s;
    auto* type = s.get<QComboBox>("tip");
    const QStringList before = paneTexts(s.main->output());
    type->setEditText(QStringLiteral("шляпа"));
    QTest::mouseClick(s.get<QPushButton>("StartSearch"), Qt::LeftButton);
    QCOMPARE(s.status(), QStringLiteral("Нет такого типа предмета: «шляпа». Выберите тип из списка."));
    // Nothing was searched: the pane shows what it showed.
    QCOMPARE(paneTexts(s.main->output()), before);
    // A type of the list searches as before.
    type->setEditText(QStringLiteral("голова"));
    QTest::mouseClick(s.get<QPushButton>("StartSearch"), Qt::LeftButton);
    QCOMPARE(paneTexts(s.main->output()).value(0), QStringLiteral("Предмет 'шлем'"));
    QCOMPARE(s.status(), QStringLiteral("Поиск завершен. Найдено предметов: 1"));
}

void SearchControlsTest::parameterListOpensAsWideAsItsLongestEntry() {
    ControlsSetup s;
    auto* params = s.get<QComboBox>("statlist");
    int widest = 0;
    for (int i = 0; i < params->count(); ++i)
        widest = std::max(widest, params->view()->fontMetrics().horizontalAdvance(params->itemText(i)));
    QVERIFY(widest > params->width());
    QVERIFY(params->view()->minimumWidth() >= widest);
}

void SearchControlsTest::thicknessBoxesCarryTheirNumbers() {
    ControlsSetup s;
    for (int i = 1; i <= 8; ++i)
        QCOMPARE(s.get<QCheckBox>(qPrintable(QStringLiteral("t%1").arg(i)))->toolTip(),
                 QStringLiteral("Толщина, знак %1 из 8").arg(i));
}

QTEST_MAIN(SearchControlsTest)
#include "tst_searchcontrols.moc"
