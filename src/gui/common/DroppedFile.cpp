// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/DroppedFile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace zd::gui {

namespace {

// The full path of the first dropped local file, or an empty text when the drop holds none.
QString droppedFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace

void acceptFileDrag(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

QString takeDroppedFile(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    if (!path.isEmpty()) event->acceptProposedAction();
    return path;
}

} // namespace zd::gui
