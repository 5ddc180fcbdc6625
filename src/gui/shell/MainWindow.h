// SPDX-License-Identifier: GPL-3.0-or-later
// `TForm1`, the main window: the search panel, the query line with the saved searches under it, the
// current base with its selector, the status line, and the buttons that open the other windows.
// What it shows of the current base and the status line follows the session; the buttons only ask,
// through its signals, for the windows the window set has wired to them.
#pragma once

#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace zd::gui {

class HelpWindow;
class QueryBar;
class ResultPane;
class SearchPanel;
class Session;
class StatusLine;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The program's start-up in the working folder: the intro in the result pane, the query
    // controls, the base list and the current base. Runs before the other windows exist.
    void start();

    // The current base, as the session holds it.
    const std::string& currentBase() const;

    ResultPane* output() const;
    SearchPanel& searchPanel() const { return *m_search; }
    // Shows one record in the result pane, coloured as a search shows it (a row opened in the item
    // table).
    HelpWindow* helpWindow();
    // A log followed (its path), or none (empty): said in the status line and the tray icon's hint.
    void showFollowing(const QString& log);
    // A record that following the log appended: its first line in the result pane, and in a tray
    // message while the window is hidden.
    void showAddedItem(const QString& firstLine);
    QSystemTrayIcon* trayIcon() const { return m_tray; }

    // Whether a minimise goes to the tray. Follows the desktop unless set: a desktop whose tray
    // the toolkit cannot see, and the tests, decide it here.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    bool trayAvailable() const;

signals:
    void closed();
    // The buttons that open the other windows.
    void importRequested();
    void commentRequested();
    void repairRequested();
    void baseFlagsRequested();
    void newBaseRequested();
    void aboutRequested();
    void tableRequested();
    // "Папка…": the player wants to work in another folder.
    void folderRequested();
    // A file dropped on the window, as a log to import.
    void logDropped(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void openWideEnoughForTheStatus();
    void showIntro(const std::string& bytes, bool found, bool utf8);
    void showHelp();
    // Restores the current base's newest kept state ("Отменить", Ctrl+Z outside a text field
    // that has typing of its own to undo).
    void undoLastChange();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The base selector, chosen from or typed into: the base it names becomes the current one.
    void switchBase();
    void restoreFromTray(QSystemTrayIcon::ActivationReason reason);

    // The session's changes shown in the window.
    void showCurrentBase(const std::string& name);
    // A base created by the base window joins the selector at its sorted place.
    void insertBaseEntry(const std::string& name);
    // The renamed current base: the selector shows the new name where the old one stood.
    void renameBaseEntry(const std::string& oldName, const std::string& newName);
    void selectBaseEntry(const std::string& name);
    void showStatus(const QString& text);

    Session& m_session;
    std::optional<bool> m_trayAvailable;

    SearchPanel* m_search = nullptr;
    QueryBar* m_query = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_comment = nullptr;
    QPushButton* m_repair = nullptr;
    QLabel* m_bfile = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_about = nullptr;
    QPushButton* m_table = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_folder = nullptr;
    QComboBox* m_filelist = nullptr;
    QPushButton* m_flags = nullptr;
    QPushButton* m_newBase = nullptr;
    StatusLine* m_status = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QString m_following;

    std::unique_ptr<HelpWindow> m_helpWindow;
};

} // namespace zd::gui
