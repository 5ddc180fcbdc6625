// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/items/QueryBar.h"

#include "core/items/Item.h"
#include "core/items/ItemVersions.h"
#include "core/query/Query.h"
#include "core/query/SavedSearches.h"
#include "core/storage/Workspace.h"
#include "core/text/Text.h"
#include "gui/common/Controls.h"
#include "gui/common/Convert.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/Session.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringListModel>

#include <memory>

namespace zd::gui {

namespace {

const QString kQueryLabel = QStringLiteral("Запрос:");
const QString kQueryHint =
    QStringLiteral("Условия по полям и параметрам предмета: уровень>=10 и хитролл>=3 и вес<10");
const QString kQueryExample = QStringLiteral("например: уровень>=10 и хитролл>=3");
const QString kSavedLabel = QStringLiteral("Сохранённые поиски:");
const QString kSavedHint = QStringLiteral("Выберите сохранённый поиск: его запрос встанет в строку запроса");
const QString kSaveCaption = QStringLiteral("Сохранить…");
const QString kSaveHint = QStringLiteral("Сохранить запрос под именем");
const QString kDeleteCaption = QStringLiteral("Удалить");
const QString kDeleteHint = QStringLiteral("Удалить выбранный сохранённый поиск");
const QString kNameTitle = QStringLiteral("Сохранить поиск");
const QString kNameLabel = QStringLiteral("Имя поиска:");
const QString kNameOk = QStringLiteral("Сохранить");
const QString kNameCancel = QStringLiteral("Отмена");
const QString kBoxCaption = QStringLiteral("Сохранённые поиски");
const QString kReplaceQuestion =
    QStringLiteral("Поиск '%1' уже сохранён с запросом:\n%2\nЗаменить его новым?");
const QString kQueryNotInCodePage =
    QStringLiteral("Запрос содержит символы, которых нет в кодировке Windows-1251.");
const QString kNameNotInCodePage =
    QStringLiteral("Имя поиска содержит символы, которых нет в кодировке Windows-1251.");

// What a drop-down entry keeps: the name and the query as the file has them (Windows-1251).
constexpr int kNameRole = Qt::UserRole;
constexpr int kQueryRole = Qt::UserRole + 1;

// The characters at which a name ends in a query: parentheses, quotes and the operators' signs.
bool endsName(QChar c) {
    return c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('"') || c == QLatin1Char('<') ||
           c == QLatin1Char('>') || c == QLatin1Char('=') || c == QLatin1Char('!') || c == QLatin1Char('~');
}

// "и", "или", "не" and their English twins join comparisons; typed whole, they begin no name.
bool isJoiningWord(const QString& word) {
    static const QStringList words = {QStringLiteral("и"),   QStringLiteral("или"), QStringLiteral("не"),
                                      QStringLiteral("and"), QStringLiteral("or"),  QStringLiteral("not")};
    return words.contains(word, Qt::CaseInsensitive);
}

} // namespace

QueryBar::QueryBar(Session& session, QWidget* parent) : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("querybar"));

    QLabel* queryLabel = makeLabel(this, QStringLiteral("querylabel"), kQueryLabel);
    m_query = makeEdit(this, QStringLiteral("query"), kQueryHint);
    m_query->setPlaceholderText(kQueryExample);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("queryerror"));
    // The message quotes what the player typed: shown as it stands, never as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    m_error->setPalette(red);
    m_error->hide();

    QLabel* savedLabel = makeLabel(this, QStringLiteral("savedlabel"), kSavedLabel);
    m_saved = new QComboBox(this);
    m_saved->setObjectName(QStringLiteral("saved"));
    m_saved->setToolTip(kSavedHint);
    m_saved->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_saved->setMinimumContentsLength(8);

    m_save = new QPushButton(kSaveCaption, this);
    m_save->setObjectName(QStringLiteral("savequery"));
    m_save->setToolTip(kSaveHint);
    m_delete = new QPushButton(kDeleteCaption, this);
    m_delete->setObjectName(QStringLiteral("deletequery"));
    m_delete->setToolTip(kDeleteHint);

    // The query line in the left column, under the search panel's fields, the saved searches in
    // the right one; the message under the line, beside the buttons, when there is one.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kColumnGap);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);
    grid->setColumnMinimumWidth(1, kSideColumnWidth);
    grid->addWidget(queryLabel, 0, 0);
    grid->addWidget(savedLabel, 0, 1);
    grid->addWidget(m_query, 1, 0);
    grid->addWidget(m_saved, 1, 1);
    grid->addWidget(m_error, 2, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_save);
    buttons->addWidget(m_delete);
    grid->addLayout(buttons, 2, 1);

    QStringList names;
    for (const std::string& name : zd::Query::knownNames())
        names << fromCp(name);
    m_completer = new QCompleter(new QStringListModel(names, this), this);
    m_completer->setObjectName(QStringLiteral("querycompleter"));
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // Not the line's own completer, which would put a name in place of the whole query.
    m_completer->setWidget(m_query);
    // The list is a window of its own: it takes the window's font from the line.
    m_completer->popup()->setFont(m_query->font());

    connect(m_query, &QLineEdit::textEdited, this, &QueryBar::offerNames);
    connect(m_query, &QLineEdit::textChanged, this, &QueryBar::recheckError);
    connect(m_query, &QLineEdit::textChanged, this, &QueryBar::followControls);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this, &QueryBar::insertName);
    // Only the player's own choice fills the line; the list refilled by the program does not.
    connect(m_saved, qOverload<int>(&QComboBox::activated), this, &QueryBar::fillFromSaved);
    connect(m_save, &QPushButton::clicked, this, &QueryBar::saveSearch);
    connect(m_delete, &QPushButton::clicked, this, &QueryBar::deleteSearch);
    followControls();
}

QueryBar::~QueryBar() = default;

QList<QWidget*> QueryBar::tabControls() const {
    return {m_query, m_saved, m_save, m_delete};
}

bool QueryBar::readQuery(std::string& text) {
    bool exact = true;
    text = toCp(m_query->text(), &exact);
    if (exact) return true;
    showError(kQueryNotInCodePage);
    return false;
}

std::optional<QueryBar::RecordFilter> QueryBar::recordFilter() {
    std::string text;
    if (!readQuery(text)) return std::nullopt;
    if (zd::trimBlanks(text).empty()) {
        hideError();
        return RecordFilter();
    }
    zd::ParsedQuery parsed = zd::parseQuery(text);
    if (parsed.error) {
        showError(fromCp(zd::queryErrorText(*parsed.error)));
        // One character a byte: the place in the line is the byte's.
        m_query->setCursorPosition(static_cast<int>(parsed.error->position));
        return std::nullopt;
    }
    hideError();
    auto query = std::make_shared<const zd::Query>(std::move(*parsed.query));
    // A record is its item with the versions kept of it: a comparison holds for any of them.
    const std::string& base = m_session.currentBase();
    auto store = std::make_shared<const zd::TiedVersions>(
        zd::isBaseName(base) ? zd::ReadTiedVersions(m_session.workspace().path(base)) : zd::TiedVersions());
    return RecordFilter([query, store](const zd::Record& record) {
        zd::Item item = zd::parseItem(record, 0);
        store->giveVersions(item);
        return query->matches(item);
    });
}

void QueryBar::showError(const QString& message) {
    m_error->setText(message);
    // Two lines hold any message but the longest lists of close names; the hint holds it whole.
    m_error->setToolTip(message);
    m_error->show();
}

void QueryBar::hideError() {
    m_error->hide();
    m_error->clear();
    m_error->setToolTip(QString());
}

void QueryBar::recheckError() {
    if (m_error->isHidden()) return;
    std::string text;
    if (!readQuery(text)) return;
    if (zd::trimBlanks(text).empty()) {
        hideError();
        return;
    }
    const zd::ParsedQuery parsed = zd::parseQuery(text);
    if (parsed.error)
        showError(fromCp(zd::queryErrorText(*parsed.error)));
    else
        hideError();
}

void QueryBar::offerNames() {
    QAbstractItemView* popup = m_completer->popup();
    const QString text = m_query->text();
    const int cursor = m_query->cursorPosition();
    if (cursor == 0 || text[cursor - 1].isSpace() || endsName(text[cursor - 1])) {
        popup->hide();
        return;
    }
    // The words typed since the last sign, tried from the first: a name of several words
    // ("армор класс") is offered from its first word on, a one-word name from the last word.
    int run = cursor;
    while (run > 0 && !endsName(text[run - 1]))
        --run;
    for (int start = run; start < cursor; ++start) {
        if (text[start].isSpace() || (start > run && !text[start - 1].isSpace())) continue;
        const QString typed = text.mid(start, cursor - start);
        if (isJoiningWord(typed)) continue;
        m_completer->setCompletionPrefix(typed);
        if (m_completer->completionCount() == 0) continue;
        m_completer->setCurrentRow(0);
        // A name typed whole that begins no longer one: nothing to offer.
        if (m_completer->completionCount() == 1 &&
            m_completer->currentCompletion().compare(typed, Qt::CaseInsensitive) == 0)
            break;
        m_nameStart = start;
        m_completer->complete();
        return;
    }
    popup->hide();
}

void QueryBar::insertName(const QString& name) {
    // The name takes the place of the word at the cursor, the letters after the cursor included.
    const QString text = m_query->text();
    int end = m_query->cursorPosition();
    while (end < text.size() && !text[end].isSpace() && !endsName(text[end]))
        ++end;
    m_query->setSelection(m_nameStart, end - m_nameStart);
    m_query->insert(name);
    // The name is whole: nothing more to offer for it.
    m_completer->popup()->hide();
}

void QueryBar::readSavedSearches() {
    const zd::SavedSearchList list = zd::ListSavedSearches(m_session.workspace());
    {
        const QSignalBlocker quiet(m_saved);
        m_saved->clear();
        for (const zd::SavedSearch& search : list.searches) {
            m_saved->addItem(fromCp(search.name));
            const int row = m_saved->count() - 1;
            m_saved->setItemData(row, QByteArray::fromStdString(search.name), kNameRole);
            m_saved->setItemData(row, QByteArray::fromStdString(search.query), kQueryRole);
            m_saved->setItemData(row, fromCp(search.query), Qt::ToolTipRole);
        }
        m_saved->setCurrentIndex(-1);
    }
    followControls();
    // What could be read is listed; the file stays as it is until it can be read whole.
    if (list.outcome.failed()) showFailure(outcomeLines(list.outcome));
}

void QueryBar::fillFromSaved(int row) {
    if (row < 0) return;
    m_query->setText(fromCp(m_saved->itemData(row, kQueryRole).toByteArray().toStdString()));
    followControls();
}

void QueryBar::saveSearch() {
    bool exact = true;
    const std::string query = toCp(m_query->text(), &exact);
    if (!exact) {
        showFailure(kQueryNotInCodePage);
        return;
    }
    QInputDialog dialog(window());
    dialog.setObjectName(QStringLiteral("searchname"));
    dialog.setWindowTitle(kNameTitle);
    dialog.setLabelText(kNameLabel);
    dialog.setOkButtonText(kNameOk);
    dialog.setCancelButtonText(kNameCancel);
    // A search chosen from the list is saved again under its own name unless another is typed.
    if (m_saved->currentIndex() >= 0) dialog.setTextValue(m_saved->currentText());
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string name = toCp(dialog.textValue(), &exact);
    if (!exact) {
        showFailure(kNameNotInCodePage);
        return;
    }

    bool declined = false;
    const zd::Outcome result =
        zd::SaveSearch(m_session.workspace(), name, query, [&](const zd::SavedSearch& old) {
            declined =
                !askYesNo(window(), kBoxCaption, kReplaceQuestion.arg(fromCp(old.name), fromCp(old.query)));
            return !declined;
        });
    // The player kept the old query: nothing to say.
    if (declined) return;
    if (result.failed()) {
        showFailure(outcomeLines(result));
        return;
    }
    readSavedSearches();
    // The name as the file keeps it: without blanks at its ends.
    const QByteArray saved = QByteArray::fromStdString(std::string(zd::trimBlanks(name)));
    m_saved->setCurrentIndex(m_saved->findData(saved, kNameRole));
    followControls();
}

void QueryBar::deleteSearch() {
    const int row = m_saved->currentIndex();
    if (row < 0) return;
    const std::string name = m_saved->itemData(row, kNameRole).toByteArray().toStdString();
    const zd::Outcome result = zd::DeleteSavedSearch(m_session.workspace(), name);
    // Not found: the file was changed by another hand; the list then shows the file as it is.
    if (!result.done()) showFailure(outcomeLines(result));
    if (result.done() || result.kind == zd::Outcome::Kind::NothingFound) readSavedSearches();
}

void QueryBar::followControls() {
    m_save->setEnabled(!m_query->text().trimmed().isEmpty());
    m_delete->setEnabled(m_saved->currentIndex() >= 0);
}

void QueryBar::showFailure(const QString& text) {
    showRefusal(window(), kBoxCaption, text);
}

} // namespace zd::gui
