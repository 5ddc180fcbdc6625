// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/shell/AboutWindow.h"

#include "gui/common/Icons.h"
#include "gui/common/LineColours.h"
#include "gui/common/WindowFrame.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

const QString kCaption = QStringLiteral("О программе...");
const QString kTitle = QStringLiteral("ZiruDere v2.5");
const QString kVersion = QStringLiteral("Версия 2.5");
const QString kPurpose = QStringLiteral("база познаний предметов\nspecial for Vorn MUD");
const QString kHelpLink = QStringLiteral("<a href=\"help\">Справка по программе</a>");
const QString kContrast = QStringLiteral("контрастные цвета");
const QString kContrastHint =
    QStringLiteral("Синие примечания и тёмно-зелёные строки в окне результатов — светлее, для чёрного фона");

} // namespace

// The window flags name only a title bar, a system menu and a close button, so the window gets no
// minimise or maximise buttons.
AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setUpWindow(this, QStringLiteral("aboutform"), kCaption, QSize(261, 150));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    // The picture is 105 by 150, so it fills the left side at the window's opening height of 150.
    picture->setPixmap(aboutPicture(QSize(105, 150)));

    auto* title = new QLabel(kTitle, this);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // A pixel size, unlike a point size, keeps the title the same on screen whatever the font's
    // point setting is.
    titleFont.setPixelSize(19);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    auto* version = new QLabel(kVersion, this);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);

    auto* purpose = new QLabel(kPurpose, this);
    purpose->setObjectName(QStringLiteral("purpose"));
    purpose->setAlignment(Qt::AlignCenter);

    auto* link = new QLabel(kHelpLink, this);
    link->setObjectName(QStringLiteral("helplink"));
    link->setAlignment(Qt::AlignCenter);
    // Without these flags the label would not emit linkActivated; the keyboard flag also lets Tab
    // and Enter reach the link.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link's target is never opened: any activation just emits helpRequested.
    connect(link, &QLabel::linkActivated, this, [this] { emit helpRequested(); });

    auto* contrast = new QCheckBox(kContrast, this);
    contrast->setObjectName(QStringLiteral("contrast"));
    contrast->setToolTip(kContrastHint);
    // Checked before the toggled connection exists, so showing the window never writes the setting
    // back.
    contrast->setChecked(LineColours::contrastColours());
    // Each toggle changes the shared colour setting at once; there is no separate apply step.
    connect(contrast, &QCheckBox::toggled, this, [](bool on) { LineColours::setContrastColours(on); });

    // The picture on the left, the texts beside it; the box is as large as they need, like the
    // about boxes of other desktop programs, and no larger.
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin);
    texts->setSpacing(4);
    for (QWidget* text : std::initializer_list<QWidget*>{title, version, purpose})
        texts->addWidget(text);
    // The stretch keeps the link and the check box at the bottom, with any spare height above
    // them.
    texts->addStretch(1);
    texts->addWidget(link);
    texts->addWidget(contrast);
    auto* box = new QHBoxLayout(this);
    // The right margin is zero because the texts layout already adds kWindowMargin on that side.
    box->setContentsMargins(kWindowMargin, kWindowMargin, 0, kWindowMargin);
    box->setSpacing(0);
    box->addWidget(picture);
    box->addLayout(texts, 1);
    // The player cannot resize the window, since the layout holds it at its size hint.
    box->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace zd::gui
