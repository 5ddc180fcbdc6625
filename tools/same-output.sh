#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Byte-identical behaviour check of two zirudere-cli builds, run before and after restructuring the
# code so that a change meant to move code around provably changes nothing a player or a script sees.
#
#   tools/same-output.sh OLD_CLI NEW_CLI
#
# It runs a fixed list of command lines with each build, every command (or every sequence of commands
# that builds on the earlier ones, such as an import and then its undo) on a fresh copy of the same
# folders at the same path, and compares per command: standard output, standard error, the exit status
# and then the SHA-256 of every file left in the folder and in the temporary home folder. The folders
# are the demo folder of the repository (with a few extra logs) and a bigger base of 30,000 records
# that this script generates from the shapes of the game's identification blocks, big enough (over
# 9 MB) that the program reads it in parts. One line per command: "same" or "DIFFERS" with what
# differs; then a count line. Exit status 0 when every command gives the same, 1 when any differs,
# 2 on bad usage.
#
# The time of day is the only thing allowed to differ: a kept state (backups/<base>/*.state) records
# the local time of the change in its "time" line, and `backups` and `undo` print it. Those lines are
# put aside: the "time" line of every *.state file is replaced by "time <TIME>", and any date and time
# in the output or in a file that falls inside the minutes the command sequence ran is replaced by
# <TIME>. A date and time outside that window, or one written in another form, still counts.
#
# The environment is fixed (env -i with LC_ALL=C.UTF-8, TZ=UTC, HOME and XDG_* in a fresh temporary
# folder per sequence, TERM=dumb, standard input from /dev/null unless a command reads a file), so two
# runs of the same build give the same bytes. SAME_OUTPUT_KEEP=1 keeps the working folder (its path is
# printed) to look at what differed: results/{a,b}/NNN.{out,err,rc,files}.
#
# Every command of the CLI runs: count, bases, import (Windows-1251, UTF-8, coloured, standard input,
# an item stored cut and then completed), search (keywords, levels, type, parameters, thickness,
# --where, saved searches, colour, --raw), export (json, csv, html; standard output and --out),
# dedupe, effectless, wrong-lines, add-item, comment, create, flags, option, searches, backups, undo,
# watch, and errors of usage, of values and of queries.
# `watch` cannot stop by itself; it runs bounded: the script appends to and replaces the log while it
# runs, waits until the output has been still for a second after each step, then sends SIGTERM (the
# documented way to stop it). Interactive answering of `comment` on a terminal cannot run without a
# terminal; `comment` runs with --answers and with standard input that is not a terminal instead.
set -u
# For the script's own sort, sed and printf %q; the program gets an environment of its own.
export LC_ALL=C.UTF-8

usage() {
    echo "Usage: $0 OLD_CLI NEW_CLI" >&2
    echo "Runs fixed command lines with both zirudere-cli builds and compares outputs and files." >&2
    exit 2
}
[ $# -eq 2 ] || usage
for cli in "$1" "$2"; do
    if [ ! -x "$cli" ] || [ -d "$cli" ]; then
        echo "$0: $cli is not an executable file" >&2
        exit 2
    fi
done
OLD=$(realpath "$1")
NEW=$(realpath "$2")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO=$ROOT/demo
[ -f "$DEMO/master.db" ] || { echo "$0: no demo folder at $DEMO" >&2; exit 2; }
# python3 itself, not a version manager's shim in front of it, which takes a second to start.
PY=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null)
[ -x "$PY" ] || { echo "$0: python3 is needed" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/same-output.XXXXXX")
if [ "${SAME_OUTPUT_KEEP:-0}" = 1 ]; then
    echo "working folder kept: $WORK"
else
    trap 'rm -rf "$WORK"' EXIT
fi
FIX=$WORK/fixtures # the folders every run starts from, made once so both builds get the same bytes
CASE=$WORK/case    # the folder a command sequence runs in: the same path for both builds
HOMEDIR=$WORK/home # HOME of the command sequence
RES=$WORK/results
CMD_TIMEOUT=${SAME_OUTPUT_TIMEOUT:-300}
mkdir -p "$FIX" "$RES/a" "$RES/b" "$WORK/run"
chmod 700 "$WORK/run"

# ---------------------------------------------------------------------------------------------------
# Helpers in python3: the bigger base and log, and the snapshot of one command's result.

cat >"$WORK/gen.py" <<'PYEOF'
# Makes big.db (Windows-1251, CR LF) and logs/big.log (UTF-8, LF) in the folder given, from the
# line shapes of the game's identification blocks, varied by a fixed seed: the same bytes every run.
import random, sys

NOUNS = [("ring", "кольцо", "палец"), ("amulet", "амулет", "шею"), ("helm", "шлем", "голову"),
         ("mail", "кольчуга", "тело"), ("boots", "сапоги", "ноги"), ("gloves", "перчатки", "руки"),
         ("cloak", "плащ", "накидку"), ("bracer", "наручи", "запЯстье"), ("belt", "поЯс", "поЯс"),
         ("mask", "маска", "лицо"), ("leggings", "поножи", "штаны"), ("shield", "щит", "щит"),
         ("earring", "серьга", "уху"), ("sword", "меч", None), ("axe", "топор", None),
         ("staff", "посох", None), ("dagger", "кинжал", None), ("lantern", "фонарь", None)]
ADJS = [("silver", "серебрЯный"), ("iron", "железный"), ("black", "черный"), ("bone", "костЯной"),
        ("oak", "дубовый"), ("brass", "латунный"), ("steel", "стальной"), ("red", "красный"),
        ("old", "старый"), ("elven", "эльфийский"), ("runic", "рунный"), ("dark", "темный"),
        ("golden", "золотой"), ("wide", "широкий"), ("small", "маленький"), ("heavy", "тЯжелый")]
PROPS = ["волшебное", "нельзЯ_плохим", "нельзЯ_воинам", "рунное", "личное", "нехранимое",
         "лоЯльное", "нельзЯ_магам"]
PARAMS = ["здоровье", "магию", "движение", "силу", "проворность", "интеллект", "мудрость",
          "сложение", "удачу", "дамролл", "хитролл", "армор класс", "save vs spell",
          "save vs poison", "save vs breath"]
NEGATIVE = ("армор класс", "save vs spell", "save vs poison", "save vs breath")
CLASSES = ["длинные лезвиЯ", "короткие лезвиЯ", "топоры", "тупое", "гибкое"]
TARGETS = ["огню", "холоду", "магическому", "Ядам"]


def record(rnd, i):
    en, ru, slot = NOUNS[rnd.randrange(len(NOUNS))]
    a_en, a_ru = ADJS[rnd.randrange(len(ADJS))]
    name = "Предмет '%s %s %s %s n%d'" % (en, a_en, ru, a_ru, i)
    if en == "lantern":
        head = " это лампа, эту вещь можно взЯть в руку."
    elif slot is None:
        head = " это оружие, эту вещь можно взЯть в %s." % rnd.choice(["правую руку", "обе руки"])
    elif slot == "щит":
        head = " это броня, эту вещь можно одеть в качестве щита."
    elif slot in ("накидку", "штаны"):
        head = " это броня, эту вещь можно одеть как %s." % slot
    elif slot == "уху":
        head = " это броня, эту вещь можно одеть к уху или на шею."
    else:
        head = " это броня, эту вещь можно одеть на %s." % slot
    props = sorted(rnd.sample(PROPS, rnd.choice([0, 0, 1, 1, 2])), key=PROPS.index)
    level = rnd.randint(0, 50)
    lv = "%d-%d" % (level, min(50, level + rnd.randint(1, 8))) if rnd.random() < 0.08 else str(level)
    rec = [name, head, "Особые свойства: " + (" ".join(props) if props else "нет"),
           "Вес: %d, стоимость: %d, уровень: %s." % (rnd.randint(1, 30), rnd.randint(1, 5000), lv)]
    if rnd.random() < 0.1:
        rec.append("Вы не сможете хранить эту вещь.")
    else:
        rec.append("Хранение этой вещи будет стоить %d монет в день." % rnd.randint(1, 500))
    rec.append("Прочность: %d." % rnd.randint(5, 300))
    if slot is None and en != "lantern":
        rec.append("ОтноситсЯ к классу '%s'." % rnd.choice(CLASSES))
        lo = rnd.randint(1, 6)
        hi = lo + rnd.randint(2, 20)
        rec.append("Наносит врагу от %d до %d единиц повреждений (в среднем %d)."
                   % (lo, hi, (lo + hi) // 2))
    if en == "staff" and rnd.random() < 0.5:
        total = rnd.randint(1, 9)
        rec.append("Содержит %d (из %d) порций %d уровнЯ магии 'молниЯ'."
                   % (rnd.randint(0, total), total, level))
    for _ in range(rnd.choice([0, 1, 1, 2, 2, 3, 4])):  # none: an item without effects
        p = rnd.choice(PARAMS)
        if p in NEGATIVE:
            v = rnd.randint(-12, -1)
        else:
            v = rnd.randint(1, 30 if p in ("здоровье", "магию", "движение") else 4)
        rec.append("ИзменЯет %s на %d." % (p, v))
    if rnd.random() < 0.05:
        skill = rnd.choice(["парировать", "спрЯтатьсЯ", "удар щитом"])
        rec.append("Улучшает умение '%s' на %d%%" % (skill, rnd.randint(1, 15)))
    if rnd.random() < 0.05:
        effect = rnd.choice(["detect_invis", "infravision", "fly", "sneak detect_magic"])
        rec.append("Дает постоЯнный эффект: " + effect)
    if rnd.random() < 0.06:
        rec.append("Дает сопротивлЯемость к " + rnd.choice(TARGETS))
    if rnd.random() < 0.03:
        rec.append("Дает уЯзвимость к " + rnd.choice(TARGETS))
    if rnd.random() < 0.01:
        rec.append("Это артефакт!")
    if slot in ("тело", "голову", "руки", "ноги", "штаны", "запЯстье") and rnd.random() < 0.5:
        rec.append("Толщина этой вещи ->" + "".join(rnd.choice("*::") for _ in range(8)))
    if rnd.random() < 0.04:
        note = rnd.choice(["взЯл в Кедрове", "отдать клану", "на продажу", "лучше не носить"])
        rec.append("(%s)" % note)
    if rnd.random() < 0.01:
        # game output caught at the end of a record: wrong lines for the repair
        rec.append(rnd.choice(["", "<1250H 300M 140V> ", "Кто-то пришел с севера."]))
    return rec


def bigbase(path, count, seed):
    rnd = random.Random(seed)
    records = []
    for i in range(count):
        if i > 100 and rnd.random() < 0.02:
            # the same item met again: a duplicate first line, now and then with a comment more
            rec = list(records[rnd.randrange(len(records))])
            if rnd.random() < 0.5:
                rec.append("(снова встретил, %d)" % i)
            records.append(rec)
        else:
            records.append(record(rnd, i))
    with open(path, "wb") as f:
        for rec in records:
            f.write(("\r\n".join(rec + ["<<--VORN-->>"]) + "\r\n").encode("cp1251"))
    return records


def biglog(path, records, count, seed):
    # Known items (skipped as duplicates), new ones (some coloured), keys (never kept), prompts.
    rnd = random.Random(seed)
    out = []
    for i in range(count):
        out.append("<%dH %dM %dV> "
                   % (rnd.randint(100, 2000), rnd.randint(50, 500), rnd.randint(50, 300)))
        out.append("")
        r = rnd.random()
        if r < 0.4:
            rec = [l for l in records[rnd.randrange(len(records))] if not l.startswith("(")]
        elif r < 0.45:
            rec = ["Предмет 'key brass ключ латунный k%d'" % i,
                   " это ключ, эту вещь можно взЯть в руку.", "Особые свойства: нет", "Вес: 1, стоимость: 1, уровень: 0.", "Прочность: 5.",
                   "Вы не сможете хранить эту вещь."]
        else:
            rec = [l for l in records[rnd.randrange(len(records))]
                   if not l.startswith("(") and l.strip() and not l.startswith("<")]
            rec[0] = rec[0][:-1] + " log%d'" % i
            if rnd.random() < 0.2:
                rec = ["\x1b[1;33m" + l + "\x1b[0m" for l in rec]
        out.extend(rec)
        out.append("")
    with open(path, "wb") as f:
        f.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    folder, count, logcount = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    records = bigbase(folder + "/big.db", count, 1)
    biglog(folder + "/logs/big.log", records, logcount, 2)
PYEOF

cat >"$WORK/snap.py" <<'PYEOF'
# Records commands' results, one request a line on standard input ("case home out err t0 t1 dest",
# separated by tabs), answering "done" to each: the output and error output with the run's time
# stamps put aside, and "sha256 path" of every file left in the case folder and in the home folder.
import hashlib, os, re, sys, time

# A date and time: "2024-01-02 03:04:05", "2024-01-02T03:04", "02.01.2024 03:04:05"; its first
# colon stands 13 or 14 bytes after its start. Found from the colon (a literal, quick to search for
# in a base of megabytes), then read whole.
STAMP = re.compile(rb"(\d{4})-(\d\d)-(\d\d)[ T](\d\d):(\d\d)(?::(\d\d))?"
                   rb"|(\d\d)\.(\d\d)\.(\d{4}),? (\d\d):(\d\d)(?::(\d\d))?")
COLON = re.compile(rb":\d\d")
STATE_TIME = re.compile(rb"(?m)^time [^\r\n]*")


def in_window(m, t0, t1):
    g = m.groups()
    if g[0] is not None:
        y, mo, d, h, mi, s = g[0:6]
    else:
        d, mo, y, h, mi, s = g[6:12]
    try:
        start = time.mktime((int(y), int(mo), int(d), int(h), int(mi), int(s or 0), 0, 0, -1))
    except (OverflowError, ValueError):
        return False
    end = start + (1 if s is not None else 60)  # a time without seconds stands for its whole minute
    return start <= t1 and end > t0


def put_aside(data, t0, t1):
    spans = []
    for c in COLON.finditer(data):
        for back in (13, 14):
            start = c.start() - back
            if start < 0 or (spans and start < spans[-1][1]):
                continue
            m = STAMP.match(data, start)
            if m and in_window(m, t0, t1):
                spans.append(m.span())
                break
    if not spans:
        return data
    parts, at = [], 0
    for start, end in spans:
        parts += [data[at:start], b"<TIME>"]
        at = end
    parts.append(data[at:])
    return b"".join(parts)


def snapshot(case, home, out, err, t0, t1, dest):
    t0, t1 = int(t0) - 2, int(t1) + 2  # seconds since the epoch: the command sequence's run
    for src, suffix in ((out, ".out"), (err, ".err")):
        with open(src, "rb") as f:
            data = f.read()
        with open(dest + suffix, "wb") as f:
            f.write(put_aside(data, t0, t1))
    lines = []
    for label, top in (("", case), ("~/", home)):
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, top)
            for name in sorted(dirnames + filenames):
                full = os.path.join(dirpath, name)
                rel = label + (name if rel_dir == "." else os.path.join(rel_dir, name))
                if os.path.islink(full):
                    lines.append("link %s -> %s" % (rel, os.readlink(full)))
                elif os.path.isdir(full):
                    lines.append("dir %s" % rel)
                else:
                    with open(full, "rb") as f:
                        data = f.read()
                    if name.endswith(".state"):
                        data = STATE_TIME.sub(b"time <TIME>", data)
                    lines.append("%s %s" % (hashlib.sha256(put_aside(data, t0, t1)).hexdigest(), rel))
    with open(dest + ".files", "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n".join(lines) + "\n")


for request in sys.stdin:
    snapshot(*request.rstrip("\n").split("\t"))
    print("done", flush=True)
PYEOF

# ---------------------------------------------------------------------------------------------------
# Fixtures.

u2w() { iconv -f UTF-8 -t WINDOWS-1251; }   # UTF-8 text to the game's Windows-1251
crlf() { sed 's/$/\r/'; }

make_fixtures() {
    # demo: the repository's demo folder, with logs of the import's kinds of input beside it.
    cp -a "$DEMO" "$FIX/demo"
    mkdir -p "$FIX/demo/logs"
    # A Windows-1251 log with CR LF: a new item, one whose last line begins with "Вы" (kept without
    # it), one of five lines once that line is gone (dropped), a key and a scroll (never kept), and an
    # item the base already holds.
    crlf <<'EOF' | u2w >"$FIX/demo/logs/win1251.log"
<1250H 300M 140V> 
Вы взЯли свиток опознаниЯ.

Предмет 'shield tower щит башенный'
 это броня, эту вещь можно одеть в качестве щита.
Особые свойства: нельзЯ_магам
Вес: 9, стоимость: 320, уровень: 11.
Хранение этой вещи будет стоить 32 монеты в день.
Прочность: 140.
ИзменЯет армор класс на -6.
ИзменЯет save vs breath на -1.

<1250H 300M 140V> 
Предмет 'ring copper кольцо медное'
 это броня, эту вещь можно одеть на палец.
Особые свойства: нет
Вес: 1, стоимость: 20, уровень: 2.
Прочность: 10.
ИзменЯет удачу на 1.
Вы не сможете хранить эту вещь.

Предмет 'ring tin кольцо оловЯнное'
 это броня, эту вещь можно одеть на палец.
Особые свойства: нет
Вес: 1, стоимость: 5, уровень: 1.
Хранение этой вещи будет стоить 1 монету в день.
Вы не сможете хранить эту вещь.

Предмет 'key bronze ключ бронзовый'
 это ключ, эту вещь можно взЯть в руку.
Особые свойства: нет
Вес: 1, стоимость: 1, уровень: 0.
Хранение этой вещи будет стоить 1 монету в день.
Прочность: 5.

Предмет 'scroll recall свиток возврата'
 это свиток, эту вещь можно взЯть в руку.
Особые свойства: нет
Вес: 1, стоимость: 50, уровень: 0.
Хранение этой вещи будет стоить 5 монет в день.
Прочность: 1.
Содержит заклинаниЯ 12 уровнЯ: 'возврат'.

Предмет 'mail chain кольчуга'
 это броня, эту вещь можно одеть на тело.
Особые свойства: нет
Вес: 15, стоимость: 400, уровень: 8.
Хранение этой вещи будет стоить 40 монет в день.
Прочность: 120.
ИзменЯет армор класс на -12.
ИзменЯет save vs spell на -2.
Толщина этой вещи ->*:*:::::

<1250H 300M 140V> 
EOF
    # A UTF-8 log with LF ends (a newer client), a level range and a skill.
    cat >"$FIX/demo/logs/utf8.log" <<'EOF'
<900H 200M 120V> 

Предмет 'mask leather маска кожаная'
 это броня, эту вещь можно одеть на лицо.
Особые свойства: лоЯльное
Вес: 2, стоимость: 180, уровень: 12-20.
Хранение этой вещи будет стоить 18 монет в день.
Прочность: 35.
ИзменЯет хитролл на 1.
Улучшает умение 'спрЯтатьсЯ' на 5%
Дает постоЯнный эффект: infravision

<900H 200M 120V> 
EOF
    # An item that a log still being written left cut, and the log that completes it later.
    cat >"$WORK/gloves.txt" <<'EOF'

Предмет 'gloves red перчатки красные'
 это броня, эту вещь можно одеть на руки.
Особые свойства: нет
Вес: 2, стоимость: 130, уровень: 7.
Хранение этой вещи будет стоить 13 монет в день.
Прочность: 45.
ИзменЯет хитролл на 1.
ИзменЯет силу на 1.
Толщина этой вещи ->**::::::

<1250H 300M 140V> 
EOF
    head -n 7 "$WORK/gloves.txt" | crlf | u2w >"$FIX/demo/logs/cut.log"
    crlf <"$WORK/gloves.txt" | u2w >"$FIX/demo/logs/full.log"
    # An identification typed in by hand (UTF-8, read by add-item).
    cat >"$FIX/demo/logs/item.txt" <<'EOF'
Предмет 'torch wooden факел деревЯнный'
 это лампа, эту вещь можно взЯть в руку.
Особые свойства: нет
Вес: 1, стоимость: 3, уровень: 0.
Прочность: 2.
EOF
    # Blocks that `watch` sees appended to and replacing its log.
    cat >"$WORK/watch1.txt" <<'EOF'

Предмет 'girdle blue кушак синий'
 это броня, эту вещь можно одеть на поЯс.
Особые свойства: нет
Вес: 1, стоимость: 60, уровень: 4.
Хранение этой вещи будет стоить 6 монет в день.
Прочность: 25.
ИзменЯет движение на 15.

<1250H 300M 140V> 
EOF
    sed -e "s/girdle blue кушак синий/earring gold серьга золотаЯ/" -e "s/на поЯс/к уху/" \
        -e "s/движение на 15/магию на 10/" "$WORK/watch1.txt" >"$WORK/watch2.txt"
    crlf <"$WORK/watch1.txt" | u2w >"$FIX/demo/logs/watch1.part"
    crlf <"$WORK/watch2.txt" | u2w >"$FIX/demo/logs/watch2.part"

    # messy: the demo base with what the repair operations act on: duplicates (one with a comment
    # only the later copy has), wrong lines at the end of records, a record of wrong lines only, and
    # short records without effects.
    cp -a "$FIX/demo" "$FIX/messy"
    {
        cat "$DEMO/master.db"
        crlf <<'EOF' | u2w
Предмет 'mail chain кольчуга'
 это броня, эту вещь можно одеть на тело.
Особые свойства: нет
Вес: 15, стоимость: 400, уровень: 8.
Хранение этой вещи будет стоить 40 монет в день.
Прочность: 120.
ИзменЯет армор класс на -12.
(втораЯ копиЯ)
<<--VORN-->>
Предмет 'helm iron шлем железный'
 это броня, эту вещь можно одеть на голову.
Особые свойства: нет
Вес: 6, стоимость: 150, уровень: 5.
Хранение этой вещи будет стоить 15 монет в день.
Прочность: 80.
ИзменЯет армор класс на -4.

<1250H 300M 140V> 
<<--VORN-->>
Предмет 'pebble смешной камешек'
 это мусор, эту вещь можно взЯть в руку.
Особые свойства: нет
Вес: 1, стоимость: 0, уровень: 0.
Кто-то пришел с севера.
<<--VORN-->>
Предмет 'кольцо'
<<--VORN-->>
Предмет 'mail chain кольчуга'
 это броня, эту вещь можно одеть на тело.
<<--VORN-->>
EOF
    } >"$FIX/messy/master.db"

    # empty: a new player's folder, a log and nothing else (no base, no base.opt).
    mkdir -p "$FIX/empty"
    cp -a "$DEMO/game.log" "$FIX/empty/game.log"

    # big: 30,000 records (over 9 MB) and a log of 3,000 blocks.
    mkdir -p "$FIX/big/logs"
    cp -a "$DEMO/intro" "$FIX/big/intro"
    printf '%s\r\n' 'imppath = ./' 'defbase = big.db' 'big.db = 00000' 'clearlines = 0' >"$FIX/big/base.opt"
    "$PY" "$WORK/gen.py" "$FIX/big" 30000 3000 || exit 2
    # Every fixture file gets the same modification time, so nothing can depend on when it was made.
    find "$FIX" -exec touch -h -d '2024-01-02 03:04:05 UTC' {} +
}

# ---------------------------------------------------------------------------------------------------
# Running one build.

SIDE= CLI= N=0 GROUP_T0=0

# Starts a command sequence: a fresh copy of a fixture at $CASE and an empty home folder.
fresh() {
    rm -rf "$CASE" "$HOMEDIR"
    cp -a "$FIX/$1" "$CASE"
    mkdir -p "$HOMEDIR/.config"
    GROUP_T0=$(date +%s)
}

# The program's fixed environment: nothing of the caller's reaches it but the library path.
ENV_FIXED=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$HOMEDIR" XDG_CONFIG_HOME="$HOMEDIR/.config"
    XDG_DATA_HOME="$HOMEDIR/.local/share" XDG_CACHE_HOME="$HOMEDIR/.cache" XDG_RUNTIME_DIR="$WORK/run"
    LC_ALL=C.UTF-8 LANG=C.UTF-8 TZ=UTC TERM=dumb QT_QPA_PLATFORM=offscreen)
[ -n "${LD_LIBRARY_PATH:-}" ] && ENV_FIXED+=("LD_LIBRARY_PATH=$LD_LIBRARY_PATH")

# A readable form of a command line for the report (an argument that is not UTF-8 in $'...').
label_of() {
    local a s=
    for a in "$@"; do
        if ! printf '%s' "$a" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
            a=$(printf '%q' "$a")
        elif [ -z "$a" ] || [[ $a == *[[:space:]\'\"\;\&\|\<\>\(\)\$\`\\\*\?]* ]]; then
            a="'${a//\'/\'\\\'\'}'"
        fi
        s+=" $a"
    done
    printf '%s' "${s# }"
}

record() { # RC LABEL: stores the result of command number N
    local rc=$1 label=$2 dest answer
    dest=$RES/$SIDE/$(printf '%03d' "$N")
    echo "$rc" >"$dest.rc"
    printf '%s\n' "$label" >"$dest.label"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$CASE" "$HOMEDIR" "$WORK/out" "$WORK/err" "$GROUP_T0" \
        "$(date +%s)" "$dest" >&"${SNAP[1]}"
    if ! read -r answer <&"${SNAP[0]}" || [ "$answer" != done ]; then
        echo "$0: the snapshot helper failed" >&2
        exit 2
    fi
}

# cmd [--stdin FILE] ARGS...: one command line, in the case folder, standard input from FILE
# (relative to the case folder) or /dev/null.
cmd() {
    local in=/dev/null shown=
    if [ "${1:-}" = --stdin ]; then
        in=$2
        shown=" < $2"
        shift 2
    fi
    N=$((N + 1))
    (cd "$CASE" &&
        timeout -k 5 "$CMD_TIMEOUT" "${ENV_FIXED[@]}" "$CLI" "$@" <"$in" >"$WORK/out" 2>"$WORK/err")
    record $? "zirudere-cli $(label_of "$@")$shown"
}

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
now_us() { echo "${EPOCHREALTIME/./}"; } # microseconds, without starting a process

# Waits until the output has grown past BYTES (at most 20 s), then until it and the base have been
# still for a second (at most 20 s more): the follower has done all it will with what it was given.
settle() {
    local before=$1 base=$2 deadline still_since last cur
    deadline=$(($(now_us) + 20000000))
    while [ "$(size_of "$WORK/out")" -le "$before" ] && [ "$(now_us)" -lt "$deadline" ]; do
        sleep 0.1
    done
    deadline=$(($(now_us) + 20000000))
    still_since=$(now_us)
    last="$(size_of "$WORK/out") $(size_of "$base")"
    while [ $(($(now_us) - still_since)) -lt 1000000 ] && [ "$(now_us)" -lt "$deadline" ]; do
        sleep 0.1
        cur="$(size_of "$WORK/out") $(size_of "$base")"
        if [ "$cur" != "$last" ]; then
            last=$cur
            still_since=$(now_us)
        fi
    done
}

# watch_cmd from-start|from-end: follows game.log of the demo folder while blocks are appended to it
# and it is replaced, then stops it with SIGTERM.
watch_cmd() {
    local mode=$1 pid rc args=(watch game.log) i printed
    # The demo log's own blocks (from the start), one appended block, one in the replacing log.
    [ "$mode" = from-start ] && args+=(--from-start)
    N=$((N + 1))
    cd "$CASE" || exit 2
    "${ENV_FIXED[@]}" "$CLI" "${args[@]}" </dev/null >"$WORK/out" 2>"$WORK/err" &
    pid=$!
    if [ "$mode" = from-start ]; then
        settle 0 master.db # the demo log's own items
    else
        # Nothing to print yet: wait for the position file the follower keeps (at most 5 s), then 1 s.
        i=$(($(now_us) + 5000000))
        while [ ! -e follow.pos ] && [ "$(now_us)" -lt "$i" ]; do sleep 0.1; done
        sleep 1
    fi
    # The output's size is taken before each change of the log: the follower may print at once.
    printed=$(size_of "$WORK/out")
    cat logs/watch1.part >>game.log
    settle "$printed" master.db
    # The client starts a new log under the same name.
    printed=$(size_of "$WORK/out")
    cp logs/watch2.part game.new && mv game.new game.log
    settle "$printed" master.db
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    rc=$?
    cd "$WORK" || exit 2
    record "$rc" "zirudere-cli $(label_of "${args[@]}") (appended to, replaced, then SIGTERM)"
}

# The fixed list of command lines. A `fresh` starts each independent command or sequence.
cases() {
    local kol
    kol=$(printf 'кольцо' | u2w) # a keyword as --raw takes it: Windows-1251 bytes

    # Usage, version and errors of usage.
    fresh demo; cmd --help
    fresh demo; cmd --version
    fresh demo; cmd
    fresh demo; cmd --frobnicate count
    fresh demo; cmd frobnicate
    fresh demo; cmd -b nosuch.db count
    fresh demo; cmd -b nosuch.db search -k ring
    fresh demo; cmd -C 'no such folder' count

    # Start-up, count and the list of bases.
    fresh demo; cmd count
    fresh demo; cmd bases
    fresh empty; cmd count

    # Import: Windows-1251 with CR LF, UTF-8, coloured (the demo's game.log), standard input, a log
    # relative to -C, a missing log, the first import in a new folder, an item stored cut and then
    # completed by a longer copy.
    fresh demo; cmd import logs/win1251.log
    fresh demo; cmd import logs/utf8.log --encoding utf-8
    fresh demo; cmd import game.log
    fresh demo; cmd --stdin logs/utf8.log import -
    fresh demo; cmd -C logs import win1251.log
    fresh demo; cmd import logs/nosuch.log
    fresh empty; cmd import game.log
    fresh demo; cmd import logs/cut.log; cmd import logs/full.log; cmd search -k перчатки

    # Search in its forms.
    fresh demo; cmd search -k ring
    fresh demo; cmd search --min 10 --max 15
    fresh demo; cmd search -t палец
    fresh demo; cmd search -t оружие --min 10 --max 20
    fresh demo; cmd search --param хитролл --param AC
    fresh demo; cmd search -p '"армор класс"'
    fresh demo; cmd search -t тело --thickness '*:*:::::'
    fresh demo; cmd search --where 'хитролл>=2'
    fresh demo; cmd search --where 'уровень<=20 и (слот~палец или тип=оружие) и не свойство=личное'
    fresh demo; cmd search --where 'хитролл>>'
    fresh demo; cmd search --min abc
    fresh demo; cmd search -k nosuchthing
    fresh demo; cmd --color always search -k ring
    fresh demo; cmd --raw search -k "$kol"
    fresh demo; cmd searches save rings 'слот~палец'; cmd searches; cmd search --saved rings

    # Export to standard output and to a file.
    fresh demo; cmd export
    fresh demo; cmd export --format csv
    fresh demo; cmd export --format html --out page.html
    fresh demo; cmd export --format json --out - 'уровень<=10'
    fresh demo; cmd export 'уровень>40'
    fresh demo; cmd export --format xml

    # Repair: duplicates, effectless, wrong lines, manual addition.
    fresh messy; cmd dedupe
    fresh messy; cmd effectless
    fresh messy; cmd wrong-lines
    fresh demo; cmd wrong-lines
    fresh demo; cmd add-item logs/item.txt
    fresh demo; cmd --stdin logs/item.txt add-item

    # Comments: yes on the first, no then yes, cancel, not found, no answers (a standard input that
    # is not a terminal).
    fresh demo; cmd comment -k ring -n 'хорошее кольцо' --answers y
    fresh demo; cmd comment -k о -n '(на продажу)' --answers нд
    fresh demo; cmd comment -k о -n x --answers nc
    fresh demo; cmd comment -k nosuch -n x --answers y
    fresh demo; cmd comment -k ring -n x

    # Bases and options.
    fresh demo; cmd create second.db --flags 10101 --default; cmd bases; cmd flags
    cmd -b master.db flags --set 11111; cmd -b master.db flags --rename main.db --default; cmd bases
    cmd create second.db; cmd create 'bad/name'
    fresh demo; cmd option set foo 'значение'; cmd option get foo; cmd option delete foo

    # Kept states: undo and the list of backups.
    fresh demo; cmd undo
    fresh demo; cmd import game.log; cmd dedupe; cmd backups; cmd undo 2; cmd backups; cmd undo
    cmd count

    # Following a log, bounded.
    fresh demo; watch_cmd from-start
    fresh demo; watch_cmd from-end
    fresh demo; cmd watch logs/nosuch.log

    # The bigger base, read in parts.
    fresh big; cmd count
    fresh big; cmd search -k ring
    fresh big; cmd search --min 10 --max 12 -t палец --param хитролл
    fresh big; cmd search --where 'хитролл>=3 и уровень<=20 и не свойство=личное'
    fresh big; cmd export --format csv --out big.csv
    fresh big; cmd export 'тип=оружие и урон>=8'
    fresh big; cmd effectless
    fresh big; cmd dedupe
    fresh big; cmd wrong-lines
    fresh big; cmd import logs/big.log; cmd undo; cmd count
}

run_side() {
    SIDE=$1 CLI=$2 N=0
    cases
    rm -rf "$CASE" "$HOMEDIR"
}

# ---------------------------------------------------------------------------------------------------
# Compare.

start=$(date +%s)
make_fixtures
coproc SNAP { "$PY" "$WORK/snap.py"; }
run_side a "$OLD"
run_side b "$NEW"

# Adds to `what` where two outputs part: "stdout (from line 3)", "stderr (one ends after line 7)".
compare_output() { # NAME FILE_A FILE_B
    local said
    said=$(LC_ALL=C cmp "$2" "$3" 2>&1) && return 0
    case "$said" in
    *"differ: "*) what+=("$1 (from line ${said##*line })") ;;
    *empty*) what+=("$1 (one is empty)") ;;
    *EOF*) what+=("$1 (one ends after line ${said##*line })") ;;
    *) what+=("$1") ;;
    esac
}

same=0 differ=0 total=0
for rc_a in "$RES"/a/*.rc; do
    base=${rc_a%.rc}
    id=${base##*/}
    a=$RES/a/$id b=$RES/b/$id
    total=$((total + 1))
    what=()
    if [ ! -e "$b.rc" ]; then
        what=("not run by NEW_CLI")
    else
        [ "$(cat "$a.label")" = "$(cat "$b.label")" ] || what+=("command line")
        compare_output stdout "$a.out" "$b.out"
        compare_output stderr "$a.err" "$b.err"
        [ "$(cat "$a.rc")" = "$(cat "$b.rc")" ] || what+=("exit status $(cat "$a.rc") vs $(cat "$b.rc")")
        if ! cmp -s "$a.files" "$b.files"; then
            changed=$(diff "$a.files" "$b.files" | sed -n 's/^[<>] \(dir \|link \|[0-9a-f]\{64\} \)//p' |
                sed 's/ -> .*//' | sort -u | head -n 5 | paste -sd ' ')
            what+=("files: $changed")
        fi
    fi
    if [ ${#what[@]} -eq 0 ]; then
        same=$((same + 1))
        printf 'same     %s  %s\n' "$id" "$(cat "$a.label")"
    else
        differ=$((differ + 1))
        joined=$(printf '%s, ' "${what[@]}")
        printf 'DIFFERS  %s  %s: %s\n' "$id" "$(cat "$a.label")" "${joined%, }"
    fi
done
printf '%d commands: %d same, %d differ (%d s)\n' "$total" "$same" "$differ" "$(($(date +%s) - start))"
[ "$differ" -eq 0 ]
