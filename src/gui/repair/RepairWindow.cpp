// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/repair/RepairWindow.h"
#include "core/texts/Texts.h"

#include "core/repair/Repair.h"
#include "gui/common/Convert.h"
#include "gui/common/Icons.h"
#include "gui/common/ModalDialog.h"
#include "gui/common/Session.h"
#include "gui/common/WaitCursor.h"
#include "gui/common/WindowFrame.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

// Texts shown in the window: the caption, each button's tooltip, the dialog's caption and answers,
// and the notice shown in place of a report when typed text cannot be converted exactly.
const QString kCaption = QStringLiteral("Исправление базы");
const QString kDoubleHint = QStringLiteral("Удалить дубликаты вещей из базы.");
const QString kNchangeHint = QStringLiteral("Вывести вещи, которые не влияют на параметры персонажа.");
const QString kAdditemHint = QStringLiteral("Добавить познание предмета вручную.");
const QString kFixstrHint = QStringLiteral("Удалить \"неправильные\" строки");
// What the pane holds from construction until showAndClear first empties it.
const QString kInitialText = QStringLiteral("dout");
const QString kAddCaption = QStringLiteral("Добавление предмета в базу");
const QString kAddYes = QStringLiteral("Добавить");
const QString kAddCancel = QStringLiteral("Отмена");
const QString kNotInCodePage = QStringLiteral(
    "Текст содержит символы, которых нет в кодировке Windows-1251. Предмет не добавлен в базу.");

// A fixed 25 by 25 button showing a standard style icon at 17 by 17, with the given object name
// and tooltip.
QPushButton* makeGlyphButton(QWidget* parent, const QString& name, QStyle::StandardPixmap picture,
                             const QString& hint) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(glyph(picture));
    button->setIconSize(QSize(17, 17));
    button->setToolTip(hint);
    button->setFixedSize(25, 25);
    return button;
}

} // namespace

// Builds the four buttons and the report pane, lays them out, and connects each button to its
// operation on the current base.
RepairWindow::RepairWindow(Session& session, ModalDialog& modal, QWidget* parent)
    : QWidget(parent, kWindowFlags), m_session(session), m_modal(modal) {
    setUpWindow(this, QStringLiteral("Form7"), kCaption, QSize(593, 451));

    m_double = makeGlyphButton(this, QStringLiteral("DoubleBtn"), QStyle::SP_TrashIcon, kDoubleHint);
    m_nchange =
        makeGlyphButton(this, QStringLiteral("nchangebtn"), QStyle::SP_FileDialogContentsView, kNchangeHint);
    m_additem = makeGlyphButton(this, QStringLiteral("additembtn"), QStyle::SP_FileIcon, kAdditemHint);
    m_fixstr = makeGlyphButton(this, QStringLiteral("fixstrbtn"), QStyle::SP_DialogResetButton, kFixstrHint);

    // The report is read only, in the system's fixed-width font, wrapped at the pane's width so no
    // horizontal bar is needed, with undo off.
    m_dout = new QPlainTextEdit(this);
    m_dout->setObjectName(QStringLiteral("dout"));
    m_dout->setReadOnly(true);
    m_dout->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_dout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_dout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_dout->setUndoRedoEnabled(false);
    m_dout->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_dout->setPlainText(kInitialText);

    // The buttons in a row over the report, which takes the room the window gains.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    for (QWidget* button : {m_double, m_nchange, m_additem, m_fixstr})
        buttons->addWidget(button);
    // The stretch after the buttons keeps them at the left as the window widens.
    buttons->addStretch(1);
    auto* window = new QVBoxLayout(this);
    setWindowMargins(window);
    window->addLayout(buttons);
    window->addWidget(m_dout, 1);

    connect(m_double, &QPushButton::clicked, this, &RepairWindow::removeDuplicates);
    connect(m_nchange, &QPushButton::clicked, this, &RepairWindow::listEffectlessItems);
    connect(m_additem, &QPushButton::clicked, this, &RepairWindow::addItemByHand);
    connect(m_fixstr, &QPushButton::clicked, this, &RepairWindow::removeWrongLines);
}

// The window is shown first, and the report of an earlier operation is then emptied.
void RepairWindow::showAndClear() {
    showWindow(this);
    m_dout->clear();
}

// Each report line is converted from the base's code page, and the lines are joined with '\n' to
// replace the pane's whole text; an empty cause adds no line.
void RepairWindow::showReport(const zd::RepairResult& result) {
    QStringList text;
    for (const std::string& line : result.reportLines())
        text << fromCp(line);
    // The system's cause of a failure stands under the report's last line, which says it.
    const std::string cause = zd::causeLine(result.outcome);
    if (!cause.empty()) text << fromCp(cause);
    m_dout->setPlainText(text.join(QLatin1Char('\n')));
}

// The pane is emptied before the run. The WaitCursor lives only inside the lambda, so the cursor
// is restored before the report is drawn. The session's status changes only when the result
// carries a count.
void RepairWindow::removeDuplicates() {
    m_dout->clear();
    const zd::RepairResult result = [this] {
        const WaitCursor wait;
        return zd::RemoveDuplicates(m_session.workspace(), m_session.currentBase());
    }();
    showReport(result);
    // A rewritten base has its records in other places: the last search's are not found again.
    if (!result.outcome.failed()) m_session.forgetLastFound();
    if (!result.countStatus.empty()) m_session.setStatus(fromCp(result.countStatus));
}

// Only reads the base: the last search's records are kept and the status is left as it is.
void RepairWindow::listEffectlessItems() {
    m_dout->clear();
    const zd::RepairResult result = [this] {
        const WaitCursor wait;
        return zd::ListEffectlessItems(m_session.workspace(), m_session.currentBase());
    }();
    showReport(result);
}

// The dialog is given its caption, an empty editable pane, Yes and Cancel answers and no question
// before it is shown. The typed lines are converted whether or not the user confirmed, and the
// confirmation is passed on to AddItemByHand.
void RepairWindow::addItemByHand() {
    m_dout->clear();
    m_modal.setCaption(kAddCaption);
    m_modal.clearPane();
    m_modal.setYesCaption(kAddYes);
    m_modal.setCancelCaption(kAddCancel);
    m_modal.setNoVisible(false);
    m_modal.setQuestion(QString());
    m_modal.setReadOnly(false);
    const int answer = m_modal.showModal();
    const bool confirmed = answer == ModalDialog::Yes;

    bool exact = true;
    std::vector<std::string> lines;
    for (const QString& line : m_modal.lines()) {
        bool lineExact = true;
        lines.push_back(toCp(line, &lineExact));
        exact = exact && lineExact;
    }
    // An identification is stored exactly as typed or not at all: a character the base's code
    // page cannot hold would silently become another one.
    if (confirmed && !exact) {
        m_dout->setPlainText(kNotInCodePage);
        return;
    }
    const zd::RepairResult result =
        zd::AddItemByHand(m_session.workspace(), m_session.currentBase(), lines, confirmed);
    showReport(result);
    // The last search's found records are not forgotten here; only the status changes, and only
    // when the result carries a count.
    if (!result.countStatus.empty()) m_session.setStatus(fromCp(result.countStatus));
}

// Follows the same steps as removeDuplicates: empty the pane, run under a wait cursor, show the
// report, and after success forget the last search's records.
void RepairWindow::removeWrongLines() {
    m_dout->clear();
    const zd::RepairResult result = [this] {
        const WaitCursor wait;
        return zd::RemoveWrongLines(m_session.workspace(), m_session.currentBase());
    }();
    showReport(result);
    if (!result.outcome.failed()) m_session.forgetLastFound();
    if (!result.countStatus.empty()) m_session.setStatus(fromCp(result.countStatus));
}

} // namespace zd::gui
