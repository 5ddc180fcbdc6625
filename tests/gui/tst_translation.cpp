// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own texts in Russian once its translation is loaded, as the program does at its
// start: the text fields' context menu, the file dialog, the standard buttons.

#include "GuiTestSupport.h"

#include "gui/common/Translation.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void contextMenuOfATextField();
    void fileDialog();
    void fileDialogTypeColumn();
    void standardButtons();
};

void TranslationTest::initTestCase() {
    QVERIFY2(zd::gui::loadToolkitTranslation(*QCoreApplication::instance()),
             "the toolkit's Russian translation (qt6-translations-l10n) is not installed");
}

void TranslationTest::contextMenuOfATextField() {
    QLineEdit edit;
    edit.setText(QStringLiteral("меч"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(texts.contains(QStringLiteral("Копировать")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(texts.contains(QStringLiteral("Вставить")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(!texts.contains(QStringLiteral("Copy")));
}

void TranslationTest::fileDialog() {
    QFileDialog dialog(nullptr, QStringLiteral("Выберите лог"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text().remove(QLatin1Char('&'));
    // "Look in:", "File name:" and "Files of type:" in Russian.
    QVERIFY2(labels.contains(QStringLiteral("Имя файла:")), qPrintable(labels.join(QLatin1Char('|'))));
    QVERIFY(!labels.contains(QStringLiteral("File name:")));
}

// The file dialog's type column: a folder is "Папка" beside the Russian names of the other
// columns, not the English "Folder".
void TranslationTest::fileDialogTypeColumn() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("logs")));
    QFile file(dir.filePath(QStringLiteral("game.log")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(dir.path());
    QTRY_COMPARE(model.rowCount(root), 2);
    // A file's type is its kind's description in the system's own language (the MIME database).
    const QModelIndex folder = model.index(dir.filePath(QStringLiteral("logs")));
    QCOMPARE(model.index(folder.row(), 2, root).data().toString(), QStringLiteral("Папка"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Тип"));
}

void TranslationTest::standardButtons() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

QTEST_MAIN(TranslationTest)
#include "tst_translation.moc"
