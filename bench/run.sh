#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ZIRUdere beside the tools a player would use instead, on generated bases and logs.
#   bench/run.sh            bases of 10k, 100k and 1M records, logs of 10 MB, 100 MB and 1 GB
#   BENCH_QUICK=1 bench/run.sh   bases of 10k and 100k records, logs of 10 MB and 100 MB
# Each time is the median of BENCH_RUNS runs (default 5) with a warm cache; memory is the peak
# resident size (/usr/bin/time). Data is generated once into bench/data (or BENCH_DATA).
set -euo pipefail
cd "$(dirname "$0")/.."
# The standard tools at their fastest: byte-wise, as the files are Windows-1251 anyway.
export LC_ALL=C
. tools/deps.sh
install_missing "${BUILD_PACKAGES[@]}" time ripgrep
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zirudere-cli zirudere-bench-gen pane_bench table_bench >/dev/null

CLI=$PWD/build/src/cli/zirudere-cli
GEN=$PWD/build/bench/zirudere-bench-gen
DATA=${BENCH_DATA:-$PWD/bench/data}
RUNS=${BENCH_RUNS:-5}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$DATA"

if [ -n "${BENCH_QUICK:-}" ]; then BASES=(10000 100000); LOGS=(10 100); else BASES=(10000 100000 1000000); LOGS=(10 100 1024); fi

for n in "${BASES[@]}"; do [ -f "$DATA/base$n.db" ] || "$GEN" base "$n" 7 "$DATA/base$n.db"; done
for m in "${LOGS[@]}"; do [ -f "$DATA/log$m.log" ] || "$GEN" log "$m" 11 "$DATA/log$m.log"; done
[ -f "$DATA/base100000.db" ] || "$GEN" base 100000 7 "$DATA/base100000.db"

cp1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }
# The arguments of rg -c -F WORD into RG. ripgrep takes no pattern that is not UTF-8: a
# Windows-1251 word is given as the same bytes in hexadecimal escapes with Unicode off, which
# ripgrep searches as the same literal.
rg_args() {
    if printf '%s' "$1" | LC_ALL=C grep -q '[^ -~]'; then
        RG=(-c --no-unicode "$(printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /\\x/g; s/^/\\x/')")
    else
        RG=(-c -F "$1")
    fi
}
PREDMET=$(cp1251 'Предмет')

# median_ms PREPARE COMMAND...: runs PREPARE (untimed) then COMMAND, RUNS times; prints the median
# in milliseconds and leaves the peak memory of the last run (KiB) in $WORK/peak.
median_ms() {
    local prepare=$1; shift
    local times=()
    for ((i = 0; i < RUNS; i++)); do
        eval "$prepare"
        local t0 t1
        t0=$(date +%s%N)
        # Output to a file, not /dev/null: GNU grep stops at the first match when it sees its
        # output go nowhere.
        /usr/bin/time -f '%M' -o "$WORK/mem" "$@" >"$WORK/out" 2>&1 || true
        t1=$(date +%s%N)
        times+=($(( (t1 - t0) / 1000000 )))
    done
    tail -n 1 "$WORK/mem" > "$WORK/peak"
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p"
}

row() { printf '| %-46s | %10s | %10s | %-36s | %10s | %6s |\n' "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b < 1) b = 1; printf "%.2fx", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo); runs per figure: $RUNS (median)"
echo
row "ZIRUdere" "time ms" "peak" "beside" "time ms" "ratio"
row "---" "---" "---" "---" "---" "---"

printf 'defbase = work.db\r\nwork.db = 00000\r\nclearlines = 0\r\n' > "$WORK/base.opt"

for n in "${BASES[@]}"; do
    base=$DATA/base$n.db
    cp "$base" "$WORK/work.db"
    last=$((n - 1))
    # search: the same word in the same file, output to a file, beside grep -c -F (the ratio) and
    # ripgrep's rg -c -F (its time in the "beside" column). Rare: one record's name; common: the
    # ring's Russian name (one record in twenty); absent: a word no record holds.
    rare="m$last'"
    search_row() { # LABEL OPTION TEXT
        local t p g r
        t=$(median_ms : "$CLI" -C "$WORK" --raw search "$2" "$3"); p=$(cat "$WORK/peak")
        g=$(median_ms : grep -c -F "$3" "$base")
        rg_args "$3"
        r=$(median_ms : rg "${RG[@]}" "$base")
        row "search, $1, $n records" "$t" "$(mib "$p")" "grep -c -F (rg -c -F: $r ms)" "$g" "$(ratio "$t" "$g")"
    }
    search_row "rare keyword" -k "$rare"
    search_row "common keyword" -k "$(cp1251 'кольцо')"
    search_row "absent keyword" -k "$(cp1251 'дракон')"
    search_row "parameter phrase" -p "$(cp1251 'save vs breath на -4')"
    t=$(median_ms : "$CLI" -C "$WORK" --raw search --min 10 --max 20 -t "$(cp1251 'тело')"); p=$(cat "$WORK/peak")
    g=$(median_ms : grep -c -F "$(cp1251 'на тело')" "$base")
    row "search, levels 10-20 and type, $n records" "$t" "$(mib "$p")" "grep -c -F" "$g" "$(ratio "$t" "$g")"
    t=$(median_ms : "$CLI" -C "$WORK" --raw --color never search); p=$(cat "$WORK/peak")
    g=$(median_ms : iconv -f CP1251 -t UTF-8 "$base")
    row "search, every record, $n records" "$t" "$(mib "$p")" "iconv -f CP1251 -t UTF-8" "$g" "$(ratio "$t" "$g")"
    # Rewrites, each on a fresh copy of the base. Every run starts with nothing left to write
    # back to the disk (sync, untimed), so that no run pays for the copying done before it. A
    # rewrite puts the new base in place of the old one, whose blocks the file system then frees;
    # so dd and cp, too, write over an existing copy of the base.
    fresh="cp '$base' '$WORK/work.db'; rm -rf '$WORK/backups'; sync"
    d=$(median_ms "cp '$base' '$WORK/copy'; sync" dd if="$base" of="$WORK/copy" bs=1M conv=fsync)
    c=$(median_ms "cp '$base' '$WORK/copy'; sync" cp "$base" "$WORK/copy")
    t=$(median_ms "$fresh" "$CLI" -C "$WORK" dedupe); p=$(cat "$WORK/peak")
    row "duplicate removal, $n records" "$t" "$(mib "$p")" "dd conv=fsync (cp: $c ms)" "$d" "$(ratio "$t" "$d")"
    # The state before the change is kept (the default): beside the same removal with keeping
    # off (goal: within 1.1x), and the disk the kept state takes beside the base's size (the
    # replaced file itself, no second copy).
    kept_du=$(du -sk "$WORK/backups" | cut -f1)
    base_k=$(( $(stat -c %s "$base") / 1024 ))
    printf 'defbase = work.db\r\nwork.db = 00000\r\nclearlines = 0\r\nbackups = 0\r\n' > "$WORK/base.opt"
    o=$(median_ms "$fresh" "$CLI" -C "$WORK" dedupe)
    printf 'defbase = work.db\r\nwork.db = 00000\r\nclearlines = 0\r\n' > "$WORK/base.opt"
    row "duplicate removal, $n records, state kept" "$t" "$(mib "$kept_du") kept" "the same, keeping off (base $(mib "$base_k"))" "$o" "$(ratio "$t" "$o")"
    t=$(median_ms "$fresh" "$CLI" -C "$WORK" wrong-lines); p=$(cat "$WORK/peak")
    row "wrong-line removal, $n records" "$t" "$(mib "$p")" "dd conv=fsync (cp: $c ms)" "$d" "$(ratio "$t" "$d")"
    t=$(median_ms "$fresh" "$CLI" -C "$WORK" --raw comment -k "$rare" -n note --answers y); p=$(cat "$WORK/peak")
    row "comment on the last record, $n records" "$t" "$(mib "$p")" "dd conv=fsync (cp: $c ms)" "$d" "$(ratio "$t" "$d")"
    # The item table: every record parsed and written as CSV (UTF-8), beside a plain conversion
    # of the base, and the JSON export.
    cp "$base" "$WORK/work.db"
    t=$(median_ms : "$CLI" -C "$WORK" export --format csv); p=$(cat "$WORK/peak")
    g=$(median_ms : iconv -f CP1251 -t UTF-8 "$base")
    row "export as CSV, $n records" "$t" "$(mib "$p")" "iconv -f CP1251 -t UTF-8" "$g" "$(ratio "$t" "$g")"
    t=$(median_ms : "$CLI" -C "$WORK" export); p=$(cat "$WORK/peak")
    s=$(median_ms : "$CLI" -C "$WORK" --raw search -k "$rare")
    row "export as JSON, $n records" "$t" "$(mib "$p")" "zirudere-cli search (rare)" "$s" "$(ratio "$t" "$s")"
    # The same export into a file named by --out, written as it goes (a scratch file renamed over
    # the file at the end), beside the export to standard output; and the HTML page into a file,
    # beside the CSV.
    j=$t
    t=$(median_ms : "$CLI" -C "$WORK" export --out "$WORK/out.json"); p=$(cat "$WORK/peak")
    row "export as JSON --out FILE, $n records" "$t" "$(mib "$p")" "export as JSON to standard output" "$j" "$(ratio "$t" "$j")"
    c=$(median_ms : "$CLI" -C "$WORK" export --format csv --out "$WORK/out.csv")
    t=$(median_ms : "$CLI" -C "$WORK" export --format html --out "$WORK/page$n.html"); p=$(cat "$WORK/peak")
    row "export as HTML page --out FILE, $n records" "$t" "$(mib "$p")" "export as CSV --out FILE" "$c" "$(ratio "$t" "$c")"
    echo "page of $n records: $(( $(stat -c %s "$WORK/page$n.html") / 1048576 )) MiB" >>"$WORK/pages"
    # A query of three comparisons: every record read, parsed into an item and tested, beside the
    # item table's load of the same base (every record parsed, exported to /dev/null).
    query=$(cp1251 'уровень>=10 и хитролл>=3 и вес<10')
    t=$(median_ms : "$CLI" -C "$WORK" --raw search --where "$query"); p=$(cat "$WORK/peak")
    l=$(median_ms : sh -c '"$0" -C "$1" export >/dev/null' "$CLI" "$WORK")
    row "search --where (3 comparisons), $n records" "$t" "$(mib "$p")" "export >/dev/null (item table load)" "$l" "$(ratio "$t" "$l")"
done

for m in "${LOGS[@]}"; do
    log=$DATA/log$m.log
    g=$(median_ms : grep -c "^$PREDMET" "$log")
    t=$(median_ms ": > '$WORK/work.db'; sync" "$CLI" -C "$WORK" import "$log"); p=$(cat "$WORK/peak")
    row "import of $m MB log into an empty base" "$t" "$(mib "$p")" "grep -c '^Предмет'" "$g" "$(ratio "$t" "$g")"
    t=$(median_ms "cp '$DATA/base100000.db' '$WORK/work.db'; sync" "$CLI" -C "$WORK" import "$log"); p=$(cat "$WORK/peak")
    row "import of $m MB log into 100k records" "$t" "$(mib "$p")" "grep -c '^Предмет'" "$g" "$(ratio "$t" "$g")"
done

# Items of the base identified again with a stat no identification gave before, one block in ten
# (each a new version for the store), beside the same log whose items of the base come as the base
# has them (nothing for the store): what keeping the versions costs an import.
[ -f "$DATA/versions100.log" ] || "$GEN" versions 100 13 "$DATA/base100000.db" "$DATA/versions100.log"
[ -f "$DATA/again100.log" ] || "$GEN" again 100 13 "$DATA/base100000.db" "$DATA/again100.log"
fresh="cp '$DATA/base100000.db' '$WORK/work.db'; rm -f '$WORK/work.db.versions'; sync"
a=$(median_ms "$fresh" "$CLI" -C "$WORK" import "$DATA/again100.log")
t=$(median_ms "$fresh" "$CLI" -C "$WORK" import "$DATA/versions100.log"); p=$(cat "$WORK/peak")
row "import of 100 MB log, 10% new versions, into 100k records" "$t" "$(mib "$p")" "the same log without new versions" "$a" "$(ratio "$t" "$a")"

[ -f "$WORK/pages" ] && cat "$WORK/pages"

# The HTML page of 100,000 records in headless chromium (goal: the table drawn and sorted within
# 2 s): the page's own mark of its table drawn, the whole page loaded, and two sorts of the level
# column, as a page around it reads them (median of RUNS loads; bench/page.sh measures any page).
if command -v chromium >/dev/null && [ -f "$WORK/page100000.html" ]; then
    bench/page.sh "$WORK/page100000.html" "$RUNS" | tail -n 1 | sed 's/^| HTML page in chromium/| HTML page of 100000 records in chromium/'
fi

# The result pane: a search that finds every record of the base in the real main window, the
# time to its first screen and to the whole result, and its memory, beside the CLI's search of
# every record of the same base (goal: the whole result within 2x of it, memory growing by a few
# bytes a found line).
echo
mkdir -p "$WORK/pane"
for n in "${BASES[@]}"; do
    cp "$DATA/base$n.db" "$WORK/pane/work.db"
    printf 'defbase = work.db\r\nwork.db = 00000\r\nclearlines = 0\r\n' > "$WORK/pane/base.opt"
    c=$(median_ms : "$CLI" -C "$WORK/pane" --raw --color never search)
    printf '%s records: ' "$n"
    QT_QPA_PLATFORM=offscreen build/bench/pane_bench "$WORK/pane" "$c" 2>/dev/null
done

# The item table's window on 100,000 records: its load beside the CLI's search of every record
# (goal: within 2x), the memory of the parsed items (goal: within 3x the base), one typed letter
# (goal: one frame, 16 ms), a query of three comparisons over every loaded item (goal: 50 ms) and
# the slowest sort of any column (goal: 100 ms).
echo
cp "$DATA/base100000.db" "$WORK/work.db"
s=$(median_ms : "$CLI" -C "$WORK" --raw --color never search)
echo "| zirudere-cli search, every record, 100000 records | $s ms |"
QT_QPA_PLATFORM=offscreen build/bench/table_bench "$WORK" 2>/dev/null
# The same load with a store of versions beside the base (goal: a base without a store loads as it
# did before stores were read at all; the table bench's line above is that load): a log whose
# blocks are one in ten an item of the base identified again, imported into a copy of the base,
# leaves about 10,000 versions in the store; the base is then put back as it was, so that the table
# holds the same 100,000 items, with their versions.
[ -f "$DATA/versions52.log" ] || "$GEN" versions 52 13 "$DATA/base100000.db" "$DATA/versions52.log"
"$CLI" -C "$WORK" import "$DATA/versions52.log" >/dev/null
cp "$DATA/base100000.db" "$WORK/work.db"
QT_QPA_PLATFORM=offscreen build/bench/table_bench "$WORK" 2>/dev/null | head -n 1
rm -rf "$WORK/work.db.versions" "$WORK/backups"
