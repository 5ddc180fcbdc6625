#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Following a log: latency and processor time of the follower while a writer appends a generated
# 100 MB log at a game's pace and at full speed, and the processor time of `zirudere-cli watch`
# over 60 idle seconds (nothing written).
#   bench/follow.sh                 all three
#   FOLLOW_GAME_SECONDS=60 FOLLOW_IDLE_SECONDS=60 FOLLOW_MB=100 bench/follow.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" -j1 --target zirudere-cli zirudere-bench-gen follow_bench >/dev/null
GEN=$PWD/$BUILD/bench/zirudere-bench-gen
BENCH=$PWD/$BUILD/bench/follow_bench
CLI=$PWD/$BUILD/src/cli/zirudere-cli
DATA=${BENCH_DATA:-$PWD/bench/data}
MB=${FOLLOW_MB:-100}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$DATA"
[ -f "$DATA/log$MB.log" ] || "$GEN" log "$MB" 11 "$DATA/log$MB.log"

echo "== game pace, ${FOLLOW_GAME_SECONDS:-60} s"
"$BENCH" "$DATA/log$MB.log" "$WORK/game" game "${FOLLOW_GAME_SECONDS:-60}" 3
echo "== full speed, $MB MB"
"$BENCH" "$DATA/log$MB.log" "$WORK/full" full 3

# The command-line follower waiting: its processor time from /proc after the idle seconds.
echo "== zirudere-cli watch, ${FOLLOW_IDLE_SECONDS:-60} idle seconds"
mkdir -p "$WORK/idle"
: >"$WORK/idle/game.log"
"$CLI" -C "$WORK/idle" -b bench.db watch game.log >/dev/null &
pid=$!
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep "${FOLLOW_IDLE_SECONDS:-60}"
after=$(ticks)
kill -TERM "$pid"
wait "$pid" || true
echo "processor time over ${FOLLOW_IDLE_SECONDS:-60} idle seconds: $(((after - before) * 1000 / $(getconf CLK_TCK))) ms"
