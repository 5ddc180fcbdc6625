// SPDX-License-Identifier: GPL-3.0-or-later
// The search controls say what they are and refuse what cannot be a query: numbers only in the
// level fields, a typed type that names no type said in the status instead of searching every
// type, a parameter list that opens wide enough for its longest entry, thickness boxes with their
// numbers; and the two dark colours of the pane swapped for readable ones when the player asks.

#include "GuiTestSupport.h"

#include "gui/common/LineColours.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/AboutWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

struct ControlsSetup : FolderWindows {
    MainWindow* main = nullptr;

    ControlsSetup()
        : FolderWindows(defaultBaseOptions("a.db"),
                        {{QStringLiteral("a.db"),
                          record({W("Предмет 'меч'").str(),
                                  W(" это оружие, эту вещь можно взять в правую руку.").str()}) +
                              record({W("Предмет 'шлем'").str(),
                                      W(" это броня, эту вещь можно одеть на голову.").str()})}}) {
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
    void contrastColoursFromTheAboutWindow();

private:
    QTemporaryDir m_settings;

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path())); }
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

void SearchControlsTest::contrastColoursFromTheAboutWindow() {
    ControlsSetup s;
    s.folder.write(QStringLiteral("a.db"), record({W("Предмет 'посох'").str(),
                                                   W("ИзменЯет силу на -1.").str(), W("(мой посох)").str()}));
    auto* contrast = child<QCheckBox>(&s.windows->about(), QStringLiteral("contrast"));
    QCOMPARE(contrast->text(), QStringLiteral("контрастные цвета"));
    QVERIFY(!contrast->isChecked());
    auto colours = [&s] {
        QTest::mouseClick(s.get<QPushButton>("StartSearch"), Qt::LeftButton);
        QList<QColor> out;
        for (const PaneLine& line : paneLines(s.main->output()))
            out << line.colour;
        return out;
    };
    const QList<QColor> palette = colours();
    QCOMPARE(palette.value(1), QColor(0, 0x80, 0)); // a lowered parameter: dark green
    QCOMPARE(palette.value(2), QColor(0, 0, 0xff)); // a note: pure blue

    // The lines shown already take the new colours at once, a line added as text among them.
    s.main->output()->appendLine(QStringLiteral("(примечание)"),
                                 zd::gui::LineColours::colour(zd::LineColour::Blue));
    auto shown = [&s] {
        QList<QColor> out;
        for (const PaneLine& line : paneLines(s.main->output()))
            out << line.colour;
        return out;
    };
    contrast->click();
    const QList<QColor> recoloured = shown();
    QCOMPARE(recoloured.value(1), zd::gui::LineColours::colour(zd::LineColour::Green));
    QCOMPARE(recoloured.value(2), zd::gui::LineColours::colour(zd::LineColour::Blue));
    QCOMPARE(recoloured.constLast(), zd::gui::LineColours::colour(zd::LineColour::Blue));
    QVERIFY(recoloured.value(2) != palette.value(2));
    const QList<QColor> readable = colours();
    QCOMPARE(readable, recoloured.mid(0, readable.size()));
    QCOMPARE(readable.value(0), palette.value(0));
    for (int line : {1, 2}) {
        QVERIFY(readable.value(line) != palette.value(line));
        // Light enough to read on black.
        QVERIFY2(readable.value(line).lightness() >= 120, qPrintable(readable.value(line).name()));
    }
    QVERIFY(readable.value(1) != QColor(0, 0xff, 0)); // still told apart from a raised one (lime)
    // Remembered for the player: a new start reads it.
    QVERIFY(QSettings().value(QStringLiteral("pane/contrastColours")).toBool());
    contrast->click();
    QCOMPARE(colours(), palette);
}

QTEST_MAIN(SearchControlsTest)
#include "tst_searchcontrols.moc"
