// SPDX-License-Identifier: GPL-3.0-or-later
// `Tnewbasefrm`: creating a base with its import flags, or editing the flags of the current base,
// which can also rename it; either can make the base the default one.
#pragma once

#include <QWidget>

#include <array>
#include <string>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zd {
struct FlagString;
}

namespace zd::gui {

class Session;

class BaseWindow : public QWidget {
    Q_OBJECT
public:
    explicit BaseWindow(Session& session, QWidget* parent = nullptr);

    // The main window's new-base button.
    void openCreateForm();
    // The main window's flags button, for the current base.
    void openFlagsForm();
    // A panel shown under the flags form (and not in the create form), made by whoever sets the
    // windows up; the window grows by `size`.
    void setFlagsPanel(QWidget* panel, const QSize& size);

signals:
    void flagsFormOpened();

private:
    // Empty name, no flags, the default box free.
    void resetForm();
    // The create button: a new base with the ticked flags.
    void createBase();
    // The edit button: the current base's flags, and its name when it was changed.
    void editBase();

    zd::FlagString flags() const;
    // The name field as a text of the program; false (after telling the player) when it holds a
    // character the code page lacks, since no file could be named by it.
    bool takeName(std::string& name);

    Session& m_session;
    QLineEdit* m_newfname;
    QGroupBox* m_group;
    std::array<QCheckBox*, 5> m_flagBoxes{};
    QCheckBox* m_defbasechk;
    QPushButton* m_newbtn;
    QPushButton* m_editbtn;
    QWidget* m_flagsPanel = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QSize m_formSize, m_flagsSize;
};

} // namespace zd::gui
