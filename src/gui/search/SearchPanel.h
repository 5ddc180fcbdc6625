// SPDX-License-Identifier: GPL-3.0-or-later
// The search in the main window: the query controls (keywords, levels, parameters, item type and
// armour thickness), the search button and the result pane `Output`. The pane takes whatever room
// the window gives the panel beyond what its rows of controls need; the main window sets the
// current base's row and the status line into the panel's rows beside the query fields.
#pragma once

#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QLineEdit;
class QPushButton;

namespace zd {
class Record;
struct SearchResult;
} // namespace zd

namespace zd::gui {

class ResultPane;
class Session;

class SearchPanel : public QWidget {
    Q_OBJECT
public:
    explicit SearchPanel(Session& session, QWidget* parent = nullptr);
    ~SearchPanel() override;

    ResultPane* pane() const { return m_output; }
    // The search button, which Enter presses anywhere in the main window but on another button.
    QPushButton* startButton() const { return m_startSearch; }
    // For the main window's tab order, each in the order Tab visits them: the keywords, the levels,
    // the search button and the parameters (the rows above the current base's); the type; the
    // thickness boxes.
    QList<QWidget*> queryControls() const;
    QList<QWidget*> typeControls() const;
    QList<QWidget*> thicknessBoxes() const;

    // The main window's controls that stand among the panel's rows: the current base's row beside
    // the parameter fields, the status line after the thickness boxes.
    void placeBaseRow(QLayout* row);
    void placeStatus(QWidget* status);

    // The query as the program starts: no keywords or parameters, levels 0 to 50, the type and
    // parameter lists filled, the first type chosen.
    void resetQuery();
    // Empties the result pane, records not yet shown included.
    void clearResults();
    // Puts the cursor in the keyword field, its text chosen for typing over.
    void focusKeywords();

    // The query as the player left it, to be given back at the next start.
    struct Fields {
        QString keywords, minLevel, maxLevel, params, type;
    };
    Fields fields() const;
    void setFields(const Fields& fields);

    // One more condition of every search, asked of controls outside the panel as the search starts:
    // a record filter (empty when they add none), or no value when what they hold cannot be read.
    // The search then does not run: the pane, the status line and the last search's records stay
    // as they were, and those controls say what is wrong.
    using RecordFilter = std::function<bool(const zd::Record&)>;
    using ExtraFilter = std::function<std::optional<RecordFilter>()>;
    void setExtraFilter(ExtraFilter source) { m_extraFilter = std::move(source); }

private:
    // The search button: the records of the current base that the query finds, into the pane.
    void runSearch();
    zd::SearchResult findRecords(const RecordFilter& accept);
    // A parameter chosen from the list: its key appended to the parameter field.
    void appendParameter(int row);
    // The thickness boxes can be ticked for body armour alone.
    void followType();

    Session& m_session;
    ResultPane* m_output = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_lmin = nullptr;
    QLineEdit* m_lmax = nullptr;
    QPushButton* m_startSearch = nullptr;
    QLineEdit* m_stat = nullptr;
    QComboBox* m_statlist = nullptr;
    QComboBox* m_tip = nullptr;
    std::array<QCheckBox*, 8> m_thickness{};
    QGridLayout* m_grid = nullptr;
    QGridLayout* m_bottom = nullptr;
    ExtraFilter m_extraFilter;
};

} // namespace zd::gui
