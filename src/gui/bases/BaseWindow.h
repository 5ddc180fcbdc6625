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

namespace zd {
struct FlagString;
}

namespace zd::gui {

class MainWindow;

class BaseWindow : public QWidget {
    Q_OBJECT
public:
    explicit BaseWindow(MainWindow& main, QWidget* parent = nullptr);

    void ResetBaseForm();
    // The main window's new-base button.
    void openCreateForm();
    // The main window's flags button, for the current base.
    void openFlagsForm();

    void newbtnClick();
    void editbtnClick();

private:
    zd::FlagString flags() const;
    // The name field as a text of the program; false (after telling the player) when it holds a
    // character the code page lacks, since no file could be named by it.
    bool takeName(std::string& name);

    MainWindow& m_main;
    QLineEdit* m_newfname;
    QGroupBox* m_group;
    std::array<QCheckBox*, 5> m_flagBoxes{};
    QCheckBox* m_defbasechk;
    QPushButton* m_newbtn;
    QPushButton* m_editbtn;
};

} // namespace zd::gui
