#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Turns a program's --help text (standard input) into its manual page (roff, standard output), so
# that the page says exactly what the program says. The build runs it on the freshly built
# programs; a help text that does not follow the layout below stops the build.
#
#   manpage.sh PROGRAM VERSION DATE < help > PROGRAM.1
#
# The layout of a help text:
#   - the first paragraph: "Использование: " and the usage line, further forms indented under it;
#   - the second: one line that says what the program is (the page's name line);
#   - a line "Title:" alone at the left edge opens a section; its paragraph holds entries: a line
#     indented by two blanks is the entry's term, two or more blanks, its description; a line
#     indented further continues the term (left of column 16, before any description) or the
#     description;
#   - a paragraph at the left edge that begins "Title: text" (a title of one to three words) opens
#     a section with that text; any other one continues the section. In such text a line indented
#     from the edge is an example, shown as it stands.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: $0 PROGRAM VERSION DATE < help > page" >&2
    exit 2
fi

# Bytes, not characters: the help is UTF-8 and its letters are handled as byte pairs below.
LC_ALL=C exec awk -v prog="$1" -v version="$2" -v date="$3" '
function fail(why) {
    printf "manpage.sh: %s, help line %d: %s\n", why, NR, $0 > "/dev/stderr"
    failed = 1
    exit 1
}

# Text as roff reads it: backslashes and minus signs escaped, no control character at a line start.
function esc(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    if (s ~ /^[.\047]/) s = "\\&" s
    return s
}

# A section title in capitals, Cyrillic ones included (two bytes each in UTF-8).
function upper(s,    i) {
    s = toupper(s)
    for (i = 1; i <= length(LOWER); i += 2)
        gsub(substr(LOWER, i, 2), substr(UPPER, i, 2), s)
    return s
}

# A term with its options and command words in bold and its placeholders in italics.
function styled(term,    n, words, i, w, lead, tail, core, out) {
    n = split(term, words, " ")
    out = ""
    for (i = 1; i <= n; i++) {
        w = words[i]
        lead = w; sub(/[^[(|].*$/, "", lead)
        core = substr(w, length(lead) + 1)
        tail = core; sub(/^.*[^]).,|]/, "", tail)
        core = substr(core, 1, length(core) - length(tail))
        if (core ~ /^-/ || core ~ /^[a-z][-a-z]*$/)
            core = "\\fB" esc(core) "\\fR"
        else if (core != "" && core !~ /[a-z|]/ && core !~ /^[0-9]+$/)
            core = "\\fI" esc(core) "\\fR"
        else
            core = esc(core)
        out = out (i > 1 ? " " : "") esc(lead) core esc(tail)
    }
    return out
}

# Whether the text begins with a capital letter, Latin or Cyrillic.
function capital(s,    at) {
    if (s ~ /^[A-Z]/) return 1
    at = index(UPPER, substr(s, 1, 2))
    return at % 2 == 1
}

function indentOf(s) {
    match(s, /^ */)
    return RLENGTH
}

function flushEntry() {
    if (term == "") return
    print ".TP"
    print styled(term)
    if (desc != "") print desc
    term = ""; desc = ""
}

function endExample() {
    if (example) { print ".fi"; print ".RE"; example = 0 }
}

function section(title) {
    flushEntry(); endExample()
    print ".SH \"" upper(title) "\""
}

BEGIN {
    LOWER = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
    UPPER = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
    USAGE = "Использование: "
    paragraph = 0; fresh = 1; mode = ""
    printf ".TH %s 1 \"%s\" \"ZIRUdere %s\" \"ZIRUdere\"\n", upper(prog), date, version
}

/^[ \t]*$/ {
    flushEntry(); endExample()
    if (!fresh) paragraph++
    fresh = 1
    next
}

{
    if (/\t/) fail("a tab")
    first = fresh; fresh = 0
    ind = indentOf($0)
    text = substr($0, ind + 1)
}

paragraph == 0 {
    if (NR == 1) {
        if (index($0, USAGE) != 1) fail("no usage line")
        usage[++forms] = substr($0, length(USAGE) + 1)
    } else {
        if (ind == 0) fail("a usage form at the left edge")
        usage[++forms] = text
    }
    next
}

paragraph == 1 {
    if (!first || ind != 0) fail("the summary is not one line")
    print ".SH \"" upper("Имя") "\""
    print esc(prog) " \\- " esc(text)
    print ".SH \"" upper("Обзор") "\""
    print ".nf"
    for (i = 1; i <= forms; i++) {
        f = usage[i]
        if (index(f, prog) != 1) fail("a usage form that does not start with the program")
        print "\\fB" esc(prog) "\\fR " styled(substr(f, length(prog) + 1))
    }
    print ".fi"
    print ".SH \"" upper("Описание") "\""
    print esc(text)
    next
}

first && ind == 0 && /:$/ && index($0, ": ") == 0 {
    section(substr($0, 1, length($0) - 1))
    mode = "entries"
    next
}

first && ind == 0 {
    mode = "text"
    colon = index($0, ": ")
    title = substr($0, 1, colon - 1)
    if (colon > 1 && !capital(title)) colon = 0
    if (colon > 1 && split(title, parts, " ") <= 3 && title !~ /[,.;(]/) {
        section(title)
        print esc(substr($0, colon + 2))
    } else {
        flushEntry()
        print ".PP"
        print esc($0)
    }
    next
}

first && mode == "" { fail("an entry outside any section") }
first { mode = (mode == "text") ? "text" : "entries" }

mode == "entries" {
    if (ind == 2) {
        flushEntry()
        gap = index(text, "  ")
        if (gap) {
            term = substr(text, 1, gap - 1)
            rest = substr(text, gap)
            sub(/^ +/, "", rest)
            desc = esc(rest)
        } else {
            term = text; desc = ""
        }
    } else if (ind > 2 && term != "") {
        if (desc == "" && ind < 16) term = term " " text
        else desc = desc (desc == "" ? "" : "\n") esc(text)
    } else {
        fail("a line that is no entry")
    }
    next
}

mode == "text" {
    if (ind > 0) {
        if (!example) { print ".RS"; print ".nf"; example = 1 }
        print esc(text)
    } else {
        endExample()
        print esc($0)
    }
    next
}

END {
    if (failed) exit 1
    if (paragraph < 2) { NR = 0; fail("no sections") }
    flushEntry(); endExample()
}
'
