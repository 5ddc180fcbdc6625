// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/shell/MainWindow.h"
#include "core/texts/Texts.h"
#include "gui/common/LineColours.h"

#include "core/backups/Backups.h"
#include "core/startup/Rtf.h"
#include "core/startup/Startup.h"
#include "core/storage/Base.h"
#include "core/text/Text.h"
#include "gui/common/Controls.h"
#include "gui/common/Convert.h"
#include "gui/common/DroppedFile.h"
#include "gui/common/EnterKey.h"
#include "gui/common/Icons.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/Session.h"
#include "gui/common/StatusLine.h"
#include "gui/common/WaitCursor.h"
#include "gui/common/WindowFrame.h"
#include "gui/items/QueryBar.h"
#include "gui/search/ResultPane.h"
#include "gui/search/SearchPanel.h"
#include "gui/shell/HelpWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

const QString kCaption = QStringLiteral("ZIRUdere v 2.5");

// The size the window opens at the first time.
constexpr QSize kOpeningSize(593, 545);
// The side of the picture buttons in the top row and beside the base selector.
constexpr int kButtonSide = 25;

const QString kImportHint = QStringLiteral("Заполнение базы");
const QString kCommentHint = QStringLiteral("Добавить примечание к предмету");
const QString kRepairHint = QStringLiteral("Правка базы");
const QString kHelpHint = QStringLiteral("Справка");
const QString kAboutHint = QStringLiteral("О программе");
const QString kTableHint = QStringLiteral("Таблица предметов текущей базы (Ctrl+T)");
const QString kUndoHint = QStringLiteral("Отменить последнее изменение текущей базы (Ctrl+Z)");
const QString kBaseLabel = QStringLiteral("Файл базы:");
const QString kFlagsHint = QStringLiteral("Установить флаги текущей базы");
const QString kNewBaseHint = QStringLiteral("Создать новую базу");
const QString kTrayHint = QStringLiteral("ZIRUdere");
const QString kFollowingMark = QStringLiteral(" · слежение за логом");
const QString kFollowingHint = QStringLiteral("ZIRUdere: слежение за логом %1");
const QString kItemAddedTitle = QStringLiteral("Новый предмет в базе");
const QString kFolderText = QStringLiteral("Папка…");
const QString kFolderHint = QStringLiteral("Работать в другой папке баз");

// Shown when the working folder has no "intro" of its own.
const QString kBuiltInIntro =
    QStringLiteral("ZIRUdere v 2.5 - база познаний предметов для игроков Vorn MUD.\n"
                   "\n"
                   "Импорт: кнопка \"Заполнение базы\" разбирает лог игры и добавляет в текущую базу\n"
                   "познания предметов, которых в ней ещё нет.\n"
                   "Поиск: введите ключевые слова из названия предмета, диапазон уровней, тип и\n"
                   "изменяемые параметры и нажмите \"Поиск\" (или Enter).\n"
                   "Примечание к предмету, правка базы, новые базы и флаги базы - кнопки вверху окна\n"
                   "и рядом со списком баз.\n"
                   "\n"
                   "Справка - F1.");

QPushButton* makePictureButton(QWidget* parent, const QString& name, const QIcon& picture,
                               const QString& hint, const QSize& size = QSize(kButtonSide, kButtonSide)) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(picture);
    button->setIconSize(QSize(std::min(size.width(), size.height()) - 8, size.height() - 8));
    button->setToolTip(hint);
    button->setFixedSize(size);
    return button;
}

// The longest text the status line says of a base of a million records: the window opens wide
// enough to show it whole.
const QString kWidestCountStatus = QStringLiteral("Поиск завершен. Найдено предметов: 1000000");

} // namespace

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QWidget(parent, kWindowFlags), m_session(session) {
    setUpWindow(this, QStringLiteral("Form1"), kCaption, kOpeningSize);
    setAcceptDrops(true);
    buildControls();

    connect(&m_session, &Session::statusChanged, this, &MainWindow::showStatus);
    connect(&m_session, &Session::currentBaseChanged, this, &MainWindow::showCurrentBase);
    connect(&m_session, &Session::baseAdded, this, &MainWindow::insertBaseEntry);
    connect(&m_session, &Session::baseRenamed, this, &MainWindow::renameBaseEntry);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    m_search = new SearchPanel(m_session, this);
    // A record the search finds must satisfy the query line as well.
    m_query = new QueryBar(m_session, this);
    m_search->setExtraFilter([query = m_query] { return query->recordFilter(); });

    m_import =
        makePictureButton(this, QStringLiteral("Import"), glyph(QStyle::SP_DialogOpenButton), kImportHint);
    m_comment = makePictureButton(this, QStringLiteral("BitBtn1"), glyph(QStyle::SP_FileDialogDetailedView),
                                  kCommentHint);
    m_repair =
        makePictureButton(this, QStringLiteral("BitBtn2"), glyph(QStyle::SP_BrowserReload), kRepairHint);
    m_bfile = new QLabel(this);
    m_bfile->setTextFormat(Qt::PlainText);
    m_bfile->setObjectName(QStringLiteral("bfile"));
    m_bfile->hide();
    m_help = makePictureButton(this, QStringLiteral("help"), glyph(QStyle::SP_MessageBoxQuestion), kHelpHint);
    m_table =
        makePictureButton(this, QStringLiteral("tablebtn"), glyph(QStyle::SP_FileDialogListView), kTableHint);
    m_undo = makePictureButton(this, QStringLiteral("undo"), glyph(QStyle::SP_ArrowBack), kUndoHint);
    m_undo->setAccessibleName(QStringLiteral("Отменить"));
    m_about =
        makePictureButton(this, QStringLiteral("about"), glyph(QStyle::SP_MessageBoxInformation), kAboutHint);

    m_folder = new QPushButton(kFolderText, this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setToolTip(kFolderHint);
    m_folder->setFixedHeight(kButtonSide);

    QLabel* baseLabel = makeLabel(this, QStringLiteral("Label7"), kBaseLabel);
    m_filelist = makeSelector(this, QStringLiteral("filelist"), QString());
    m_flags = makePictureButton(this, QStringLiteral("BitBtn3"), settingsIcon(), kFlagsHint, QSize(21, 21));
    m_newBase = makePictureButton(this, QStringLiteral("BitBtn4"), glyph(QStyle::SP_FileDialogNewFolder),
                                  kNewBaseHint, QSize(21, 21));

    m_status = new StatusLine(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFixedHeight(22);

    // The buttons that open the other windows in a row over the pane; the search panel and the
    // query bar under it take the rest of the window.
    auto* top = new QHBoxLayout;
    top->setSpacing(7);
    for (QWidget* button : {m_import, m_comment, m_repair, m_table, m_undo})
        top->addWidget(button);
    top->addStretch(1);
    top->addWidget(m_bfile);
    top->addWidget(m_folder);
    top->addWidget(m_help);
    top->addWidget(m_about);

    auto* baseRow = new QHBoxLayout;
    baseRow->setSpacing(2);
    baseRow->addWidget(baseLabel);
    baseRow->addSpacing(4);
    baseRow->addWidget(m_filelist, 1);
    baseRow->addWidget(m_flags);
    baseRow->addWidget(m_newBase);
    m_search->placeBaseRow(baseRow);
    m_search->placeStatus(m_status);

    auto* window = new QVBoxLayout(this);
    setWindowMargins(window);
    window->addLayout(top);
    window->addWidget(m_search, 1);
    window->addSpacing(4);
    window->addWidget(m_query);
    openWideEnoughForTheStatus();

    m_tray = new QSystemTrayIcon(programIcon(), this);
    m_tray->setObjectName(QStringLiteral("tray"));
    m_tray->setToolTip(kTrayHint);

    // Tab goes as the player reads the window: the top row left to right, the pane, then the
    // rows under it, each left to right, and round again.
    QList<QWidget*> order = {m_import, m_comment, m_repair, m_table, m_undo, m_folder, m_help, m_about};
    order << m_search->pane() << m_search->queryControls() << m_filelist << m_flags << m_newBase;
    order << m_search->typeControls() << m_search->thicknessBoxes() << m_query->tabControls();
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(m_import, &QPushButton::clicked, this, &MainWindow::importRequested);
    connect(m_comment, &QPushButton::clicked, this, &MainWindow::commentRequested);
    connect(m_repair, &QPushButton::clicked, this, &MainWindow::repairRequested);
    connect(m_flags, &QPushButton::clicked, this, &MainWindow::baseFlagsRequested);
    connect(m_newBase, &QPushButton::clicked, this, &MainWindow::newBaseRequested);
    connect(m_help, &QPushButton::clicked, this, &MainWindow::showHelp);
    connect(m_about, &QPushButton::clicked, this, &MainWindow::aboutRequested);
    connect(m_table, &QPushButton::clicked, this, &MainWindow::tableRequested);
    connect(m_undo, &QPushButton::clicked, this, &MainWindow::undoLastChange);
    // A text field keeps Ctrl+Z for its own typing while it has some to undo; past that, and
    // everywhere else in the window, Ctrl+Z undoes the last change of the base.
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, &MainWindow::undoLastChange);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    // Ctrl+F: to the keywords; F5: the last search again; Ctrl+Q: the program ends.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this,
            [this] { m_search->focusKeywords(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, m_search->startButton(),
            &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(m_folder, &QPushButton::clicked, this, &MainWindow::folderRequested);

    // Only the player's own choices and edits switch the base; texts and selections that the
    // program sets do not.
    connect(m_filelist, &QComboBox::textActivated, this, &MainWindow::switchBase);
    connect(m_filelist->lineEdit(), &QLineEdit::textEdited, this, &MainWindow::switchBase);
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::restoreFromTray);
}

void MainWindow::showIntro(const std::string& bytes, bool found, bool utf8) {
    ResultPane* pane = m_search->pane();
    const QColor silver = LineColours::defaultTextColour();
    if (!found) {
        QTextCharFormat format;
        format.setForeground(silver);
        pane->appendText(kBuiltInIntro, format);
        return;
    }
    if (zd::isRtf(bytes)) {
        for (const zd::RtfRun& run : zd::parseRtf(bytes, utf8)) {
            QTextCharFormat format;
            format.setForeground(run.hasColour ? QColor(run.red, run.green, run.blue) : silver);
            if (run.bold) format.setFontWeight(QFont::Bold);
            format.setFontItalic(run.italic);
            format.setFontUnderline(run.underline);
            pane->appendText(QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())),
                             format);
        }
        return;
    }
    QString text =
        utf8 ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())) : fromCp(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    QTextCharFormat format;
    format.setForeground(silver);
    pane->appendText(text, format);
}

void MainWindow::start() {
    ResultPane* pane = m_search->pane();
    pane->clearPane();
    const zd::StartupResult start =
        zd::RunStartup(m_session.workspace(), toCp(QDir::homePath() + QLatin1Char('/')));
    showIntro(start.intro, start.introFound, start.introUtf8);
    if (start.optionsCreated) {
        pane->clearPane();
        for (const std::string& line : start.optionsNotice)
            pane->appendLine(fromCp(line), LineColours::defaultTextColour());
    }
    if (start.optionsWriteFailed)
        pane->appendLine(fromCp(zd::startupOptionsNotWrittenText()),
                         LineColours::colour(zd::LineColour::Red));
    for (const std::string& line : start.pendingAppends)
        pane->appendLine(fromCp(line), LineColours::colour(zd::LineColour::Red));
    pane->setLineLimit(start.lineLimit);
    if (start.outcome.failed()) {
        showErrorBox(this, start.outcome.text);
        return;
    }

    m_search->resetQuery();
    m_query->readSavedSearches();
    m_session.setStatus(fromCp(start.countStatus));

    QStringList bases;
    for (const std::string& name : start.bases)
        bases << fromCp(name);
    addEntries(m_filelist, bases);
    m_filelist->setCurrentIndex(start.selected);
    if (start.selected < 0) m_filelist->setEditText(QString());

    m_session.setCurrentBase(start.defaultBase);
}

const std::string& MainWindow::currentBase() const {
    return m_session.currentBase();
}

ResultPane* MainWindow::output() const {
    return m_search->pane();
}

void MainWindow::showCurrentBase(const std::string& name) {
    m_bfile->setText(fromCp(name));
}

void MainWindow::insertBaseEntry(const std::string& name) {
    int place = 0;
    while (place < m_filelist->count() && toCp(m_filelist->itemText(place)) <= name)
        ++place;
    const bool wasEmpty = m_filelist->count() == 0;
    const QString text = m_filelist->currentText();
    m_filelist->insertItem(place, fromCp(name));
    if (name == m_session.currentBase()) {
        // The current base made (by the first import in a new folder): the list shows it chosen.
        const QSignalBlocker quiet(m_filelist);
        m_filelist->setCurrentIndex(place);
    } else if (wasEmpty) {
        m_filelist->setCurrentIndex(-1);
        m_filelist->setEditText(text);
    }
}

void MainWindow::renameBaseEntry(const std::string& oldName, const std::string& newName) {
    int entry = -1;
    for (int i = 0; i < m_filelist->count() && entry < 0; ++i)
        if (zd::equalsIgnoringCase(toCp(m_filelist->itemText(i)), oldName)) entry = i;
    if (entry >= 0)
        m_filelist->setItemText(entry, fromCp(newName));
    else
        insertBaseEntry(newName);
    selectBaseEntry(newName);
}

void MainWindow::selectBaseEntry(const std::string& name) {
    for (int i = 0; i < m_filelist->count(); ++i) {
        if (zd::equalsIgnoringCase(toCp(m_filelist->itemText(i)), name)) {
            m_filelist->setCurrentIndex(i);
            m_filelist->setEditText(m_filelist->itemText(i));
            return;
        }
    }
}

HelpWindow* MainWindow::helpWindow() {
    if (!m_helpWindow) {
        m_helpWindow = std::make_unique<HelpWindow>();
        closeOnEscape(m_helpWindow.get());
        rememberPlace(m_helpWindow.get());
    }
    return m_helpWindow.get();
}

bool MainWindow::trayAvailable() const {
    return m_trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void MainWindow::showHelp() {
    helpWindow()->showContents();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Not taken by the field: the window's shortcut gets the key.
        if (edit && key->matches(QKeySequence::Undo) && !edit->isUndoAvailable()) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::undoLastChange() {
    const std::string name = m_session.currentBase();
    zd::RestoreResult r;
    {
        WaitCursor wait;
        r = zd::UndoLastChange(m_session.workspace(), name);
    }
    if (!r.outcome.done()) {
        showRefusal(this, windowTitle(), fromCp(r.outcome.text), fromCp(r.outcome.cause));
        return;
    }
    // A restored rename gives the base its old name back; the records found before may no longer
    // stand where they stood.
    if (r.baseName != name) m_session.renameCurrentBase(name, r.baseName);
    m_session.forgetLastFound();
    // What was found before is no longer what the base holds: the pane says what was restored.
    m_search->clearResults();
    output()->appendLine(fromCp(r.outcome.text), LineColours::defaultTextColour());
    output()->flush();
    m_session.setStatus(fromCp(r.countStatus));
}

void MainWindow::switchBase() {
    // A name typed in another letter case is the file it refers to, as at start-up.
    const std::string name = m_session.workspace().nameOnDisk(toCp(m_filelist->currentText()));
    m_session.setCurrentBase(name);
    // The records found in the other base are no records of this one.
    m_search->clearResults();
    m_session.setStatus(fromCp(zd::CountRecords(m_session.workspace().path(zd::cutLine(name)))));
}

void MainWindow::restoreFromTray(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context &&
        reason != QSystemTrayIcon::DoubleClick)
        return;
    // As it was when it went: maximised or not, where it stood.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_tray->hide();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere but on a button starts the search.
    if (pressEnter(this, event, m_search->startButton())) return;
    if (event->key() == Qt::Key_T && event->modifiers() == Qt::ControlModifier) {
        emit tableRequested();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        showHelp();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::showStatus(const QString& text) {
    m_status->setStatus(m_following.isEmpty() ? text : text + kFollowingMark);
}

void MainWindow::showFollowing(const QString& log) {
    m_following = log;
    m_tray->setToolTip(log.isEmpty() ? kTrayHint : kFollowingHint.arg(log));
    showStatus(m_session.status());
}

void MainWindow::showAddedItem(const QString& firstLine) {
    output()->appendLine(firstLine, LineColours::defaultTextColour());
    if (isHidden()) m_tray->showMessage(kItemAddedTitle, firstLine);
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (!(windowState() & Qt::WindowMinimized) || !trayAvailable()) return;
    // The window goes to the tray instead of the task bar.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
    m_tray->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_tray->hide();
    event->accept();
    emit closed();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    acceptFileDrag(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = takeDroppedFile(event);
    if (!path.isEmpty()) emit logDropped(path);
}

void MainWindow::openWideEnoughForTheStatus() {
    // At the old opening width the status line got what the type list and the thickness boxes
    // left, and a count of a big base was shown cut short. The window opens as much wider as the
    // line lacks; the narrowest the window goes stays as it was.
    layout()->activate();
    const int needs =
        m_status->fontMetrics().horizontalAdvance(kWidestCountStatus) + 2 * m_status->frameWidth() + 8;
    const int lacks = needs - m_status->width();
    if (lacks > 0) resize(width() + lacks, height());
}

} // namespace zd::gui
