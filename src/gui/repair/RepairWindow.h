// SPDX-License-Identifier: GPL-3.0-or-later
// `TForm7`: the four repair operations on the current base and their report pane `dout`.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace zd {
struct RepairResult;
}

namespace zd::gui {

class ModalDialog;
class Session;

class RepairWindow : public QWidget {
    Q_OBJECT
public:
    RepairWindow(Session& session, ModalDialog& modal, QWidget* parent = nullptr);

    // The main window's repair button: the window is shown, then its pane emptied.
    void showAndClear();

private:
    // The four buttons, each an operation on the current base reported in the pane.
    void removeDuplicates();
    void listEffectlessItems();
    void addItemByHand();
    void removeWrongLines();

    void showReport(const zd::RepairResult& result);

    Session& m_session;
    ModalDialog& m_modal;
    QPushButton* m_double;
    QPushButton* m_nchange;
    QPushButton* m_additem;
    QPushButton* m_fixstr;
    QPlainTextEdit* m_dout;
};

} // namespace zd::gui
