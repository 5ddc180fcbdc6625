// `TForm7`: the four repair operations on the current base and their report pane `dout`.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace zd::gui {

class MainWindow;
class ModalDialog;

class RepairWindow : public QWidget {
    Q_OBJECT
public:
    RepairWindow(MainWindow& main, ModalDialog& modal, QWidget* parent = nullptr);

    // The main window's repair button: the window is shown, then its pane emptied.
    void showAndClear();

    void doublebtnClick();
    void nchangebtnClick();
    void additembtnClick();
    void fixstrbtnClick();

private:
    void showReport(const std::vector<std::string>& lines);

    MainWindow& m_main;
    ModalDialog& m_modal;
    QPushButton* m_double;
    QPushButton* m_nchange;
    QPushButton* m_additem;
    QPushButton* m_fixstr;
    QPlainTextEdit* m_dout;
};

} // namespace zd::gui
