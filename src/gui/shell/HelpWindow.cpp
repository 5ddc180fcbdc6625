// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/shell/HelpWindow.h"

#include "gui/common/Icons.h"
#include "gui/common/WindowFrame.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// The help document lives in the program's resources, compiled into this static library; they
// have to be registered by name before the first use.
static void registerHelpResources() {
    Q_INIT_RESOURCE(zirudere);
}

namespace zd::gui {

namespace {

const QString kCaption = QStringLiteral("Справка ZIRUdere");
const QUrl kContents(QStringLiteral("qrc:/help/zirudere.html"));

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    registerHelpResources();
    setObjectName(QStringLiteral("helpwindow"));
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    resize(640, 560);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helptext"));
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    setWindowMargins(layout);
    layout->addWidget(m_browser);
    m_browser->setSource(kContents);
}

void HelpWindow::showContents() {
    m_browser->setSource(kContents);
    m_browser->scrollToAnchor(QStringLiteral("contents"));
    showWindow(this);
}

} // namespace zd::gui
