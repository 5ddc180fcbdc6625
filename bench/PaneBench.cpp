// SPDX-License-Identifier: GPL-3.0-or-later
// The result pane on a big result: a search that finds every record of a base (empty fields,
// Enter) in the real main window. Prints the time from the click to the first screen of found
// records drawn, the time to the whole result shown (the search over, the pane drawn), the memory
// (the process's peak, and how much the search added to what the window took before it), beside
// the CLI's search of the same base when its time is given.
//
//   pane_bench FOLDER [CLI_MS]    FOLDER holds work.db; medians of three searches
#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The first paint of the pane's viewport with found records in it, after the click.
class FirstScreen : public QObject {
public:
    FirstScreen(zd::gui::ResultPane* pane, QElapsedTimer* timer) : m_pane(pane), m_timer(timer) {}
    qint64 ms = -1;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && ms < 0 && m_pane->blockCount() > 1) ms = m_timer->elapsed();
        return false;
    }

private:
    zd::gui::ResultPane* m_pane;
    QElapsedTimer* m_timer;
};

// The process's resident and peak resident memory, in KiB.
long long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::string(field).size());
    return 0;
}

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pane_bench FOLDER [CLI_MS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const double cliMs = argc > 2 ? std::atof(argv[2]) : 0;
    {
        QFile opt(folder + QStringLiteral("/base.opt"));
        if (!opt.open(QIODevice::WriteOnly)) return 2;
        opt.write("defbase = work.db\r\nwork.db = 00000\r\nclearlines = 0\r\n");
    }
    zd::gui::WindowSet windows(zd::Workspace{folder.toStdString()});
    auto& main = windows.main();
    main.show();
    if (!QTest::qWaitForWindowExposed(&main)) return 1;
    auto* pane = main.findChild<zd::gui::ResultPane*>(QStringLiteral("Output"));
    auto* button = main.findChild<QPushButton*>(QStringLiteral("StartSearch"));
    if (!pane || !button) return 1;
    QCoreApplication::processEvents();

    const long long before = statusKib("VmRSS:");
    std::vector<qint64> first, whole;
    std::int64_t lines = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        FirstScreen screen(pane, &timer);
        pane->viewport()->installEventFilter(&screen);
        timer.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        whole.push_back(timer.elapsed());
        first.push_back(screen.ms);
        pane->viewport()->removeEventFilter(&screen);
        lines = pane->blockCount();
    }
    const long long after = statusKib("VmRSS:");
    const long long peak = statusKib("VmHWM:");
    // The records' text, read back from the base as the pane draws: the last line is there.
    const QString last = pane->lineText(lines - 1);

    const qint64 wholeMs = median(whole);
    std::printf("| result pane, %lld found lines | first screen %lld ms | whole result %lld ms | "
                "peak %.1f MiB, the search added %.1f MiB (%.1f bytes a line) |",
                static_cast<long long>(lines), static_cast<long long>(median(first)),
                static_cast<long long>(wholeMs), static_cast<double>(peak) / 1024,
                static_cast<double>(after - before) / 1024,
                static_cast<double>(after - before) * 1024 / static_cast<double>(lines));
    if (cliMs > 0)
        std::printf(" CLI search %.0f ms | ratio %.2fx |", cliMs, static_cast<double>(wholeMs) / cliMs);
    std::printf("%s\n", last.isEmpty() ? " (last line missing)" : "");
    return 0;
}
