// SPDX-License-Identifier: GPL-3.0-or-later
// What a drop on the main window or the import window offers as a log to import.
#pragma once

#include <QString>

class QDragEnterEvent;
class QDropEvent;

namespace zd::gui {

// For a window's dragEnterEvent: a drag is welcome when it holds a local file.
void acceptFileDrag(QDragEnterEvent* event);

// For a window's dropEvent: the path of the dropped file, the drop taken; an empty text, the drop
// left alone, when it holds none.
QString takeDroppedFile(QDropEvent* event);

} // namespace zd::gui
