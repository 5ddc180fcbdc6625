// SPDX-License-Identifier: GPL-3.0-or-later
// `Tmodal`, the program's one modal dialog: a text pane above the buttons Да, Нет and Отмена.
// The manual addition of an item uses it as an editor, the comment operation to ask about a found
// record. It keeps whatever its last caller set, so every caller sets all it relies on.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zd::gui {

class ModalDialog : public QDialog {
    Q_OBJECT
public:
    // The results of a showing: the button pressed, or Cancel for the title bar's close button.
    enum Result { Yes = 1, No = 7, Cancel = 2 };

    explicit ModalDialog(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    void clearPane();
    void addLine(const QString& line);
    // The pane's text split at its line breaks; a text ending in a line break has no empty line
    // after it, and an empty pane has no lines.
    QStringList lines() const;
    int lineCount() const;
    // The line at `index`, or an empty text when the pane has no such line.
    QString line(int index) const;
    void setReadOnly(bool readOnly);
    void setButtonCaptions(const QString& yes, const QString& no, const QString& cancel);
    void setYesCaption(const QString& yes);
    void setCancelCaption(const QString& cancel);
    void setNoVisible(bool visible);
    // A question shown under the pane, above the buttons: always whole in view, however long the
    // pane's text (the pane scrolls, the question does not). An empty text hides it.
    void setQuestion(const QString& question);
    QString question() const;

    // Shows the dialog and returns 1, 7 or 2 once a button or the close button has ended it.
    int showModal();

    void reject() override;

private:
    QPlainTextEdit* m_output;
    QLabel* m_question;
    QPushButton* m_yes;
    QPushButton* m_no;
    QPushButton* m_cancel;
};

} // namespace zd::gui
