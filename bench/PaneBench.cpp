// The result pane on a big result: a search that finds every record of a generated base fills the
// real main window's pane, beside the time the pane takes to receive the same text in one call.
// Prints both times, their ratio and how often the pane was painted while the search ran.
#include "search/ResultPane.h"
#include "shell/MainWindow.h"
#include "shell/WindowSet.h"
#include "storage/Cp1251.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    std::string text;
    {
        std::ofstream base(dir.filePath("master.db").toStdString(), std::ios::binary);
        std::ofstream(dir.filePath("base.opt").toStdString(), std::ios::binary)
            << "defbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n";
        std::ofstream(dir.filePath("intro").toStdString()) << "bench";
        for (int i = 0; i < records; ++i) {
            std::string r = zd::W("Предмет 'ring silver кольцо m").str() + std::to_string(i) + "'\r\n" +
                            zd::W(" это броня, эту вещь можно одеть на палец.\r\n").str() +
                            zd::W("Вес: 1, стоимость: 250, уровень: 12.\r\n").str() +
                            zd::W("ИзменЯет хитролл на 2.\r\nИзменЯет армор класс на -5.\r\n").str() +
                            zd::W("Дает сопротивлЯемость к огню\r\n").str();
            base << r << "<<--VORN-->>\r\n";
            text += r + "<--==-->\r\n";
        }
    }
    zd::gui::WindowSet windows(zd::Workspace{dir.path().toStdString()});
    auto& main = windows.main();
    main.show();
    if (!QTest::qWaitForWindowExposed(&main)) return 1;
    auto* pane = main.findChild<zd::gui::ResultPane*>("Output");
    auto* button = main.findChild<QPushButton*>("StartSearch");
    if (!pane || !button) return 1;

    PaintCounter counter;
    pane->viewport()->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    const qint64 searchMs = timer.elapsed();
    const int paints = counter.paints;
    const auto lines = pane->document()->blockCount();

    // The same text handed to the pane in one call.
    const QString all = QString::fromUtf8(zd::cp1251ToUtf8(text));
    pane->clear();
    QCoreApplication::processEvents();
    timer.restart();
    pane->setPlainText(all);
    QCoreApplication::processEvents();
    const qint64 oneCallMs = timer.elapsed();

    std::printf("| result pane, %d found records (%lld lines) | %lld ms | one call: %lld ms | ratio %.2fx | "
                "painted %d times during the search |\n",
                records, static_cast<long long>(lines), static_cast<long long>(searchMs),
                static_cast<long long>(oneCallMs),
                static_cast<double>(searchMs) / static_cast<double>(oneCallMs > 0 ? oneCallMs : 1), paints);
    return 0;
}
