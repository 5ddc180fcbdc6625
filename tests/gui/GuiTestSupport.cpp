// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiTestSupport.h"

#include "gui/search/ResultPane.h"

#include "gui/common/ModalDialog.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace zd::test {

namespace {

// Every window test keeps its settings in a folder of its own: what a test leaves there (a
// window's place, remembered fields) reaches neither the player's settings nor the next run.
struct OwnSettings {
    // Creating the temporary folder makes it on disk, and it is removed again when the object is
    // destroyed at program end.
    QTemporaryDir dir;
    // XDG_CONFIG_HOME is set during static initialisation, before main runs, so it is in place
    // before any window reads or writes its settings.
    OwnSettings() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path())); }
};
const OwnSettings g_ownSettings;

// The controls a player sees and uses; the toolkit's own parts of them (a list's edit, a pane's
// viewport and scroll bars) are theirs, not controls of the window.
bool isControl(const QWidget* widget) {
    // An unnamed widget, or one whose name begins with "qt_", belongs to the toolkit and is never
    // checked.
    if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))) return false;
    // The walk stops at the widget's window, so only ancestors inside the same window count:
    // anything inside a combo box or a scroll area is that control's own part.
    for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractScrollArea*>(up)) return false;
    // Only these kinds of widget are checked; a plain container widget is not.
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
           qobject_cast<const QGroupBox*>(widget);
}

} // namespace

// The control's rectangle in the window's coordinates: its top-left corner mapped into the window,
// with the control's own size.
QRect placeIn(const QWidget* window, const QWidget* control) {
    return QRect(control->mapTo(window, QPoint()), control->size());
}

// Gathers the visible controls whose window is this one (a child dialog's controls are skipped),
// then checks each against the margin, against the room it needs, and against every later control
// for overlap. It returns one text per fault, so an empty list means the layout holds.
QStringList layoutFaults(QWidget* window) {
    constexpr int kMargin = 4;
    QList<QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->isVisibleTo(window) && isControl(widget) && widget->window() == window)
            controls << widget;
    auto place = [window](const QWidget* widget) {
        return QRect(widget->mapTo(window, QPoint()), widget->size());
    };
    auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QStringList faults;
    // The window's rectangle shrunk by 4 pixels on each side: in a 400x300 window it is 4,4
    // 392x292, so a control at x = 2 is reported as reaching the edge.
    const QRect inside = window->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QWidget* control = controls[i];
        const QString name = control->objectName();
        if (!inside.contains(place(control)))
            faults << QStringLiteral("%1 reaches the edge: %2 in %3")
                          .arg(name, text(place(control)), text(window->rect()));
        // What the toolkit's layouts give a control at the least: its minimum hint where it may
        // shrink, its size hint where it may not, and never less than a minimum set on it.
        const QSizePolicy policy = control->sizePolicy();
        QSize needs((policy.horizontalPolicy() & QSizePolicy::ShrinkFlag) ? control->minimumSizeHint().width()
                                                                          : control->sizeHint().width(),
                    (policy.verticalPolicy() & QSizePolicy::ShrinkFlag) ? control->minimumSizeHint().height()
                                                                        : control->sizeHint().height());
        needs = needs.expandedTo(control->minimumSize());
        // A word-wrapped label may grow narrower, so only the height its text needs at its present
        // width is required.
        if (const auto* label = qobject_cast<const QLabel*>(control); label && label->wordWrap())
            needs = QSize(0, label->heightForWidth(control->width()));
        // A picture button needs room for its picture.
        if (const auto* button = qobject_cast<const QAbstractButton*>(control);
            button && button->text().isEmpty())
            needs = button->iconSize();
        // Either dimension falling short is a fault; the message gives the actual size, then the
        // needed size.
        if (control->width() < needs.width() || control->height() < needs.height())
            faults << QStringLiteral("%1 cut off: %2x%3 of %4x%5")
                          .arg(name)
                          .arg(control->width())
                          .arg(control->height())
                          .arg(needs.width())
                          .arg(needs.height());
        // Starting at i + 1 checks each pair once, and a control is never compared with itself.
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* other = controls[j];
            // A group box contains its children, so an ancestor and its descendant are not counted
            // as overlapping.
            if (control->isAncestorOf(other) || other->isAncestorOf(control)) continue;
            if (place(control).intersects(place(other)))
                faults << name + QStringLiteral(" overlaps ") + other->objectName();
        }
    }
    return faults;
}

// The resize is posted as an event; delivering posted events and activating the layout before
// processing the rest lets the geometry settle before any check reads it.
void resizeShown(QWidget* window, const QSize& size) {
    window->resize(size);
    QCoreApplication::sendPostedEvents();
    if (window->layout()) window->layout()->activate();
    QCoreApplication::processEvents();
}

Folder::Folder() {
    // With auto-remove set, the folder and everything written into it are deleted with the Folder.
    m_dir.setAutoRemove(true);
}

zd::Workspace Folder::workspace() const {
    // The path is converted to the local 8-bit file-name encoding, the form the core code takes.
    return zd::Workspace{QFile::encodeName(m_dir.path()).toStdString()};
}

void Folder::write(const QString& name, std::string_view bytes) const {
    QFile file(filePath(name));
    // A file that cannot be written stops the whole test run instead of letting the test go on
    // without it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write a test file");
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string Folder::read(const QString& name) const {
    QFile file(filePath(name));
    // A missing or unreadable file reads as an empty string, just like an empty file; exists tells
    // the two apart.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

bool Folder::exists(const QString& name) const {
    return QFile::exists(filePath(name));
}

// Every line, the last one included, ends with CR LF; an empty list gives an empty string.
std::string lines(std::initializer_list<std::string_view> text) {
    std::string out;
    for (std::string_view line : text) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

std::string record(std::initializer_list<std::string_view> text) {
    // The record's lines followed by the marker line that closes a record.
    return lines(text) + "<<--VORN-->>\r\n";
}

std::string armourRecord(std::string_view name) {
    return record({W("Предмет '").str() + std::string(name) + "'", W(" это броня.").str()});
}

std::string swordAndShield() {
    return record({W("Предмет 'меч'").str()}) + record({W("Предмет 'щит'").str()});
}

std::string defaultBaseOptions(std::string_view base, std::string_view imppath) {
    // The flags line sets the base's own key to "00000".
    const std::string defbase = "defbase = " + std::string(base), flags = std::string(base) + " = 00000";
    // Without an import path there are three lines; with one, the "imppath" line comes first.
    if (imppath.empty()) return lines({defbase, flags, "clearlines = 0"});
    return lines({"imppath = " + std::string(imppath), defbase, flags, "clearlines = 0"});
}

// The intro file and the options file are written first, then the given files, so a given file
// named "intro" or "base.opt" replaces them; the windows start only once every file exists.
FolderWindows::FolderWindows(const std::string& options, const std::vector<File>& files) {
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), options);
    for (const File& file : files)
        folder.write(file.name, file.bytes);
    start();
}

FolderWindows::~FolderWindows() = default;

void FolderWindows::start() {
    // The old window set is destroyed before the new one is built, so the two never exist side by
    // side.
    windows.reset();
    windows = std::make_unique<zd::gui::WindowSet>(folder.workspace());
}

void FolderWindows::showMainExposed() const {
    windows->main().show();
    // Waits until the window system has exposed the window; a window that never shows up stops the
    // run.
    if (!QTest::qWaitForWindowExposed(&windows->main())) qFatal("the main window is not shown");
}

QString FolderWindows::mainStatus() const {
    return child<QLabel>(&windows->main(), QStringLiteral("status"))->text();
}

QStringList fileLines(const std::string& bytes) {
    // Example: "a\r\nb\r\n" becomes "a\nb\n", then "a\nb", and finally the list a, b. A lone CR is
    // kept as text.
    QString text = fromCp(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    // An empty text gives an empty list rather than a list holding one empty line.
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char('\n'));
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        // Only ASCII letters and digits get a key code, the upper-case code point (so 'a' gives
        // Qt::Key_A, 0x41), and a blank gives Key_Space; any other character is sent as
        // Key_unknown carrying its text.
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 0x80
                                ? static_cast<Qt::Key>(c.toUpper().unicode())
                                : (c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown);
        // The press and the release are sent separately, each carrying the character as the
        // event's text, with no modifier.
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
    }
}

void chooseEntry(QComboBox* box, int row) {
    // The entry is chosen the way a player would choose it: the popup is opened, the row is
    // scrolled into view and its centre is clicked.
    box->showPopup();
    QAbstractItemView* view = box->view();
    const QModelIndex index = view->model()->index(row, box->modelColumn(), box->rootModelIndex());
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // If the click left the popup open, it is closed so that the next step does not find it still
    // shown.
    if (box->view()->isVisible()) box->hidePopup();
}

QList<PaneLine> paneLines(const QPlainTextEdit* pane) {
    QList<PaneLine> out;
    const QTextDocument* doc = pane->document();
    // An empty document still holds one block; it gives an empty list, not one empty line.
    if (doc->isEmpty() && doc->blockCount() == 1) return out;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        PaneLine line{block.text(), QColor()};
        auto it = block.begin();
        // A line's colour is the foreground of its first fragment; a block with no text keeps an
        // invalid QColor.
        if (!it.atEnd()) line.colour = it.fragment().charFormat().foreground().color();
        out.append(line);
    }
    return out;
}

QStringList paneTexts(const QPlainTextEdit* pane) {
    QStringList out;
    for (const PaneLine& line : paneLines(pane))
        out << line.text;
    return out;
}

QList<PaneLine> paneLines(const zd::gui::ResultPane* pane) {
    QList<PaneLine> out;
    if (pane->isEmpty()) return out;
    for (std::int64_t i = 0; i < pane->blockCount(); ++i)
        out.append(PaneLine{pane->lineText(i), pane->lineColour(i)});
    return out;
}

QStringList paneTexts(const zd::gui::ResultPane* pane) {
    QStringList out;
    for (const PaneLine& line : paneLines(pane))
        out << line.text;
    return out;
}

ModalAnswerer::ModalAnswerer() {
    // The timer keeps firing inside the nested event loop of a modal dialog's exec, so each modal
    // is seen within about 10 ms of opening.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // With no visible modal, nothing is recorded and no action is used up.
    if (modal == nullptr || !modal->isVisible()) return;

    SeenModal seen;
    seen.objectName = modal->objectName();
    seen.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.icon = box->icon();
    }
    if (auto* dialog = qobject_cast<zd::gui::ModalDialog*>(modal)) {
        seen.pane = dialog->lines();
        seen.question = dialog->question();
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("question"));
            label && !label->isHidden()) {
            const QRect shown = label->geometry();
            const int paneBottom =
                dialog->findChild<QPlainTextEdit*>(QStringLiteral("output"))->geometry().bottom();
            const int buttonsTop =
                dialog->findChild<QPushButton*>(QStringLiteral("yesbtn"))->geometry().top();
            // The question counts as in view when it lies between the pane's bottom edge and the
            // buttons' top edge, is tall enough for its wrapped text at its width, and lies within
            // the dialog.
            seen.questionInView = shown.top() > paneBottom && shown.bottom() < buttonsTop &&
                                  shown.height() >= label->heightForWidth(shown.width()) &&
                                  dialog->rect().contains(shown);
        }
        auto* pane = dialog->findChild<QPlainTextEdit*>(QStringLiteral("output"));
        seen.paneReadOnly = pane != nullptr && pane->isReadOnly();
        auto* no = dialog->findChild<QPushButton*>(QStringLiteral("nobtn"));
        seen.noVisible = no != nullptr && !no->isHidden();
        seen.yesText = dialog->findChild<QPushButton*>(QStringLiteral("yesbtn"))->text();
        seen.noText = no != nullptr ? no->text() : QString();
        seen.cancelText = dialog->findChild<QPushButton*>(QStringLiteral("cancelbtn"))->text();
    }
    // A modal that stays open after its action is recorded again on the next poll, and the next
    // action is then applied to it.
    m_seen.append(seen);

    // A modal met with no action left in the queue is counted as unexpected and closed.
    if (m_actions.isEmpty()) {
        ++m_unexpected;
        modal->close();
        return;
    }
    // Actions are taken in the order they were queued, one per poll that finds a modal.
    Action action = m_actions.takeFirst();
    action(modal);
}

ModalAnswerer::Action ModalAnswerer::click(const QString& buttonName) {
    return [buttonName](QWidget* modal) {
        auto* button = modal->findChild<QPushButton*>(buttonName);
        // When the named button is missing, the modal is closed instead, so the test never hangs
        // waiting on it.
        if (button == nullptr) {
            modal->close();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

ModalAnswerer::Action ModalAnswerer::pressOk() {
    return [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Only a message box's OK button can be pressed; any other modal is closed instead.
        QAbstractButton* ok = box != nullptr ? box->button(QMessageBox::Ok) : nullptr;
        if (ok == nullptr) {
            modal->close();
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
    };
}

ModalAnswerer::Action ModalAnswerer::closeWindow() {
    return [](QWidget* modal) { modal->close(); };
}

ModalAnswerer::Action ModalAnswerer::typeAndClick(const QString& text, const QString& buttonName) {
    return [text, buttonName](QWidget* modal) {
        auto* pane = modal->findChild<QPlainTextEdit*>(QStringLiteral("output"));
        // The text goes into the "output" pane only when the modal has one; the button is clicked
        // either way, and a missing button closes the modal as click does.
        if (pane != nullptr) {
            pane->setFocus();
            typeText(pane, text);
        }
        click(buttonName)(modal);
    };
}

} // namespace zd::test
