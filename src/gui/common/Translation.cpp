// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace zd::gui {

namespace {

// The toolkit's texts that its Russian translation lacks: the file dialog's type column names a
// folder through a context the translation does not have, and showed "Folder" among Russian
// words. Asked first, it answers only these and leaves every other text to the translation.
class ToolkitGaps : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (context == nullptr || source == nullptr || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        if (std::strcmp(source, "Folder") == 0 || std::strcmp(source, "File Folder") == 0)
            return QStringLiteral("Папка");
        if (std::strcmp(source, "Drive") == 0) return QStringLiteral("Диск");
        if (std::strcmp(source, "File") == 0) return QStringLiteral("Файл");
        if (std::strcmp(source, "%1 File") == 0) return QStringLiteral("Файл %1");
        return {};
    }
};

} // namespace

bool loadToolkitTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    // "qt_ru" gathers the translations of every module the program uses (qtbase among them).
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator)) return false;
    // Installed last, asked first.
    return QCoreApplication::installTranslator(new ToolkitGaps(&app));
}

} // namespace zd::gui
