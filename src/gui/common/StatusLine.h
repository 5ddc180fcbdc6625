// SPDX-License-Identifier: GPL-3.0-or-later
// A status line: one line of text in a sunken frame, centred. A text longer than the line is shown
// cut short with "…" and whole in the line's tooltip, so the window can be narrowed below any
// text the program reports; text() is always the whole text.
#pragma once

#include <QLabel>

namespace zd::gui {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void setStatus(const QString& text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followWidth();
};

} // namespace zd::gui
