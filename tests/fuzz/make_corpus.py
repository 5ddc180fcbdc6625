#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/<target>/, and their
dictionary, tests/fuzz/fuzz.dict: the words the rules look for, so that mutations find them.

The seeds are small files shaped like what the program meets: identification blocks as the game
prints them, bases, options files, the intro in RTF. Texts are written here in UTF-8 and stored in
Windows-1251, the game's code page; the files of one input are joined by the part separator of
FuzzSupport.h. Run it again after changing a seed; the fuzzers read the folders as they are.
"""
import os
import shutil

SEP = b"\n@@@\n"
HERE = os.path.dirname(os.path.abspath(__file__))
ESC = "\x1b"


def cp(text):
    return text.encode("cp1251")


def crlf(lines):
    return b"".join(cp(line) + b"\r\n" for line in lines)


RING = [
    "Предмет 'ring silver кольцо серебрЯное'",
    " это броня, эту вещь можно одеть на палец.",
    "Особые свойства: волшебное нельзЯ_плохим",
    "Вес: 1, стоимость: 250, уровень: 12.",
    "Хранение этой вещи будет стоить 25 монет в день.",
    "Прочность: 40.",
    "ИзменЯет проворность на 1.",
    "ИзменЯет хитролл на 2.",
    "ИзменЯет дамролл на 2.",
    "ИзменЯет армор класс на -5.",
    "Дает сопротивлЯемость к огню",
]
MAIL = [
    "Предмет 'mail chain кольчуга'",
    " это броня, эту вещь можно одеть на тело.",
    "Особые свойства: нет",
    "Вес: 15, стоимость: 400, уровень: 8.",
    "Хранение этой вещи будет стоить 40 монет в день.",
    "Прочность: 120.",
    "ИзменЯет армор класс на -12.",
    "Толщина этой вещи ->*:*:::::",
]
SWORD = [
    "Предмет 'sword long длинный меч'",
    " это оружие, эту вещь можно взЯть в правую руку.",
    "Особые свойства: рунное",
    "Вес: 12, стоимость: 600, уровень: 15.",
    "Вы не сможете хранить эту вещь.",
    "Прочность: 200.",
    "ОтноситсЯ к классу 'длинные лезвиЯ'.",
    "Наносит врагу от 3 до 18 единиц повреждений (в среднем 10).",
    "Это артефакт!",
]
SCROLL = [
    "Предмет 'scroll recall свиток возврата'",
    " это свиток, эту вещь можно взЯть в руку.",
    "Особые свойства: нет",
    "Вес: 1, стоимость: 50, уровень: 1.",
    "Содержит заклинаниЯ 10 уровнЯ: 'word of recall'.",
]
SKIN = ["Предмет 'hide шкура'", " это мусор.", "Особые свойства: нет", "Вес: 3, стоимость: 1, уровень: 0."]
MARKER = "<<--VORN-->>"


def record(lines):
    return lines + [MARKER]


def base(*records):
    out = []
    for r in records:
        out += record(r)
    return crlf(out)


def coloured(lines):
    # A block starts only at a line that begins with "Предмет": the colour comes after it.
    first = lines[0][:7] + ESC + "[1;31m" + lines[0][7:] + ESC + "[0m"
    return [first] + [ESC + "[0;37m" + l + ESC + "[0m" for l in lines[1:]]


LOG = crlf(
    ["< 120/120Ж 300/300Б > кол серебрЯное кольцо", "Вы закончили изучение предмета.", ""]
    + RING + ["", "< длЯ освещениЯ >   (О) лампа", ""]
    + SWORD + ["Вы чувствуете себЯ знатоком.", ""]
    + SCROLL + [""] + SKIN + [""]
)
LFCR_LOG = b"".join(cp(l) + b"\n\r" for l in [""] + MAIL + ["", "< 120/120Ж >"])
COLOUR_LOG = crlf(coloured(RING) + ["", MARKER] + coloured(MAIL))
OPTIONS = crlf(["imppath = /home/player/logs/", "defbase = master.db", "master.db = 00000", "clearlines = 0"])
ODD_OPTIONS = crlf(
    [
        "# ZIRUdere options",
        "imppath=/tmp/",
        "   defbase   =   master.db   # the default base",
        "master.db.db = 11111",
        "master.db = 10101 # flags",
        "=",
        "clearlines",
        "\t",
        "ключ = значение",
    ]
) + b"test.db = 01" + b"\n\rend = 1"
RTF = open(os.path.join(HERE, "..", "..", "demo", "intro"), "rb").read()


def seeds():
    long_line = cp("Предмет 'long'") + b"x" * 300 + b"\r\n" + cp(" это броня.") + b"\r\n"
    yield "line_reader", {
        "log.txt": LOG,
        "lf-cr.txt": LFCR_LOG,
        "long-line.txt": long_line,
        "eof-mark.txt": crlf(RING[:3]) + b"\x1a" + crlf(MAIL[:2]),
        "only-cr.txt": b"\r\r\r" + cp("Предмет") + b"\r\r",
        "utf8-bom.txt": b"\xef\xbb\xbf" + "\r\n".join(MAIL).encode("utf-8"),
        "koi8.txt": "\r\n".join(RING).encode("koi8-r"),
        "colour.txt": COLOUR_LOG,
        # Found by the fuzzer: overlong UTF-8 forms of LF, CR and 0x1A.
        "overlong.txt": b"a\xc0\x8ab\r\n\xe0\x80\x8d\n\xc0\x9a" + "Предмет".encode("utf-8") + b"\n",
    }
    yield "options", {
        "default.txt": OPTIONS + SEP + b"imppath" + SEP + b"/home/player/new/",
        "flags.txt": OPTIONS + SEP + b"master.db" + SEP + b"11111",
        "odd.txt": ODD_OPTIONS + SEP + b"defbase" + SEP + cp("  база.db  "),
        "new-key.txt": ODD_OPTIONS + SEP + cp("новая.db") + SEP + b"00100",
        "empty.txt": SEP + b"clearlines" + SEP + b"500",
    }
    yield "import", {
        "fresh.txt": crlf(["test.db = 00000"]) + SEP + LOG + SEP,
        "known.txt": crlf(["test.db = 11111"]) + SEP + LOG + SEP + base(RING, MAIL),
        "colour.txt": crlf(["test.db = 00000"]) + SEP + COLOUR_LOG + SEP + base(MAIL),
        "lf-cr.txt": SEP + LFCR_LOG + SEP + crlf(record(RING)) + cp(SKIN[0]),
        "base-as-log.txt": crlf(["test.db = 10000"]) + SEP + base(RING, SWORD, MAIL) + SEP + base(SWORD),
        # Colour stripping once turned these lines into a marker and into an end-of-file line.
        "colour-marker.txt": SEP + crlf([coloured(RING)[0], ESC + "[1m" + MARKER,
                                          ESC + "[0m\x1a" + MAIL[1]] + RING[1:]) + SEP + base(MAIL),
    }
    yield "search", {
        "keywords.txt": SEP.join([cp("ring кольцо"), b"", b"0", b"50", cp("любой"), b"\x00", base(RING, MAIL, SWORD)]),
        "params.txt": SEP.join(
            [b"", cp('"хитролл" "армор класс"'), b"1", b"20", cp("палец"), b"\x00", base(RING, MAIL, SWORD)]
        ),
        "thickness.txt": SEP.join([b"", b"", b"0", b"50", cp("тело"), b"\x05", base(MAIL, RING)]),
        "limit.txt": SEP.join([b"", b"", b"$0", b"0x32", cp("лимит"), b"\x00", base(SWORD, RING)]),
        "bad-level.txt": SEP.join(
            [b"", b"", b"0", b"49", b"", b"\x00", base(RING, ["Предмет 'x'", "уровень: ab."], MAIL)]
        ),
    }
    yield "query", {
        "levels.txt": cp("уровень<=15 и уровень>=12") + SEP + base(RING, MAIL, SWORD),
        "parameters.txt": cp('(хитролл>=2 или armor class<=-5) и не "save vs spell"<0') + SEP + base(RING, MAIL),
        "texts.txt": cp('тип=оружие и класс~"лезвиЯ" или слот~палец и свойство!=рунное') + SEP + base(SWORD, RING),
        "words.txt": cp("кольцо ring OR not артефакт=да and урон>=9,5") + SEP + base(SWORD, SCROLL, SKIN),
        "errors.txt": cp("((вес<5 и) или хитрол~2"),
    }
    yield "rtf", {
        "intro.rtf": RTF,
        "unicode.rtf": b"{\\rtf1\\ansi\\uc1{\\colortbl;\\red200\\green0\\blue10;}\\cf1\\b \\u1055?\\u-4064?"
        b"\\'e0\\'ff\\~\\emdash\\par{\\*\\generator x}\\i\\ul text\\ulnone\\line\\tab}",
        # Found by the fuzzer: \\uN beyond U+FFFF and lone surrogates.
        "beyond-bmp.rtf": b"{\\rtf1\\uc1 \\u105255?\\u-10179?\\u-8704?\\u56832?}",
    }


DICTIONARY = [
    SEP, cp("Предмет"), cp(MARKER), b"\r\n", b"\n\r", b"\r", b"\x1a", b"\x00", ESC.encode() + b"[", b"m",
    b"\xef\xbb\xbf", b"\xc0\x8a", b"\xe0\x80\x8d", b"#", b"=", b" = ", b"0x", b"$", b"-", b"\"",
    cp("уровень: "), cp("хитролл"), cp("дамролл"), cp("волшебное"), cp("рунное"), cp("Толщина"),
    cp("артефакт"), cp("Вы"), cp("Эту"), cp("Содержимое:"), cp("книга"), cp("мусор"), b"sigil",
    cp("hide шкура"), cp("тело"), cp("лимит"), b"limit", b"::::::::", b"*",
    cp(" и "), cp(" или "), cp("не "), b" and ", b" or ", b"not ", b"(", b")", b">=", b"<=", b"!=", b"~",
    cp("уровень"), cp("армор класс"), b"armor class", cp("тип"), cp("слот"), cp("свойство"), cp("эффект"),
    cp("урон"), cp("да"),
    b"{\\rtf1", b"\\u", b"\\'", b"\\uc", b"\\colortbl", b"\\red", b"\\cf", b"\\*", b"\\par", b"{", b"}",
]


def dictionary_line(token):
    return '"' + "".join(chr(b) if 0x20 <= b < 0x7F and b not in b'"\\' else "\\x%02X" % b for b in token) + '"'


def main():
    with open(os.path.join(HERE, "fuzz.dict"), "w") as f:
        f.write("# Written by make_corpus.py: the words the rules look for, in Windows-1251.\n")
        for token in DICTIONARY:
            f.write(dictionary_line(token) + "\n")
    for target, files in seeds():
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
