// SPDX-License-Identifier: GPL-3.0-or-later
// Log lines are the game's and other players' text: whatever markup they hold (HTML, RTF, links,
// images) is shown as the characters it is made of, in the result pane, the repair pane, the
// confirmation dialog, the status line and the error box; nothing is loaded or run.
#include "GuiTestSupport.h"

#include "gui/comments/CommentWindow.h"
#include "gui/repair/RepairWindow.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace zd::test;
using zd::gui::WindowSet;

namespace {

// Lines that a rich-text reader would act upon.
const QStringList kMarkup = {
    QStringLiteral("<b>bold</b> <i>it</i>"),
    QStringLiteral("<img src=\"file:///etc/passwd\"> <a href=\"http://example.invalid/\">link</a>"),
    QStringLiteral("{\\rtf1\\ansi {\\b bold}\\par}"),
    QStringLiteral("&lt;&amp; <script>alert(1)</script>"),
};

std::string markupRecord() {
    std::string bytes = lines(
        {W("Предмет 'markup <b>ring</b>'").str(), W(" это броня, эту вещь можно одеть на палец.").str()});
    for (const auto& l : kMarkup)
        bytes += toCp(l) + "\r\n";
    return bytes + "<<--VORN-->>\r\n";
}

// Whether any fragment of the document carries a link or an image.
bool hasLinkOrImage(const QTextDocument* doc) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() || f.isImageFormat()) return true;
        }
    return false;
}

// Whether any run of the result pane's lines carries a link or an image.
bool hasLinkOrImage(const zd::gui::ResultPane* pane) {
    for (std::int64_t i = 0; i < pane->blockCount(); ++i)
        for (const QTextLayout::FormatRange& range : pane->lineFormats(i))
            if (range.format.isAnchor() || range.format.isImageFormat()) return true;
    return false;
}

struct Setup : FolderWindows {
    explicit Setup(const std::string& opts)
        : FolderWindows(opts, {{QStringLiteral("items.db"), markupRecord()}}) {}
    QWidget* main() const { return &windows->main(); }
};

} // namespace

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void resultPaneShowsMarkupAsText();
    void repairPaneAndDialogShowMarkupAsText();
    void statusAndErrorBoxShowMarkupAsText();
};

void PlainTextTest::resultPaneShowsMarkupAsText() {
    Setup s(lines({"defbase = items.db", "items.db = 00000", "clearlines = 0"}));
    QTest::mouseClick(child<QPushButton>(s.main(), QStringLiteral("StartSearch")), Qt::LeftButton);
    auto* pane = child<zd::gui::ResultPane>(s.main(), QStringLiteral("Output"));
    QStringList expected = {QStringLiteral("Предмет 'markup <b>ring</b>'"),
                            QStringLiteral(" это броня, эту вещь можно одеть на палец.")};
    expected += kMarkup;
    expected += QStringLiteral("<--==-->");
    QCOMPARE(paneTexts(pane), expected);
    QVERIFY(!hasLinkOrImage(pane));
}

void PlainTextTest::repairPaneAndDialogShowMarkupAsText() {
    Setup s(lines({"defbase = items.db", "items.db = 00000", "clearlines = 0"}));
    // The listing of items without effects shows the record in the repair pane.
    QTest::mouseClick(child<QPushButton>(s.main(), QStringLiteral("BitBtn2")), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&s.windows->repair(), QStringLiteral("nchangebtn")), Qt::LeftButton);
    auto* dout = child<QPlainTextEdit>(&s.windows->repair(), QStringLiteral("dout"));
    QVERIFY(paneTexts(dout).contains(kMarkup.at(1)));
    QVERIFY(!hasLinkOrImage(dout->document()));

    // The comment confirmation shows it in the dialog.
    QTest::mouseClick(child<QPushButton>(s.main(), QStringLiteral("BitBtn1")), Qt::LeftButton);
    auto* comment = &s.windows->comment();
    child<QLineEdit>(comment, QStringLiteral("keyw"))->setText(QStringLiteral("markup"));
    child<QLineEdit>(comment, QStringLiteral("comm"))->setText(QStringLiteral("<b>note</b>"));
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::click(QStringLiteral("cancelbtn")));
    QTest::mouseClick(child<QPushButton>(comment, QStringLiteral("startbtn")), Qt::LeftButton);
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(answerer.seen().at(0).pane.contains(kMarkup.at(0)));
    QVERIFY(answerer.seen().at(0).pane.contains(kMarkup.at(2)));
}

void PlainTextTest::statusAndErrorBoxShowMarkupAsText() {
    // A default base whose name holds markup, and a level text that does.
    // (No "/" in it: such a name is refused as one that leaves the folder.)
    Setup s(lines({"defbase = <b>x<b>.db", "items.db = 00000", "clearlines = 0"}));
    auto* status = child<QLabel>(s.main(), QStringLiteral("status"));
    QCOMPARE(status->text(), QStringLiteral("Файл <b>x<b>.db не найден"));
    QCOMPARE(status->textFormat(), Qt::PlainText);

    s.folder.write(QStringLiteral("items.db"),
                   record({W("Предмет 'ring'").str(), W("Вес: 1, стоимость: 2, уровень: <b.").str()}));
    auto* files = child<QComboBox>(s.main(), QStringLiteral("filelist"));
    chooseEntry(files, files->findText(QStringLiteral("items.db")));
    child<QLineEdit>(s.main(), QStringLiteral("Lmin"))->setText(QStringLiteral("1"));
    ModalAnswerer answerer;
    answerer.expect([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        ModalAnswerer::pressOk()(modal);
    });
    QTest::mouseClick(child<QPushButton>(s.main(), QStringLiteral("StartSearch")), Qt::LeftButton);
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("'<b' is not a valid integer value."));
}

QTEST_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
