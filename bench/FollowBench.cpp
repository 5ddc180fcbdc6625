// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log: the latency from the moment the line that ends a block is written to the moment
// the follower has put the block in the base, and the processor time the follower used.
//
//   follow_bench LOG FOLDER game SECONDS [SEED]   writes LOG's bytes in pieces of 20 to 600 bytes
//                                                  every 20 to 200 ms (a game's pace) for SECONDS
//   follow_bench LOG FOLDER full [SEED]            writes the whole of LOG in pieces of 1 byte to
//                                                  64 KB as fast as the disk takes them
//   follow_bench LOG FOLDER idle SECONDS           writes nothing for SECONDS: the follower's
//                                                  processor time while it waits
//
// FOLDER is a working folder (made when missing) whose base "bench.db" receives the items; the
// followed log is FOLDER/game.log. The writer is a child process; the follower waits for the
// system's reports as zirudere-cli watch does. Prints the number of blocks, the median and the
// worst latency, and the follower's processor time (user + system).
#include "core/follow/LogFollower.h"
#include "core/follow/LogWatch.h"
#include "core/text/Cp1251.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double threadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Where each block's ending line ends in the log: the byte after its LF.
std::vector<std::uint64_t> blockEnds(const std::string& log) {
    std::vector<std::uint64_t> ends;
    constexpr auto predmet = zd::W("Предмет");
    bool inBlock = false;
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) break;
        std::string_view line(log.data() + at, end - at);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && line.front() == '\r')
            line.remove_prefix(1);
        if (inBlock) {
            if (line.empty() || line == "<<--VORN-->>") {
                ends.push_back(end + 1);
                inBlock = false;
            }
        } else if (line.substr(0, predmet.size) == predmet.view()) {
            inBlock = true;
        }
        at = end + 1;
    }
    return ends;
}

// The writer's record of its pieces, in memory shared with the follower.
struct Written {
    std::atomic<std::uint64_t> count{0};
    std::atomic<int> done{0};
    struct Piece {
        std::uint64_t end;
        double time;
    } pieces[1];
};

int usage() {
    std::fprintf(stderr, "follow_bench LOG FOLDER game SECONDS [SEED] | full [SEED] | idle SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string logSource = argv[1], folder = argv[2], mode = argv[3];
    if (mode != "game" && mode != "full" && mode != "idle") return usage();
    const double seconds = (mode != "full" && argc > 4) ? std::atof(argv[4]) : 0;
    const unsigned seed = static_cast<unsigned>(
        std::atoi(argc > (mode == "full" ? 4 : 5) ? argv[mode == "full" ? 4 : 5] : "1"));

    std::string log;
    if (mode != "idle") {
        FILE* f = std::fopen(logSource.c_str(), "rb");
        if (!f) return usage();
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            log.append(buf, n);
        std::fclose(f);
    }
    mkdir(folder.c_str(), 0755);
    const std::string logFile = folder + "/game.log";
    for (const char* name : {"bench.db", "game.log", "follow.pos"})
        std::remove((folder + "/" + name).c_str());
    FILE* opt = std::fopen((folder + "/base.opt").c_str(), "wb");
    std::fputs("defbase = bench.db\r\nbench.db = 00000\r\nbackups = 0\r\n", opt);
    std::fclose(opt);
    std::fclose(std::fopen((folder + "/bench.db").c_str(), "wb"));
    std::fclose(std::fopen(logFile.c_str(), "wb"));

    const std::size_t maxPieces = 1 << 22;
    const std::size_t shared = sizeof(Written) + maxPieces * sizeof(Written::Piece);
    auto* written = static_cast<Written*>(
        mmap(nullptr, shared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (written == MAP_FAILED) return 1;
    new (written) Written;

    zd::LogFollower follower(zd::Workspace{folder}, "bench.db", "game.log",
                             zd::LogFollower::Start::Beginning);
    zd::LogWatch watch(follower.logFile());
    if (!watch.ok()) return 1;
    follower.step();

    int done[2];
    if (pipe(done) != 0) return 1;
    const double started = now();
    const pid_t writer = fork();
    if (writer == 0) {
        close(done[0]);
        std::mt19937 rng(seed);
        const int fd = open(logFile.c_str(), O_WRONLY | O_APPEND);
        std::uint64_t at = 0;
        if (mode == "idle") {
            usleep(static_cast<useconds_t>(seconds * 1e6));
        }
        while (mode != "idle" && at < log.size() && written->count.load() < maxPieces) {
            if (mode == "game" && now() - started >= seconds) break;
            const std::size_t n = std::min<std::uint64_t>(
                log.size() - at, mode == "game" ? 20 + rng() % 581 : 1 + rng() % (1 << 16));
            if (write(fd, log.data() + at, n) != static_cast<ssize_t>(n)) _exit(1);
            at += n;
            const std::uint64_t i = written->count.load();
            written->pieces[i] = {at, now()};
            written->count.store(i + 1);
            if (mode == "game") usleep(20000 + rng() % 180001);
        }
        close(fd);
        _exit(0);
    }
    close(done[1]);

    const double cpuBefore = cpuSeconds();
    std::vector<std::pair<std::uint64_t, double>> steps; // position reached, time
    std::uint64_t added = 0;
    double inSteps = 0;
    for (;;) {
        const auto woke = watch.wait(done[0]);
        if (woke == zd::LogWatch::Woke::Failed) return 1;
        const double stepStart = threadCpu();
        const zd::FollowStep step = follower.step();
        inSteps += threadCpu() - stepStart;
        added += step.added.size();
        steps.emplace_back(follower.position(), now());
        if (woke == zd::LogWatch::Woke::Other) break;
    }
    waitpid(writer, nullptr, 0);
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = now() - started;

    if (mode == "idle") {
        std::printf("idle %.0f s: follower processor time %.3f s, steps %zu\n", elapsed, cpu,
                    steps.size() - 1);
        return 0;
    }
    // Each block: when the piece holding its last byte was written, and when a step first reached
    // past it.
    const std::uint64_t pieces = written->count.load();
    const std::uint64_t writtenBytes = pieces ? written->pieces[pieces - 1].end : 0;
    std::vector<double> latencies;
    std::size_t p = 0, s = 0;
    for (std::uint64_t end : blockEnds(log)) {
        if (end > writtenBytes) break;
        while (written->pieces[p].end < end)
            ++p;
        while (s < steps.size() && steps[s].first < end)
            ++s;
        if (s == steps.size()) break;
        latencies.push_back(std::max(0.0, steps[s].second - written->pieces[p].time));
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double worst = latencies.empty() ? 0 : latencies.back();
    std::printf("%s: %.1f MB in %llu pieces over %.1f s; %zu blocks, %llu items added, %zu steps\n",
                mode.c_str(), static_cast<double>(writtenBytes) / 1e6,
                static_cast<unsigned long long>(pieces), elapsed, latencies.size(),
                static_cast<unsigned long long>(added), steps.size());
    std::printf(
        "latency median %.1f ms, worst %.1f ms; follower processor time %.2f s (%.2f s in its steps)\n",
        median * 1e3, worst * 1e3, cpu, inSteps);
    return 0;
}
