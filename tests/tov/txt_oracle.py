#!/usr/bin/env python3
"""Reference writer for the table-driven text file tests.

    txt_oracle.py write INDENT CASE     the fixture record of test_txt.cpp as
                                        the file grammar lays it out, in hex
    txt_oracle.py eucjp HEX             Shift-JIS bytes (hex) as EUC-JP (hex)

Layout: every line is indented by the current indent (the caller's, plus 4
per block level); scalars are name=value; an array or nested-record member
is preceded by one empty line; each element is "name {", its lines at
indent + 4, "}" at the indent, and at indent 0 one more empty line.  Option
keywords and texts follow the case rule (0 lower, 1 upper, 2 as they are);
doubles are "%.16g".
"""
import sys

# Descriptor kinds.
INT, DOUBLE, OPTION, STRING, ARRAY, FIXED, RECORD, SELECT, CHAR_OPTION = range(9)

POINT = [("x", INT), ("y", DOUBLE), ("tag", STRING)]
SIDES = [(0, "Top"), (1, "Bottom"), (2, "Both")]
SHAPES = [(0, "Circle"), (1, "Rect")]
POLARITY = [(ord("+"), "Positive"), (ord("-"), "Negative")]
LAYER = [
    ("id", INT),
    ("thickness", DOUBLE),
    ("side", OPTION, SIDES),
    ("name", STRING),
    ("pts", ARRAY, POINT),
    ("fixed", FIXED, POINT),
    ("origin", RECORD, POINT),
    ("shape_kind", SELECT, SHAPES),
    ("radius", DOUBLE),
    ("width", INT),
    ("polarity", CHAR_OPTION, POLARITY),
]


def pt(x, y, tag):
    return {"x": x, "y": y, "tag": tag}


RECORD_VALUES = {
    "id": 42,
    "thickness": 0.0175,
    "side": 2,
    "name": "Inner Layer 3",
    "pts": [pt(1, 0.5, "aA"), pt(-2, 1e-7, ""), pt(3, -2.25, "Zz")],
    "fixed": [pt(7, 3.75, "f1"), pt(8, 4.125, "F2")],
    "origin": pt(10, 20.5, "Org"),
    "shape_kind": 1,
    "radius": 2.5,
    "width": 17,
    "polarity": ord("-"),
}


def shaped(text, case):
    if case == 0:
        return text.lower()
    if case == 1:
        return text.upper()
    return text


def keyword(options, value):
    for v, word in options:
        if v == value:
            return word
    raise ValueError(value)


def write_one(table, i, rec, indent, case, out):
    """Writes descriptor i; returns the number of descriptors it took."""
    d = table[i]
    name, kind = d[0], d[1]
    pad = " " * indent
    if kind == INT:
        out.append("%s%s=%d\n" % (pad, name, rec[name]))
    elif kind == DOUBLE:
        out.append("%s%s=%s\n" % (pad, name, "%.16g" % rec[name]))
    elif kind in (OPTION, CHAR_OPTION):
        out.append("%s%s=%s\n" % (pad, name, shaped(keyword(d[2], rec[name]), case)))
    elif kind == STRING:
        out.append("%s%s=%s\n" % (pad, name, shaped(rec[name], case)))
    elif kind == SELECT:
        options = d[2]
        ii = [v for v, _ in options].index(rec[name])
        out.append("%s%s=%s\n" % (pad, name, shaped(options[ii][1], case)))
        write_one(table, i + 1 + ii, rec, indent, case, out)
        return 1 + len(options)
    else:
        elements = [rec[name]] if kind == RECORD else rec[name]
        out.append("\n")
        for e in elements:
            out.append("%s%s {\n" % (pad, name))
            write_level(d[2], e, indent + 4, case, out)
            out.append("%s}\n" % pad)
            if indent == 0:
                out.append("\n")
    return 1


def write_level(table, rec, indent, case, out):
    i = 0
    while i < len(table):
        i += write_one(table, i, rec, indent, case, out)


def main():
    if sys.argv[1] == "write":
        out = []
        write_level(LAYER, RECORD_VALUES, int(sys.argv[2]), int(sys.argv[3]), out)
        print("".join(out).encode("ascii").hex())
    elif sys.argv[1] == "eucjp":
        print(bytes.fromhex(sys.argv[2]).decode("cp932").encode("euc_jp").hex())
    else:
        sys.exit("unknown mode")


if __name__ == "__main__":
    main()
