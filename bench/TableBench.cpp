// SPDX-License-Identifier: GPL-3.0-or-later
// The item table on a big base: loading and parsing every record (and the versions kept beside
// it, when there is a store), the memory the parsed items take beside the base's size on disk, narrowing the
// shown rows by one typed letter, a query of three comparisons read and tested on every loaded item, and a
// sort by every column, each as the window does it (the real model, proxy and view).
#include "core/items/ItemTable.h"
#include "core/items/ItemVersions.h"
#include "core/query/Query.h"
#include "core/storage/Workspace.h"
#include "core/text/Cp1251.h"
#include "gui/items/ItemModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The query of bench/run.sh's search --where row, as the player types it.
constexpr char kQueryText[] = "уровень>=10 и хитролл>=3 и вес<10";

// The resident size of this process, in bytes.
long long residentBytes() {
    long long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: table_bench FOLDER (holding work.db)\n");
        return 2;
    }
    const zd::Workspace ws{argv[1]};
    struct stat st {};
    if (::stat(ws.path("work.db").c_str(), &st) != 0) return 2;

    const long long before = residentBytes();
    QElapsedTimer timer;
    timer.start();
    zd::LoadedItems loaded = zd::LoadItems(ws, "work.db");
    const qint64 loadMs = timer.elapsed();
    const long long itemsBytes = residentBytes() - before;
    const std::size_t count = loaded.items.size();
    // The versions kept beside the base (work.db.versions), when there are any, are loaded too.
    std::size_t versions = 0;
    for (const zd::Item& item : loaded.items)
        versions += zd::versionCount(item);
    const std::string kept = versions ? ", " + std::to_string(versions) + " versions" : std::string();

    zd::gui::ItemModel model;
    model.setItems(std::move(loaded.items));
    QTableView view;
    view.setModel(&model);
    view.setSortingEnabled(true);
    // As the window has it: no row numbers (the status counts the rows), fixed row heights.
    view.verticalHeader()->setVisible(false);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.resize(1200, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;
    QCoreApplication::processEvents();

    // One typed letter, as a player starts typing a name; the best of five tries, so that a busy
    // machine does not decide the figure.
    qint64 oneLetterMs = -1;
    int shownOne = 0;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        model.setWords(QStringLiteral("м"));
        QCoreApplication::processEvents();
        const qint64 ms = timer.elapsed();
        if (oneLetterMs < 0 || ms < oneLetterMs) oneLetterMs = ms;
        shownOne = model.rowCount();
        model.setWords(QString());
        QCoreApplication::processEvents();
    }

    // The query read once and tested on every item the table holds; the best of five tries.
    constexpr auto kQuery = zd::W(kQueryText);
    qint64 queryMs = -1;
    std::size_t matched = 0;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        const zd::ParsedQuery parsed = zd::parseQuery(kQuery.view());
        if (!parsed.query) return 1;
        std::size_t n = 0;
        for (const zd::Item& item : model.items())
            n += parsed.query->matches(item) ? 1 : 0;
        const qint64 ms = timer.elapsed();
        if (queryMs < 0 || ms < queryMs) queryMs = ms;
        matched = n;
    }

    qint64 worstSortMs = 0;
    int worstColumn = 0;
    for (int c = 0; c < model.columnCount(); ++c) {
        qint64 best = -1;
        for (int run = 0; run < 3; ++run) {
            timer.restart();
            // As a click on the header does it: the indicator moves, the view sorts once.
            view.horizontalHeader()->setSortIndicator(c, run % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
            QCoreApplication::processEvents();
            const qint64 ms = timer.elapsed();
            if (best < 0 || ms < best) best = ms;
        }
        if (best > worstSortMs) {
            worstSortMs = best;
            worstColumn = c;
        }
    }

    std::printf(
        "| item table, %zu records%s: load and parse | %lld ms | parsed items %.1f MiB = %.2fx the base "
        "(%.1f MiB) |\n",
        count, kept.c_str(), static_cast<long long>(loadMs), itemsBytes / 1048576.0,
        static_cast<double>(itemsBytes) / static_cast<double>(st.st_size), st.st_size / 1048576.0);
    std::printf("| item table, %zu rows: filter by one letter (%d shown) | %lld ms | goal 16 ms |\n", count,
                shownOne, static_cast<long long>(oneLetterMs));
    std::printf("| item table, %zu items: query \"%s\" (%zu match) | %lld ms | goal 50 ms |\n", count,
                kQueryText, matched, static_cast<long long>(queryMs));
    std::printf("| item table, %zu rows: slowest sort of %d columns (column %d) | %lld ms | goal 100 ms |\n",
                count, model.columnCount(), worstColumn, static_cast<long long>(worstSortMs));
    return 0;
}
