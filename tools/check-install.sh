#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks ZIRUdere as a player gets it: the desktop entry and the metainfo pass their validators;
# `cmake --install` into a temporary DESTDIR puts exactly the expected files in place; the installed
# programs run (zirudere-cli on the demo folder, zirudere from the desktop entry's command on a
# new user's data folder); the manual pages render and say what --help says; the bash completion
# completes; cpack -G DEB makes a package with those files and computed dependencies.
#
#   tools/check-install.sh [BUILD-FOLDER]     (default: build/; ./test.sh runs it after ctest)
set -euo pipefail
# The build folder as given, from where the script was called.
build=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

failures=0
fail() {
    echo "check-install: FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "check-install: ok: $*"; }

app_id=org.example.zirudere
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "check-install: no version in $build/CMakeCache.txt" >&2; exit 1; }

# What an installation holds, below its prefix.
expected_files=(
    bin/zirudere
    bin/zirudere-cli
    share/applications/$app_id.desktop
    share/bash-completion/completions/zirudere-cli
    share/doc/zirudere/copyright
    share/icons/hicolor/128x128/apps/zirudere.png
    share/icons/hicolor/256x256/apps/zirudere.png
    share/icons/hicolor/48x48/apps/zirudere.png
    share/icons/hicolor/scalable/apps/zirudere.svg
    share/man/man1/zirudere-cli.1.gz
    share/man/man1/zirudere.1.gz
    share/metainfo/$app_id.metainfo.xml
)
expected_list=$(printf '%s\n' "${expected_files[@]}" | sort)

# --- The installation -------------------------------------------------------------------------
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log"
installed=$(cd "$root/usr" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$installed" = "$expected_list" ]; then
    pass "cmake --install puts the ${#expected_files[@]} expected files in place"
else
    fail "installed files differ from the expected ones:"
    diff <(echo "$expected_list") <(echo "$installed") >&2 || true
fi
usr=$root/usr

# --- The validators ---------------------------------------------------------------------------
# Hints pass (two main categories, Game and Utility, are wanted); warnings and errors do not.
if out=$(desktop-file-validate "$usr/share/applications/$app_id.desktop" 2>&1) &&
    ! grep -qE '(error|warning):' <<<"$out"; then
    pass "desktop-file-validate"
else
    fail "desktop-file-validate: $out"
fi
if out=$(appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$app_id.metainfo.xml" 2>&1); then
    pass "appstreamcli validate --no-net"
else
    fail "appstreamcli validate: $out"
fi
# The installed tree as a whole: the metainfo's desktop entry and the entry's icon are there.
if out=$(appstreamcli validate-tree --no-net "$root" 2>&1); then
    pass "appstreamcli validate-tree --no-net"
else
    fail "appstreamcli validate-tree: $out"
fi
grep -qx "    <release version=\"$version\" date=\"[0-9-]*\"/>" "$usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo's release is not version $version"
grep -qx '  <project_license>GPL-3.0-or-later</project_license>' "$usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo names no project_license GPL-3.0-or-later"
# No address stands in for one the project does not have.
if grep -n 'example\.org' "$usr/share/metainfo/$app_id.metainfo.xml"; then fail "the metainfo names a placeholder address"; fi
for entry in 'Name=' 'Name\[ru\]=' 'Comment=' 'Comment\[ru\]=' 'Categories=Game;Utility;' \
    'Icon=zirudere' 'Exec=zirudere --player-folder %f'; do
    grep -q "^$entry" "$usr/share/applications/$app_id.desktop" || fail "the desktop entry lacks $entry"
done
# The program opens no kind of file as its own: claiming text/plain made it the default program
# of every text file.
if grep -n '^MimeType=' "$usr/share/applications/$app_id.desktop"; then fail "the desktop entry claims file types"; fi
# The copyright file, machine-readable, with the license's text in Debian's common licenses.
copyright=$usr/share/doc/zirudere/copyright
if grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
    grep -qx 'License: GPL-3.0-or-later' "$copyright" && [ -f /usr/share/common-licenses/GPL-3 ] &&
    cmp -s LICENSE /usr/share/common-licenses/GPL-3; then
    pass "copyright file: GPL-3.0-or-later, LICENSE is the GPL version 3"
else
    fail "the copyright file or LICENSE does not say GPL-3.0-or-later"
fi
# Every source file says its license.
unlicensed=$(git ls-files '*.cpp' '*.h' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' 2>/dev/null |
    while IFS= read -r f; do head -n 3 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"; done)
[ -z "$unlicensed" ] || fail "source files without an SPDX line: $unlicensed"

# --- The icon ---------------------------------------------------------------------------------
for side in 48 128 256; do
    picture=$usr/share/icons/hicolor/${side}x${side}/apps/zirudere.png
    described=$(file -b "$picture")
    [[ $described == "PNG image data, $side x $side, "* ]] || fail "icon ${side}x$side: $described"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/zirudere.svg" || fail "the scalable icon is no SVG"

# --- The installed programs -------------------------------------------------------------------
cp -r demo "$work/demo"
records=$(grep -c -- '<<--VORN-->>' demo/master.db)
out=$("$usr/bin/zirudere-cli" -C "$work/demo" count)
if [ "$out" = "Всего описаний в базе: $records" ]; then
    pass "installed zirudere-cli counts the demo base: $out"
else
    fail "installed zirudere-cli count: '$out', expected $records records"
fi
out=$("$usr/bin/zirudere-cli" -C "$work/demo" --color never search -k кольцо)
grep -q "^Предмет 'ring silver кольцо" <<<"$out" || fail "installed zirudere-cli search found no ring: $out"
[ "$("$usr/bin/zirudere-cli" --version)" = "zirudere-cli $version" ] || fail "zirudere-cli --version"
[ "$("$usr/bin/zirudere" --version)" = "zirudere $version" ] || fail "zirudere --version"

# The desktop entry's command, as the menu runs it (in the home folder, no file given), on a new
# user: the player's folder is made in the data folder, and nothing is written into the home.
home=$work/home
mkdir -p "$home"
exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/$app_id.desktop")
read -ra command <<<"${exec_line// %f/}"
(
    cd "$home"
    env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
        PATH="$usr/bin:$PATH" "${command[@]}" >"$work/gui.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        [ -s "$home/.local/share/zirudere/base.opt" ] && [ -e "$home/.local/share/zirudere/.zirudere.lock" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    sleep 1
    kill -0 "$pid" 2>/dev/null && running=1 || running=0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ "$running" = 1 ] || echo "stopped by itself" >>"$work/gui.log"
)
player=$home/.local/share/zirudere
if [ -f "$player/base.opt" ] && [ -f "$player/master.db" ] && [ ! -s "$player/master.db" ] &&
    grep -q '^defbase = master.db' "$player/base.opt" && ! grep -q "stopped by itself" "$work/gui.log"; then
    pass "the desktop entry's command starts on a new player's folder $player"
else
    fail "the desktop entry's command made no player's folder: $(ls -la "$player" 2>&1; cat "$work/gui.log")"
fi
left=$(cd "$home" && find . -maxdepth 1 -type f)
[ -z "$left" ] || fail "files written into the home folder: $left"

# --- The manual pages -------------------------------------------------------------------------
# Found by name, rendered without a warning, and saying every line of the program's --help (the
# help's section titles stand as the page's headings).
for program in zirudere zirudere-cli; do
    page=$(MANPATH=$usr/share/man man -w "$program" 2>/dev/null || true)
    [ "$page" = "$usr/share/man/man1/$program.1.gz" ] || fail "man -w $program: '$page'"
    warnings=$(MANWIDTH=2000 man --warnings -l "$usr/share/man/man1/$program.1.gz" 2>&1 >"$work/$program.txt")
    [ -z "$warnings" ] || fail "man $program warns: $warnings"
    text=$(tr -s ' \n' '  ' <"$work/$program.txt")
    missing=0 checked=0
    while IFS= read -r line; do
        line=$(sed -E 's/^ +//; s/ +/ /g; s/^Использование: //' <<<"$line")
        [[ -z $line || $line == *: ]] && continue
        # "Title: text" opens a section: the text follows the heading.
        [[ $line =~ ^[^\ :]+( [^\ :]+){0,2}:\  ]] && line=${line#*: }
        checked=$((checked + 1))
        if [[ $text != *"$line"* ]]; then
            fail "man $program lacks the help's line: $line"
            missing=1
        fi
    done < <("$usr/bin/$program" --help)
    [ "$checked" -gt 5 ] || fail "$program --help gave only $checked lines"
    [ "$missing" = 0 ] && pass "man $program says all $checked lines of $program --help"
done

# --- The bash completion ----------------------------------------------------------------------
# Loaded as bash-completion loads it for a command (from the data folders' completions), then
# asked as the shell asks.
commands=$("$usr/bin/zirudere-cli" --help |
    awk '/^Команды:/ { on = 1; next } /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }' | sort -u | tr '\n' ' ')
long_options=$("$usr/bin/zirudere-cli" --help |
    awk '/^Ключи:/ { on = 1; next } /^$/ { on = 0 } on { for (i = 1; i <= NF; i++) if ($i ~ /^--/) { sub(/,$/, "", $i); print $i } }' |
    sort | tr '\n' ' ')
: >"$work/demo/Other.DB"
mkdir "$work/demo/folder.db"
completion_cases=(
    "zirudere-cli |$commands"
    "zirudere-cli --|$long_options"
    "zirudere-cli -C $work/demo -b |Other.DB master.db "
    "zirudere-cli --dir $work/demo --raw --base m|master.db "
    "zirudere-cli -C $work/demo export --format |csv html json "
    "zirudere-cli export --format json --o|--out "
    "zirudere-cli --color a|always auto "
    "zirudere-cli import game.log --encoding k|koi8-r "
    "zirudere-cli option |delete get set "
    "zirudere-cli -C $work/demo searches s|save "
    "zirudere-cli import ga|game.log "
    "zirudere-cli count |"
)
for case in "${completion_cases[@]}"; do
    line=${case%%|*}
    want=${case#*|}
    got=$(cd "$work/demo" && XDG_DATA_DIRS="$usr/share" PATH="$usr/bin:$PATH" bash --norc --noprofile -c '
        . /usr/share/bash-completion/bash_completion
        __load_completion zirudere-cli || exit 3
        function=$(complete -p zirudere-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
        read -ra COMP_WORDS <<<"$1"
        [[ $1 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$1 COMP_POINT=${#1}
        "$function" zirudere-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | sort | tr "\n" " "
    ' completion "$line") || got="(no completion: $?)"
    if [ "$got" != "$want" ]; then
        fail "completion of '$line': '$got', expected '$want'"
        completion_failed=1
    fi
done
[ -z "${completion_failed:-}" ] && pass "bash completion: ${#completion_cases[@]} cases"

# --- The Debian package -----------------------------------------------------------------------
(cd "$work" && cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB"
}
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
if [ -n "$deb" ]; then
    packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort)
    if [ "$packaged" = "$expected_list" ]; then
        pass "dpkg-deb -c $(basename "$deb"): the ${#expected_files[@]} expected files"
    else
        fail "the package's files differ from the expected ones:"
        diff <(echo "$expected_list") <(echo "$packaged") >&2 || true
    fi
    [ "$(dpkg-deb -f "$deb" Package)" = zirudere ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
    [ "$(dpkg-deb -f "$deb" Maintainer)" = "ZIRUdere developers" ] || fail "package maintainer"
    [ -z "$(dpkg-deb -f "$deb" Homepage)" ] || fail "package homepage: $(dpkg-deb -f "$deb" Homepage)"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
        [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
            fail "Depends lacks $library: $depends"
    done
    pass "package dependencies computed: $depends"
    dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"
    # The packaged programs run (stripped, from the package's own tree).
    dpkg-deb -x "$deb" "$work/unpacked"
    [ "$("$work/unpacked/usr/bin/zirudere-cli" -C "$work/demo" count)" = "Всего описаний в базе: $records" ] ||
        fail "the packaged zirudere-cli does not count the demo base"
    # Its dependencies are met here as dpkg sees them (as root, with no change made).
    if [ "$(id -u)" -eq 0 ]; then
        dpkg --no-act -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg --no-act -i: $(cat "$work/dpkg.log")"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "check-install: $failures check(s) failed" >&2
    exit 1
fi
echo "check-install: all checks passed"
