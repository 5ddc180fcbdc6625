// What a drop on the main window or the import window offers as a log to import.
#pragma once

#include <QMimeData>
#include <QString>
#include <QUrl>

namespace zd::gui {

// The full path of the first dropped local file, or an empty text when the drop holds none.
inline QString droppedFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace zd::gui
