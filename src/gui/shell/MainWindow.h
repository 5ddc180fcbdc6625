// `TForm1`, the main window: the query controls and the result pane of the search, the current
// base with its selector and the status line, and the buttons that open the other windows. Its
// start-up runs while it is constructed, before the other windows exist.
#pragma once

#include "storage/Workspace.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zd::gui {

class AboutWindow;
class BaseWindow;
class CommentWindow;
class HelpWindow;
class ImportWindow;
class RepairWindow;
class ResultPane;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const zd::Workspace& ws, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The windows the buttons open, created after this one.
    void attachWindows(ImportWindow* import, AboutWindow* about, CommentWindow* comment, RepairWindow* repair,
                       BaseWindow* bases);

    const zd::Workspace& workspace() const { return m_ws; }

    // The current base (the hidden label `bfile`), as a text of the program.
    const std::string& currentBase() const { return m_currentBase; }
    void setCurrentBase(const std::string& name);

    // The status line.
    void setStatus(const QString& text);
    QString statusText() const;

    // A base created by the base window joins the selector at its sorted place.
    void addBase(const std::string& name);
    // The current base was renamed: it stays current under its new name, and the selector shows
    // the new name where the old one stood.
    void baseRenamed(const std::string& oldName, const std::string& newName);

    ResultPane* output() const { return m_output; }
    HelpWindow* helpWindow();
    QSystemTrayIcon* trayIcon() const { return m_tray; }

    // Whether a minimise goes to the tray. Follows the desktop unless set: a desktop whose tray
    // the toolkit cannot see, and the tests, decide it here.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    bool trayAvailable() const;

    // The buttons' and controls' handlers.
    void ImportClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void helpClick();
    void aboutClick();
    void StartSearchClick();
    void statlistChange(int row);
    void tipChange();
    void filelistChange();
    void trayClick(QSystemTrayIcon::ActivationReason reason);
    // A log dropped on one of the windows opens the import window with its path.
    void importDropped(const QString& path);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void showIntro(const std::string& bytes, bool found, bool utf8);
    void selectBaseEntry(const std::string& name);

    zd::Workspace m_ws;
    std::string m_currentBase;
    std::optional<bool> m_trayAvailable;

    QPushButton* m_import = nullptr;
    QPushButton* m_bitBtn1 = nullptr;
    QPushButton* m_bitBtn2 = nullptr;
    QLabel* m_bfile = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_about = nullptr;
    ResultPane* m_output = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_lmin = nullptr;
    QLineEdit* m_lmax = nullptr;
    QPushButton* m_startSearch = nullptr;
    QLineEdit* m_stat = nullptr;
    QComboBox* m_statlist = nullptr;
    QComboBox* m_filelist = nullptr;
    QPushButton* m_bitBtn3 = nullptr;
    QPushButton* m_bitBtn4 = nullptr;
    QComboBox* m_tip = nullptr;
    std::array<QCheckBox*, 8> m_thickness{};
    QLabel* m_status = nullptr;
    QSystemTrayIcon* m_tray = nullptr;

    ImportWindow* m_importWindow = nullptr;
    AboutWindow* m_aboutWindow = nullptr;
    CommentWindow* m_commentWindow = nullptr;
    RepairWindow* m_repairWindow = nullptr;
    BaseWindow* m_baseWindow = nullptr;
    std::unique_ptr<HelpWindow> m_helpWindow;
};

} // namespace zd::gui
