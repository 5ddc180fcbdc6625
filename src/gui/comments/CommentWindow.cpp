// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/comments/CommentWindow.h"

#include "core/comments/Comments.h"
#include "gui/common/Convert.h"
#include "gui/common/EnterKey.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/ModalDialog.h"
#include "gui/common/Session.h"
#include "gui/common/WaitCursor.h"
#include "gui/common/WindowFrame.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

const QString kCaption = QStringLiteral("Добавление примечания к предмету");
const QString kKeywordsLabel = QStringLiteral("Ключевые слова:");
const QString kKeywordsHint = QStringLiteral("Введите ключевые слова для поиска предмета");
const QString kStartCaption = QStringLiteral("OK");
const QString kStartHint = QStringLiteral("Нажмите эту кнопку для начала поиска");
const QString kNoteLabel = QStringLiteral("Ваш комментарий:");
const QString kNoteHint = QStringLiteral("Введите ваше примечание");
const QString kPrompt = QStringLiteral("Введите ключевые слова для поиска, ваше примечание и нажмите ОК");
const QString kConfirmCaption = QStringLiteral("Определение корректности поиска");
const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");
const QString kCancel = QStringLiteral("Отмена");
const QString kNoteNotInCodePage =
    QStringLiteral("Примечание содержит символы, которых нет в кодировке Windows-1251.");

} // namespace

CommentWindow::CommentWindow(Session& session, QWidget* parent)
    : QWidget(parent, kWindowFlags), m_session(session) {
    setUpWindow(this, QStringLiteral("commform"), kCaption, QSize(361, 130));

    auto* keywordsLabel = new QLabel(kKeywordsLabel, this);
    keywordsLabel->setObjectName(QStringLiteral("Label1"));
    m_keyw = new QLineEdit(this);
    m_keyw->setObjectName(QStringLiteral("keyw"));
    m_keyw->setToolTip(kKeywordsHint);
    m_startbtn = new QPushButton(kStartCaption, this);
    m_startbtn->setObjectName(QStringLiteral("startbtn"));
    m_startbtn->setToolTip(kStartHint);
    m_startbtn->setDefault(true);

    auto* noteLabel = new QLabel(kNoteLabel, this);
    noteLabel->setObjectName(QStringLiteral("Label2"));
    m_comm = new QLineEdit(this);
    m_comm->setObjectName(QStringLiteral("comm"));
    m_comm->setToolTip(kNoteHint);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);

    // The keywords with the button beside them, the note under them, the status under all; the
    // fields take the width the window gains.
    auto* keywords = new QHBoxLayout;
    keywords->setSpacing(7);
    keywords->addWidget(m_keyw, 1);
    keywords->addWidget(m_startbtn);
    auto* window = new QVBoxLayout(this);
    setWindowMargins(window);
    window->setSpacing(2);
    window->addWidget(keywordsLabel);
    window->addLayout(keywords);
    window->addSpacing(6);
    window->addWidget(noteLabel);
    window->addWidget(m_comm);
    window->addSpacing(8);
    window->addWidget(m_status, 1);
    keepTextsWhole(this);

    setTabOrder(m_keyw, m_startbtn);
    setTabOrder(m_startbtn, m_comm);

    connect(m_startbtn, &QPushButton::clicked, this, &CommentWindow::addNote);
}

void CommentWindow::open() {
    m_comm->clear();
    m_keyw->clear();
    m_keyw->setEnabled(true);
    m_startbtn->setEnabled(true);
    m_status->setText(kPrompt);
    showWindow(this);
}

void CommentWindow::addNote() {
    if (m_modal == nullptr) return;
    const zd::ConfirmRecord confirm = [this](const std::vector<std::string>& paneLines) {
        m_modal->clearPane();
        m_modal->setCaption(kConfirmCaption);
        // The record goes into the pane, which scrolls; the question under it stays in view
        // however long the record. The pane's lines end with two empty lines and the question.
        std::size_t recordLines = paneLines.size();
        if (recordLines >= 3 && paneLines.back() == zd::confirmQuestion() &&
            paneLines[recordLines - 2].empty() && paneLines[recordLines - 3].empty())
            recordLines -= 3;
        for (std::size_t i = 0; i < recordLines; ++i)
            m_modal->addLine(fromCp(paneLines[i]));
        m_modal->setQuestion(recordLines < paneLines.size() ? fromCp(paneLines.back()) : QString());
        m_modal->setReadOnly(true);
        m_modal->setButtonCaptions(kYes, kNo, kCancel);
        m_modal->setNoVisible(true);
        switch (m_modal->showModal()) {
        case ModalDialog::Yes:
            return zd::Answer::Yes;
        case ModalDialog::No:
            return zd::Answer::No;
        default:
            return zd::Answer::Cancel;
        }
    };

    // The note is stored as typed; a character the base's code page cannot hold would be lost.
    bool exact = true;
    const std::string note = toCp(m_comm->text(), &exact);
    if (!exact) {
        m_status->setText(kNoteNotInCodePage);
        return;
    }
    const zd::CommentResult result = [&] {
        const WaitCursor wait;
        return zd::AddComment(m_session.workspace(), m_session.currentBase(), toCp(m_keyw->text()), note,
                              confirm);
    }();

    // A window that stays says how the note ended, a failure's cause under its text; a window that
    // hides keeps its text, and the main window says that the note was added.
    if (!result.hideWindow) m_status->setText(outcomeLines(result.outcome));
    if (result.clearNote) m_comm->clear();
    if (result.clearKeywords) m_keyw->clear();
    if (result.hideWindow) hide();
    if (result.outcome.done()) m_session.setStatus(fromCp(result.outcome.text));
    // The note moved the records after it: the last search's are not found again.
    if (result.outcome.done()) m_session.forgetLastFound();
}

void CommentWindow::keyPressEvent(QKeyEvent* event) {
    if (!pressEnter(this, event, m_startbtn)) QWidget::keyPressEvent(event);
}

} // namespace zd::gui
