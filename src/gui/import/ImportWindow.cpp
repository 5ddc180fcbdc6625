// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/import/ImportWindow.h"

#include "core/import/ImportLog.h"
#include "core/storage/Options.h"
#include "gui/common/Controls.h"
#include "gui/common/Convert.h"
#include "gui/common/DroppedFile.h"
#include "gui/common/EnterKey.h"
#include "gui/common/Icons.h"
#include "gui/common/RepaintThrottle.h"
#include "gui/common/Session.h"
#include "gui/common/WaitCursor.h"
#include "gui/common/WindowFrame.h"
#include "gui/follow/LogFollowing.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace zd::gui {

namespace {

const QString kCaption = QStringLiteral("Заполнение базы");
const QString kPathHint = QStringLiteral("Введите в этой строке полный путь до файла.");
const QString kImportCaption = QStringLiteral("Импорт");
const QString kImportHint =
    QStringLiteral("Нажмите это кнопку, когда введете путь, для начала заполнения базы.");
const QString kBrowseHint = QStringLiteral("Выбрать файл лога");
const QString kBrowseCaption = QStringLiteral("Выбор лога для импорта");
const QString kPrompt = QStringLiteral("Введите в строке полный путь до файла и нажмите кнопку \"Импорт\"");
const QString kEncodingHint = QStringLiteral("Кодировка лога: определить самому или указать");
// The choices of the encoding selector, in the order of zd::LogEncoding.
const QStringList kEncodings = {QStringLiteral("авто"), QStringLiteral("Windows-1251"),
                                QStringLiteral("UTF-8"), QStringLiteral("KOI8-R"), QStringLiteral("UTF-16")};
const QString kEncodingUsed = QStringLiteral("Кодировка: %1");
const QString kFollowCaption = QStringLiteral("Следить за логом");
const QString kFollowHint =
    QStringLiteral("Добавлять в базу предметы, которые опознаются в игре, пока клиент пишет "
                   "этот лог; нажмите ещё раз, чтобы перестать");
const QString kFollowing = QStringLiteral("Слежение за логом: новые предметы добавляются в базу.");
const QString kNotFollowing = QStringLiteral("Слежение за логом остановлено.");
const QString kRecentHint = QStringLiteral("Последние импортированные логи");
// The last logs imported, newest first, kept for the player.
const QString kRecentKey = QStringLiteral("import/recentLogs");
constexpr qsizetype kRecentCount = 10;
const QString kPathNotInCodePage =
    QStringLiteral("Путь содержит символы, которых нет в кодировке Windows-1251.");

} // namespace

ImportWindow::ImportWindow(Session& session, LogFollowing* following, QWidget* parent)
    : QWidget(parent, kWindowFlags), m_session(session), m_following(following) {
    setUpWindow(this, QStringLiteral("importform"), kCaption, QSize(441, 104));
    setAcceptDrops(true);

    // The path field lists the last logs imported: the player picks one or types another.
    m_recent = new QComboBox(this);
    m_recent->setObjectName(QStringLiteral("recentlogs"));
    m_recent->setEditable(true);
    m_recent->setInsertPolicy(QComboBox::NoInsert);
    m_recent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_recent->setMinimumContentsLength(16);
    m_recent->setToolTip(kRecentHint);
    m_path = new QLineEdit(m_recent);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setToolTip(kPathHint);
    m_recent->setLineEdit(m_path);

    m_follow = new QPushButton(kFollowCaption, this);
    m_follow->setObjectName(QStringLiteral("follow"));
    m_follow->setToolTip(kFollowHint);
    m_follow->setCheckable(true);
    m_follow->setEnabled(m_following != nullptr);

    m_browse = new QPushButton(this);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setIcon(glyph(QStyle::SP_DirOpenIcon));
    m_browse->setToolTip(kBrowseHint);

    m_stimport = new QPushButton(kImportCaption, this);
    m_stimport->setObjectName(QStringLiteral("stimport"));
    m_stimport->setToolTip(kImportHint);
    m_stimport->setDefault(true);

    // Logs of modern clients are UTF-8, some players keep KOI8-R ones: the log's encoding is
    // detected unless the player names it.
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("encoding"));
    m_encoding->addItems(kEncodings);
    m_encoding->setToolTip(kEncodingHint);

    m_encodingUsed = new QLabel(this);
    m_encodingUsed->setObjectName(QStringLiteral("encodingUsed"));
    m_encodingUsed->setMinimumWidth(m_encodingUsed->fontMetrics().horizontalAdvance(
        kEncodingUsed.arg(QStringLiteral("Windows-1251 + UTF-8"))));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);

    // The path with its buttons; the encoding, the import button and the encoding found; the
    // progress; the report, which takes the room the window gains.
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_recent, 1);
    pathRow->addWidget(m_follow);
    pathRow->addWidget(m_browse);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(m_encoding);
    importRow->addStretch(1);
    importRow->addWidget(m_stimport);
    importRow->addStretch(1);
    importRow->addWidget(m_encodingUsed);
    auto* window = new QVBoxLayout(this);
    setWindowMargins(window);
    window->addLayout(pathRow);
    window->addLayout(importRow);
    window->addWidget(m_progress);
    window->addWidget(m_status, 1);
    keepTextsWhole(this);

    setTabOrder(m_recent, m_follow);
    setTabOrder(m_follow, m_browse);
    setTabOrder(m_browse, m_encoding);
    setTabOrder(m_encoding, m_stimport);

    connect(m_stimport, &QPushButton::clicked, this, &ImportWindow::importLog);
    connect(m_browse, &QPushButton::clicked, this, &ImportWindow::browseForLog);
    connect(m_follow, &QPushButton::clicked, this, &ImportWindow::toggleFollowing);
    if (m_following)
        connect(m_following, &LogFollowing::followingChanged, this, [this](bool on) { showFollowing(on); });
}

void ImportWindow::showFollowing(bool on) {
    m_follow->setChecked(on);
    showStatus(on ? kFollowing : kNotFollowing);
}

void ImportWindow::toggleFollowing() {
    if (!m_following) return;
    if (m_following->active()) {
        m_following->stop();
        return;
    }
    m_follow->setChecked(false);
    bool exact = true;
    const std::string path = toCp(m_path->text(), &exact);
    if (!exact) {
        showStatus(kPathNotInCodePage);
        return;
    }
    const QString log = m_path->text();
    const zd::Outcome outcome = m_following->start(path, log);
    if (outcome.done()) rememberLog(log);
    if (!outcome.done()) {
        QStringList lines{fromCp(outcome.text)};
        if (!outcome.cause.empty()) lines << fromCp(zd::causeLine(outcome));
        showStatus(lines.join(QLatin1Char('\n')));
    }
}

void ImportWindow::showStatus(const QString& text) {
    // The window grows to show every line of a longer report (keepTextsWhole).
    m_status->setText(text);
}

void ImportWindow::showRecentLogs() {
    const QString typed = m_path->text();
    m_recent->clear();
    addEntries(m_recent, QSettings().value(kRecentKey).toStringList());
    m_path->setText(typed);
}

void ImportWindow::rememberLog(const QString& path) {
    QStringList logs = QSettings().value(kRecentKey).toStringList();
    logs.removeAll(path);
    logs.prepend(path);
    while (logs.size() > kRecentCount)
        logs.removeLast();
    QSettings().setValue(kRecentKey, logs);
    showRecentLogs();
}

void ImportWindow::open() {
    // While a log is followed the window says so, and its path stays in the field.
    if (m_following && m_following->active()) {
        showStatus(kFollowing);
        showWindow(this);
        return;
    }
    showStatus(kPrompt);
    m_encodingUsed->clear();
    m_progress->setValue(0);
    showWindow(this);
    showRecentLogs();
    m_path->setText(fromCp(zd::ReadOption(m_session.workspace(), "imppath")));
}

void ImportWindow::openWithPath(const QString& path) {
    open();
    m_path->setText(QDir::toNativeSeparators(path));
}

void ImportWindow::browseForLog() {
    QString start = m_path->text();
    if (!start.isEmpty() && !QFileInfo(start).isDir()) start = QFileInfo(start).path();
    // Logs first; any file still, as a client may name its log otherwise.
    const QString chosen = QFileDialog::getOpenFileName(this, kBrowseCaption, start,
                                                        QStringLiteral("Логи (*.log *.txt);;Все файлы (*)"));
    if (!chosen.isEmpty()) m_path->setText(QDir::toNativeSeparators(chosen));
}

void ImportWindow::importLog() {
    bool exact = true;
    const std::string path = toCp(m_path->text(), &exact);
    if (!exact) {
        showStatus(kPathNotInCodePage);
        return;
    }
    const WaitCursor wait;
    m_progress->setValue(0);
    RepaintThrottle throttle;
    const zd::ImportResult result = zd::ImportLog(
        m_session.workspace(), m_session.currentBase(), path,
        [this, &throttle](std::uint64_t done, std::uint64_t total) {
            if (!throttle.due() || total == 0) return;
            m_progress->setValue(static_cast<int>(done * 1000 / total));
            throttle.repaint();
        },
        static_cast<zd::LogEncoding>(m_encoding->currentIndex()));
    const bool read = result.outcome.kind == zd::Outcome::Kind::Done ||
                      result.outcome.kind == zd::Outcome::Kind::WriteFailed;
    m_progress->setValue(read ? 1000 : 0);
    // A log that was read joins the last ones, for the next import to pick.
    if (read) rememberLog(m_path->text());
    // A notice (the base was made, or why it took nothing) stands above the end text, the count of
    // completed records below it.
    QStringList lines;
    const std::string mixed = result.mixedEncodings ? result.mixedStatus : std::string();
    const std::string cause = zd::causeLine(result.outcome);
    for (const std::string* line :
         {&result.notice, &result.status, &mixed, &result.completedStatus, &result.versionsStatus, &cause})
        if (!line->empty()) lines << fromCp(*line);
    showStatus(lines.join(QLatin1Char('\n')));
    // A log that was not read has no encoding: the last import's must not stay.
    if (read)
        m_encodingUsed->setText(kEncodingUsed.arg(kEncodings[static_cast<int>(result.encoding)]));
    else
        m_encodingUsed->clear();
    // A log of two encodings: the label names both, its hint says how it was read.
    if (result.mixedEncodings)
        m_encodingUsed->setText(
            kEncodingUsed.arg(kEncodings[static_cast<int>(result.encoding)] + QStringLiteral(" + UTF-8")));
    m_encodingUsed->setToolTip(result.mixedEncodings ? fromCp(result.mixedStatus) : QString());
    // A base the import made joins the main window's list.
    if (result.baseCreated) m_session.addBase(m_session.currentBase());
    if (!result.countStatus.empty()) m_session.setStatus(fromCp(result.countStatus));
    // Appends leave the records where they were; completed records were rewritten in place.
    if (result.completed > 0) m_session.forgetLastFound();
}

void ImportWindow::keyPressEvent(QKeyEvent* event) {
    if (!pressEnter(this, event, m_stimport)) QWidget::keyPressEvent(event);
}

void ImportWindow::dragEnterEvent(QDragEnterEvent* event) {
    acceptFileDrag(event);
}

void ImportWindow::dropEvent(QDropEvent* event) {
    const QString path = takeDroppedFile(event);
    if (!path.isEmpty()) openWithPath(path);
}

} // namespace zd::gui
