// SPDX-License-Identifier: GPL-3.0-or-later
// The result pane as screen readers see it: a read-only text of several lines, with its caret, its
// selection and each run's colour. The pane draws its lines itself, so the toolkit knows nothing
// of its text unless the pane says it here.
#pragma once

#include <QAccessibleWidget>

namespace zd::gui {

class ResultPane;

class ResultPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultPaneAccessible(ResultPane* pane);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    ResultPane* pane() const;
};

// Makes the toolkit give screen readers a ResultPaneAccessible for every result pane.
void installResultPaneAccessible();

} // namespace zd::gui
