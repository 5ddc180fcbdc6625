// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: a temporary working folder with real files in Windows-1251, a
// reader of the result panes, and an answerer of modal dialogs and message boxes.
#pragma once

#include "core/storage/Workspace.h"
#include "core/text/Cp1251.h"
#include "gui/common/Convert.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QWidget;

namespace zd::gui {
class ResultPane;
class WindowSet;
} // namespace zd::gui

namespace zd::test {

using zd::W;
using zd::gui::fromCp;
using zd::gui::toCp;

// The child of that object name, which the test cannot go on without.
template <class T> T* child(const QObject* window, const QString& name) {
    T* found = window->findChild<T*>(name);
    if (found == nullptr) qFatal("no control %s", qPrintable(name));
    return found;
}

class Folder {
public:
    Folder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    zd::Workspace workspace() const;
    void write(const QString& name, std::string_view bytes) const;
    std::string read(const QString& name) const;
    bool exists(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// Lines each followed by CR LF, as the program writes them.
std::string lines(std::initializer_list<std::string_view> text);
// One base record: its lines, then the marker line.
std::string record(std::initializer_list<std::string_view> text);
// One record of a piece of armour: "Предмет '<name>'" and " это броня.".
std::string armourRecord(std::string_view name);
// Two records of a first line each: "Предмет 'меч'", then "Предмет 'щит'".
std::string swordAndShield();

// A file's bytes split into lines (CR LF or LF ends), converted for comparison.
QStringList fileLines(const std::string& bytes);

// The options of a player's folder whose default base is `base`, with its flags 00000 and no lines
// cleared; with `imppath`, the folder of the logs stands first.
std::string defaultBaseOptions(std::string_view base, std::string_view imppath = {});

// The program's windows on a temporary player's folder, as most window tests begin: the folder holds
// "intro", "base.opt" with the options given and the files given (bases, logs), then the windows
// start on it. A window test's setup builds on it with the window it drives.
struct FolderWindows {
    struct File {
        QString name;
        std::string bytes;
    };
    FolderWindows(const std::string& options, const std::vector<File>& files);
    ~FolderWindows();
    FolderWindows(const FolderWindows&) = delete;
    FolderWindows& operator=(const FolderWindows&) = delete;

    // The program started (again) on the folder: every window made anew.
    void start();
    // The main window shown as the player sees it (its layout places the controls a test clicks),
    // waiting until it is on the screen.
    void showMainExposed() const;
    // The main window's status line.
    QString mainStatus() const;

    Folder folder;
    std::unique_ptr<zd::gui::WindowSet> windows;
};

// Types the text into the widget key by key, any letters included ("\n" presses Return).
void typeText(QWidget* widget, const QString& text);

// Chooses an entry of a drop-down list the way the player does: opens the list and clicks it.
void chooseEntry(QComboBox* box, int row);

struct PaneLine {
    QString text;
    QColor colour;
};
// The lines of a text pane with the colour of each line's first character.
QList<PaneLine> paneLines(const QPlainTextEdit* pane);
QStringList paneTexts(const QPlainTextEdit* pane);
// The same of the main window's result pane, read through its own reader of its lines.
QList<PaneLine> paneLines(const zd::gui::ResultPane* pane);
QStringList paneTexts(const zd::gui::ResultPane* pane);

// Where the control stands in the window's coordinates, whichever panel of it holds the control.
QRect placeIn(const QWidget* window, const QWidget* control);

// What is wrong with how a shown window lays out its controls (named buttons, fields, lists, labels,
// panes and bars): a control that reaches into the window's margin or past its edge, two controls
// that overlap, a control smaller than it needs to show itself (cut off). Empty when nothing is.
QStringList layoutFaults(QWidget* window);
#define ZD_VERIFY_LAID_OUT(window)                                                                           \
    do {                                                                                                     \
        const QStringList faults = zd::test::layoutFaults(window);                                           \
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));                            \
    } while (false)
// Resizes a shown window and lets its layout follow; a window never goes below the size its layout
// needs, so QSize(1, 1) makes it as small as the player can.
void resizeShown(QWidget* window, const QSize& size);

// What a test saw of one modal box or dialog before answering it.
struct SeenModal {
    QString objectName;
    QString title;
    QString text;                // a message box's text
    QString informative;         // the line under it (the cause of a failure)
    int icon = -1;               // a message box's icon
    QStringList pane;            // the confirmation dialog's pane lines
    QString question;            // the question under its pane, as shown; empty when hidden
    bool questionInView = false; // the whole question lies between the pane and the buttons
    bool paneReadOnly = false;
    bool noVisible = false;
    QString yesText, noText, cancelText;
};

// Answers the modal windows that an action opens, in order, with the actions given beforehand.
// A modal window for which no answer was given is seen, counted as unexpected and closed, so a
// test never hangs on it.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(QWidget* modal)>;

    ModalAnswerer();
    void expect(Action action) { m_actions.append(std::move(action)); }
    int remaining() const { return static_cast<int>(m_actions.size()); }
    int unexpected() const { return m_unexpected; }
    const QList<SeenModal>& seen() const { return m_seen; }

    // Clicks the child button of that object name (the confirmation dialog's buttons).
    static Action click(const QString& buttonName);
    // Presses a message box's OK.
    static Action pressOk();
    // The title bar's close button.
    static Action closeWindow();
    // Types the text into the confirmation dialog's pane, then clicks the button.
    static Action typeAndClick(const QString& text, const QString& buttonName);

private:
    void poll();

    QTimer m_timer;
    QList<Action> m_actions;
    QList<SeenModal> m_seen;
    int m_unexpected = 0;
};

} // namespace zd::test
