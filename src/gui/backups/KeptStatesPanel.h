// SPDX-License-Identifier: GPL-3.0-or-later
// The kept earlier states of the current base, newest first, with the button that restores the
// chosen one. Shown in the base window under the flags of the current base.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace zd::gui {

class Session;

class KeptStatesPanel : public QWidget {
    Q_OBJECT
public:
    explicit KeptStatesPanel(Session& session, QWidget* parent = nullptr);

    // Lists the states of the session's current base afresh.
    void refresh();

private:
    // The restore button: the chosen state goes back in place of the base.
    void restoreChosen();

    Session& m_session;
    QListWidget* m_list;
    QPushButton* m_restore;
    QLabel* m_result;
};

} // namespace zd::gui
