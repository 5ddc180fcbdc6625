// SPDX-License-Identifier: GPL-3.0-or-later
// `Tcommform`: the player names an item by keywords of its first line and adds a note to it; each
// record found is offered in the confirmation dialog.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zd::gui {

class ModalDialog;
class Session;

class CommentWindow : public QWidget {
    Q_OBJECT
public:
    explicit CommentWindow(Session& session, QWidget* parent = nullptr);

    // The confirmation dialog is created after this window.
    void setConfirmDialog(ModalDialog* dialog) { m_modal = dialog; }

    // The main window's comment button: empty fields, enabled, with the prompt.
    void open();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The OK button: the note added to the records the player confirms.
    void addNote();

    Session& m_session;
    ModalDialog* m_modal = nullptr;
    QLineEdit* m_keyw;
    QLineEdit* m_comm;
    QPushButton* m_startbtn;
    QLabel* m_status;
};

} // namespace zd::gui
