// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/ModalDialog.h"

#include "gui/common/WindowFrame.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

// Default button captions. The setters replace them, and whatever was set last stays for the next
// showing.
const QString kYes = QStringLiteral("Да");
const QString kNo = QStringLiteral("Нет");
const QString kCancel = QStringLiteral("Отмена");
// The pane's text until a caller clears or fills it.
const QString kInitialText = QStringLiteral("output");

} // namespace

// The pane, the hidden question and the three buttons are built once. Callers reuse the dialog and
// set the caption, lines and captions before each showModal.
ModalDialog::ModalDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("modal"));
    resize(394, 287);

    m_output = new QPlainTextEdit(this);
    m_output->setObjectName(QStringLiteral("output"));
    m_output->setMinimumHeight(60);
    // Every line the player types up to a line break stays one line: what is read back is what
    // was typed, line for line.
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_output->setPlainText(kInitialText);
    // Read-only until setReadOnly(false); a caller that uses the pane as an editor must switch
    // this off itself.
    m_output->setReadOnly(true);

    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("question"));
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setAlignment(Qt::AlignCenter);
    // Hidden until setQuestion gets a non-empty text, so the pane takes the question's room.
    m_question->hide();

    m_yes = new QPushButton(kYes, this);
    m_yes->setObjectName(QStringLiteral("yesbtn"));
    m_yes->setMinimumWidth(105);
    // Да is the default, so Enter ends the dialog with Yes. The other two are not auto-default, so
    // tabbing onto them does not move the default.
    m_yes->setDefault(true);
    m_no = new QPushButton(kNo, this);
    m_no->setObjectName(QStringLiteral("nobtn"));
    m_no->setMinimumWidth(105);
    m_no->setAutoDefault(false);
    m_cancel = new QPushButton(kCancel, this);
    m_cancel->setObjectName(QStringLiteral("cancelbtn"));
    m_cancel->setMinimumWidth(105);
    m_cancel->setAutoDefault(false);

    // The record over the question and the buttons: the record scrolls in whatever room is left,
    // the question and the buttons always show whole.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_yes);
    buttons->addStretch(1);
    buttons->addWidget(m_no);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto* window = new QVBoxLayout(this);
    // keepTextsWhole keeps the minimum height at what the wrapped question needs, and
    // rememberPlace stores the geometry whenever the dialog hides.
    setWindowMargins(window);
    window->addWidget(m_output, 1);
    window->addWidget(m_question);
    window->addLayout(buttons);
    keepTextsWhole(this);
    rememberPlace(this);

    setTabOrder(m_output, m_yes);
    setTabOrder(m_yes, m_no);
    setTabOrder(m_no, m_cancel);

    // Each button ends exec with its Result value, which showModal returns.
    connect(m_yes, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(m_no, &QPushButton::clicked, this, [this] { done(No); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(Cancel); });
}

void ModalDialog::setQuestion(const QString& question) {
    m_question->setText(question);
    m_question->setVisible(!question.isEmpty());
}

QString ModalDialog::question() const {
    return m_question->isHidden() ? QString() : m_question->text();
}

void ModalDialog::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

void ModalDialog::clearPane() {
    m_output->clear();
}

void ModalDialog::addLine(const QString& line) {
    // Every added line ends with a line break, so the next one starts a line of its own and the
    // pane reads back exactly the lines added.
    const QString text = m_output->toPlainText();
    QString insertion;
    // For example, pane "a" with addLine("b") inserts "\nb\n", giving "a\nb\n"; an empty pane gets
    // "b\n". The cursor goes to the document's end whatever the player's cursor is.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) insertion += QLatin1Char('\n');
    insertion += line;
    insertion += QLatin1Char('\n');
    QTextCursor cursor(m_output->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(insertion);
}

QStringList ModalDialog::lines() const {
    QString text = m_output->toPlainText();
    if (text.isEmpty()) return {};
    // One trailing break is dropped, so "a\nb\n" gives ["a","b"], while "a\n\n" gives ["a",""].
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

int ModalDialog::lineCount() const {
    return static_cast<int>(lines().size());
}

// Each call splits the whole text again. An index out of range gives an empty text, the same as an
// empty line.
QString ModalDialog::line(int index) const {
    const QStringList all = lines();
    return index >= 0 && index < all.size() ? all.at(index) : QString();
}

void ModalDialog::setReadOnly(bool readOnly) {
    m_output->setReadOnly(readOnly);
}

void ModalDialog::setButtonCaptions(const QString& yes, const QString& no, const QString& cancel) {
    m_yes->setText(yes);
    m_no->setText(no);
    m_cancel->setText(cancel);
}

void ModalDialog::setYesCaption(const QString& yes) {
    m_yes->setText(yes);
}

void ModalDialog::setCancelCaption(const QString& cancel) {
    m_cancel->setText(cancel);
}

void ModalDialog::setNoVisible(bool visible) {
    m_no->setVisible(visible);
}

// placeWindow puts the dialog at its kept place on its first showing, or centres it over the main
// window when it has none.
int ModalDialog::showModal() {
    placeWindow(this);
    m_output->setFocus();
    return exec();
}

// Escape and the close button go through reject, so they give Cancel (2) and not QDialog's
// Rejected (0).
void ModalDialog::reject() {
    done(Cancel);
}

} // namespace zd::gui
