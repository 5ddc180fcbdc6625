// SPDX-License-Identifier: GPL-3.0-or-later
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

class LogFollowing;
class Session;

class ImportWindow : public QWidget {
    Q_OBJECT
public:
    // With `following`, the window's "Следить за логом" starts and stops following the named log.
    explicit ImportWindow(Session& session, LogFollowing* following = nullptr, QWidget* parent = nullptr);

    // The main window's import button: the prompt, the window, and the directory of the last log.
    void open();
    // A log dropped on a window: opened as above, with the dropped file's path.
    void openWithPath(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The import button: the named log into the current base.
    void importLog();
    // The browse button: the path of a log chosen in a file dialog.
    void browseForLog();
    // "Следить за логом": follows the named log into the current base, or stops following it.
    void toggleFollowing();
    void showFollowing(bool on);
    void showStatus(const QString& text);
    // The last logs imported, in the path field's list; a log read joins them.
    void showRecentLogs();
    void rememberLog(const QString& path);

    Session& m_session;
    LogFollowing* m_following;
    QComboBox* m_recent;
    QLineEdit* m_path;
    QPushButton* m_follow;
    QPushButton* m_browse;
    QPushButton* m_stimport;
    QComboBox* m_encoding;
    QLabel* m_encodingUsed;
    QProgressBar* m_progress;
    QLabel* m_status;
};

} // namespace zd::gui
