// `Timportform`: the player names a game log by its full path and imports it into the current
// base.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zd::gui {

class MainWindow;

class ImportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ImportWindow(MainWindow& main, QWidget* parent = nullptr);

    // The main window's import button: the prompt, the window, and the directory of the last log.
    void open();
    // A log dropped on a window: opened as above, with the dropped file's path.
    void openWithPath(const QString& path);

    void stimportClick();
    void browseClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MainWindow& m_main;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QPushButton* m_stimport;
    QComboBox* m_encoding;
    QLabel* m_encodingUsed;
    QProgressBar* m_progress;
    QLabel* m_status;
    QLabel* m_completed;
};

} // namespace zd::gui
