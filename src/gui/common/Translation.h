// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own texts in Russian: the file dialog, the context menus of the text fields and
// the result pane, the standard buttons of the message boxes.
#pragma once

class QCoreApplication;

namespace zd::gui {

// Loads the toolkit's Russian translation (Debian's qt6-translations-l10n) into the application;
// false when it is not installed, and the toolkit's texts then stay English.
bool loadToolkitTranslation(QCoreApplication& app);

} // namespace zd::gui
