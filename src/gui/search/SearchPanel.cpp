// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/search/SearchPanel.h"
#include "core/texts/Texts.h"

#include "core/search/Search.h"
#include "core/search/Tables.h"
#include "gui/common/Controls.h"
#include "gui/common/Convert.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/RepaintThrottle.h"
#include "gui/common/Session.h"
#include "gui/common/WaitCursor.h"
#include "gui/search/ResultPane.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace zd::gui {

namespace {

// The panel's labels, tooltips and messages; kThicknessBoxHint and kUnknownType take their %1 by
// arg().
const QString kKeywordsLabel = QStringLiteral("Ключевые слова:");
const QString kKeywordsHint = QStringLiteral("Ключевые слова для поиска (Ctrl+F)");
const QString kLevelsLabel = QStringLiteral("Диапазон уровней:");
const QString kMinHint = QStringLiteral("Минимальный уровень");
const QString kMaxHint = QStringLiteral("Максимальный уровень");
const QString kSearchCaption = QStringLiteral("Поиск");
const QString kSearchHint = QStringLiteral("Начать поиск (Enter, F5 — ещё раз)");
const QString kParamsLabel = QStringLiteral("Изменяемые параметры:");
const QString kParamsHint = QStringLiteral("В этом поле вводятся данные для поиска по параметрам");
const QString kStatlistHint = QStringLiteral("Выберите изменяемый параметр");
const QString kQueryNotRun = QStringLiteral("Поиск не выполнен: запрос не читается.");
const QString kTypeLabel = QStringLiteral("Тип предмета:");
const QString kTypeHint = QStringLiteral("Выберите тип предмета");
const QString kThicknessLabel = QStringLiteral("Толщина:");
const QString kThicknessHint = QStringLiteral("Укажите необходимую толщину доспеха");
const QString kThicknessBoxHint = QStringLiteral("Толщина, знак %1 из 8");
const QString kUnknownType = QStringLiteral("Нет такого типа предмета: «%1». Выберите тип из списка.");

} // namespace

SearchPanel::SearchPanel(Session& session, QWidget* parent) : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("searchpanel"));

    m_output = new ResultPane(this);
    // A floor of 80 pixels keeps the pane from vanishing when the window is made small.
    m_output->setMinimumHeight(80);

    QLabel* keywordsLabel = makeLabel(this, QStringLiteral("Label1"), kKeywordsLabel);
    m_search = makeEdit(this, QStringLiteral("search"), kKeywordsHint);
    QLabel* levelsLabel = makeLabel(this, QStringLiteral("Label2"), kLevelsLabel);
    m_lmin = makeEdit(this, QStringLiteral("Lmin"), kMinHint);
    m_lmax = makeEdit(this, QStringLiteral("Lmax"), kMaxHint);
    // Only digits and a minus get into the level fields; an empty field still meets the error box.
    for (QLineEdit* level : {m_lmin, m_lmax}) {
        level->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")), level));
        // The field is wide enough for "-0000" plus 12 pixels.
        level->setFixedWidth(level->fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 12);
    }
    m_startSearch = new QPushButton(kSearchCaption, this);
    m_startSearch->setObjectName(QStringLiteral("StartSearch"));
    m_startSearch->setToolTip(kSearchHint);
    // As the default button, it is pressed by Enter.
    m_startSearch->setDefault(true);

    QLabel* paramsLabel = makeLabel(this, QStringLiteral("Label5"), kParamsLabel);
    m_stat = makeEdit(this, QStringLiteral("stat"), kParamsHint);
    m_statlist = makeSelector(this, QStringLiteral("statlist"), kStatlistHint);

    QLabel* typeLabel = makeLabel(this, QStringLiteral("Label3"), kTypeLabel);
    m_tip = makeSelector(this, QStringLiteral("tip"), kTypeHint);
    // The type field keeps room for at least ten characters.
    m_tip->setMinimumContentsLength(10);
    QLabel* thicknessLabel = makeLabel(this, QStringLiteral("Label6"), kThicknessLabel);
    thicknessLabel->setToolTip(kThicknessHint);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(2);
    for (int i = 0; i < 8; ++i) {
        // Each box says which sign of the thickness it stands for.
        auto* box = new QCheckBox(QString::number(i + 1), this);
        box->setObjectName(QStringLiteral("t%1").arg(i + 1));
        box->setToolTip(kThicknessBoxHint.arg(i + 1));
        box->setAccessibleName(kThicknessBoxHint.arg(i + 1));
        // Every box starts disabled; followType enables them for a type that takes a thickness.
        box->setEnabled(false);
        boxes->addWidget(box);
        m_thickness[static_cast<std::size_t>(i)] = box;
    }

    // The pane over the query rows: the keywords and the levels, the parameters and the current
    // base, the type, the thickness and the status line. The left column and the pane take the
    // room the window gains.
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kColumnGap);
    m_grid->setVerticalSpacing(2);
    // Column 0 stretches and column 1 keeps at least kSideColumnWidth. The pane spans both columns
    // in row 0, the only stretching row, and row 1 is a gap of at least 4 pixels.
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnMinimumWidth(1, kSideColumnWidth);
    m_grid->addWidget(m_output, 0, 0, 1, 2);
    m_grid->setRowStretch(0, 1);
    m_grid->setRowMinimumHeight(1, 4);
    m_grid->addWidget(keywordsLabel, 2, 0);
    m_grid->addWidget(levelsLabel, 2, 1);
    m_grid->addWidget(m_search, 3, 0);
    auto* levels = new QHBoxLayout;
    levels->setSpacing(6);
    levels->addWidget(m_lmin);
    levels->addWidget(m_lmax);
    levels->addStretch(1);
    levels->addWidget(m_startSearch);
    m_grid->addLayout(levels, 3, 1);
    m_grid->addWidget(paramsLabel, 4, 0);
    auto* params = new QHBoxLayout;
    params->setSpacing(6);
    params->addWidget(m_stat, 1);
    params->addWidget(m_statlist);
    m_grid->addLayout(params, 5, 0);

    // The bottom grid is kept as a member so placeStatus can put the status line into it later.
    m_bottom = new QGridLayout;
    m_bottom->setHorizontalSpacing(kColumnGap);
    m_bottom->setVerticalSpacing(2);
    m_bottom->addWidget(typeLabel, 0, 0);
    m_bottom->addWidget(m_tip, 1, 0);
    m_bottom->addWidget(thicknessLabel, 0, 1);
    m_bottom->addLayout(boxes, 1, 1);
    // Column 2, where the status goes, takes the spare width, so the type list and the boxes keep
    // their own.
    m_bottom->setColumnStretch(2, 1);
    m_grid->addLayout(m_bottom, 6, 0, 1, 2);

    connect(m_startSearch, &QPushButton::clicked, this, &SearchPanel::runSearch);
    // Only the player's own choices and edits reach the handlers; texts and selections that the
    // program sets do not.
    connect(m_statlist, qOverload<int>(&QComboBox::activated), this, &SearchPanel::appendParameter);
    connect(m_tip, &QComboBox::textActivated, this, &SearchPanel::followType);
    // followType runs both when a type is picked from the list and when the player types in the
    // field.
    connect(m_tip->lineEdit(), &QLineEdit::textEdited, this, &SearchPanel::followType);
}

SearchPanel::~SearchPanel() = default;

QList<QWidget*> SearchPanel::queryControls() const {
    // The order here is the order Tab visits them.
    return {m_search, m_lmin, m_lmax, m_startSearch, m_stat, m_statlist};
}

QList<QWidget*> SearchPanel::typeControls() const {
    return {m_tip};
}

QList<QWidget*> SearchPanel::thicknessBoxes() const {
    return QList<QWidget*>(m_thickness.begin(), m_thickness.end());
}

void SearchPanel::placeBaseRow(QLayout* row) {
    // Row 5, column 1: beside the parameter field and its list.
    m_grid->addLayout(row, 5, 1);
}

void SearchPanel::placeStatus(QWidget* status) {
    // Row 1, column 2: after the thickness boxes, under no label.
    m_bottom->addWidget(status, 1, 2);
}

void SearchPanel::resetQuery() {
    m_search->clear();
    m_statlist->setEditText(QString());
    m_lmin->setText(QStringLiteral("0"));
    m_lmax->setText(QStringLiteral("50"));
    for (QCheckBox* box : m_thickness)
        box->setEnabled(false);

    QStringList types;
    for (const zd::TableRow& row : zd::ItemTypeTable())
        types << fromCp(row.display);
    addEntries(m_tip, types);
    m_tip->setCurrentIndex(0);

    QStringList params;
    for (const zd::TableRow& row : zd::ParameterTable())
        params << fromCp(row.display);
    addEntries(m_statlist, params);
    // The open list is as wide as its longest entry, whatever the width of the field.
    int widest = 0;
    for (const QString& entry : params)
        widest = std::max(widest, m_statlist->view()->fontMetrics().horizontalAdvance(entry));
    m_statlist->view()->setMinimumWidth(widest + 2 * m_statlist->view()->frameWidth() + 24);
    // No parameter is chosen and the field is blank, so the list opens with nothing marked.
    m_statlist->setCurrentIndex(-1);
    m_statlist->setEditText(QString());
}

SearchPanel::Fields SearchPanel::fields() const {
    // The values come in the order of the Fields members: keywords, levels, parameters, type.
    return {m_search->text(), m_lmin->text(), m_lmax->text(), m_stat->text(), m_tip->currentText()};
}

void SearchPanel::setFields(const Fields& fields) {
    m_search->setText(fields.keywords);
    m_lmin->setText(fields.minLevel);
    m_lmax->setText(fields.maxLevel);
    m_stat->setText(fields.params);
    // A saved type that is no longer in the list leaves the current choice.
    const int type = m_tip->findText(fields.type);
    if (type >= 0) m_tip->setCurrentIndex(type);
    // Called directly, since setting the index programmatically does not reach followType through
    // the connections.
    followType();
}

void SearchPanel::focusKeywords() {
    m_search->setFocus(Qt::ShortcutFocusReason);
    // All the text is selected so that typing replaces it.
    m_search->selectAll();
}

void SearchPanel::clearResults() {
    m_output->clearPane();
}

void SearchPanel::runSearch() {
    // A typed type that names none of the list's would search every type without a word.
    const QString type = m_tip->currentText().trimmed();
    // A blank type passes; a typed one must name a row of the type table, which itemTypeRow gives
    // as 0 or more.
    if (!type.isEmpty() && zd::itemTypeRow(toCp(type)) < 0) {
        m_session.setStatus(kUnknownType.arg(type));
        return;
    }
    // accept stays empty when no extra filter is set, and is passed to the search as it stands.
    RecordFilter accept;
    if (m_extraFilter) {
        std::optional<RecordFilter> extra = m_extraFilter();
        if (!extra) {
            // The pane keeps the last search's records: the status says this one did not run.
            m_session.setStatus(kQueryNotRun);
            return;
        }
        accept = std::move(*extra);
    }
    const zd::SearchResult result = findRecords(accept);
    if (result.stopped()) {
        // The last search's count would read as this search's.
        m_session.setStatus(QString());
        showErrorBox(window(), result.outcome.text);
        return;
    }
    m_session.setStatus(fromCp(result.outcome.text));
}

zd::SearchResult SearchPanel::findRecords(const RecordFilter& accept) {
    // The wait cursor is held for the whole search and restored when this returns.
    const WaitCursor wait;
    // The pane is cleared before startFound, which expects a cleared pane.
    m_output->clearPane();

    zd::SearchInput input;
    // Each field is converted with toCp for the search input.
    input.keywords = toCp(m_search->text());
    input.params = toCp(m_stat->text());
    input.minLevel = toCp(m_lmin->text());
    input.maxLevel = toCp(m_lmax->text());
    input.type = toCp(m_tip->currentText());
    for (std::size_t i = 0; i < m_thickness.size(); ++i)
        input.thickness[i] = m_thickness[i]->isChecked();

    // The pane reads the records it shows back from the base.
    m_output->startFound(m_session.workspace(), m_session.currentBase());
    // The throttle lets the pane draw during a long search without a redraw for each record.
    RepaintThrottle throttle;
    // Where each found record begins: the item table can show the search's records.
    std::vector<std::uint64_t> found;
    zd::SearchResult result = zd::RunSearch(
        m_session.workspace(), m_session.currentBase(), input,
        [this, &throttle, &found](const zd::Record& record) {
            // The record's offset is kept in the order found, alongside showing the record.
            found.push_back(record.offset);
            m_output->showFound(record);
            if (throttle.due()) {
                m_output->flush();
                throttle.repaint();
            }
        },
        accept);
    // The last flush shows the records found since the throttle last fired.
    m_output->flush();
    // A stopped search leaves the session no list of found records. A finished one hands the
    // session the offsets with the base they came from.
    if (result.stopped())
        m_session.forgetLastFound();
    else
        m_session.setLastFound(m_session.currentBase(), std::move(found));
    return result;
}

void SearchPanel::appendParameter(int row) {
    // statlistChange builds the new parameter text from the current text and the chosen row.
    m_stat->setText(fromCp(zd::statlistChange(toCp(m_stat->text()), row)));
}

void SearchPanel::followType() {
    // Whether the boxes can be ticked is decided by thicknessEnabled from the type's text as it
    // now reads.
    const bool enabled = zd::thicknessEnabled(toCp(m_tip->currentText()));
    for (QCheckBox* box : m_thickness)
        box->setEnabled(enabled);
}

} // namespace zd::gui
