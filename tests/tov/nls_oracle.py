#!/usr/bin/env python3
"""Reference data for the configuration, catalogue and encoding tests.

  jis
      every JIS X 0208 cell that python's euc_jp codec decodes and its
      shift_jis codec encodes, as "E <euc hex> <sjis hex>", then the
      half-width katakana as "K <euc hex> <sjis hex>".
  cfg PATH SEED COUNT
      writes a configuration file of COUNT random lines to PATH and prints
      "V <name> <value hex>" for each registered name (p0 .. p9) the file
      sets, as a reader of the file's grammar reads it.
  cat ROOT SEED MODULES ENTRIES LANG ENCODING
      writes message catalogues under ROOT/all/lang/C/strings and
      ROOT/all/lang/LANG/strings (translations stored in ENCODING: latin-1 or
      euc_jp), then parses them back and prints one line per lookup:
      "Q <key path hex> <English hex> <expected hex>", where expected is
      encoded as the host sees it (shift_jis for euc_jp files).
  collide
      two short texts with the same weighted checksum.
"""
import os
import random
import re
import sys

WEIGHTS = [7, 331, 551, 747, 991, 2121, 3331, 7701, 8701, 9703]


def checksum(data):
    total = 0
    for i, b in enumerate(data):
        v = b - 256 if b >= 128 else b
        total += v * WEIGHTS[i % 10]
    total &= 0xFFFFFFFF
    return total - (1 << 32) if total >= (1 << 31) else total


def hx(data):
    return data.hex() if data else "-"


# ---- JIS cells ----------------------------------------------------------------

def cmd_jis():
    for r in range(0xA1, 0xFF):
        for c in range(0xA1, 0xFF):
            euc = bytes([r, c])
            try:
                ch = euc.decode("euc_jp")
                sjis = ch.encode("shift_jis")
            except UnicodeError:
                continue
            if len(ch) != 1 or len(sjis) != 2:
                continue
            if sjis.decode("shift_jis").encode("euc_jp") != euc:
                continue
            print("E", euc.hex(), sjis.hex())
    for k in range(0xA1, 0xE0):
        euc = bytes([0x8E, k])
        sjis = euc.decode("euc_jp").encode("shift_jis")
        print("K", euc.hex(), sjis.hex())


# ---- configuration file -----------------------------------------------------

def cfg_parse(data, registered):
    """The grammar: whole lines; blanks and tabs trimmed, then the line end
    (newline and the carriage returns before it); "#" lines, empty lines
    and lines without "=" skipped; name before the first "=", value after
    it, each cut to 199 bytes and trimmed.  A value holding a line break is
    refused by the text parameters."""
    values = {}
    pos = 0
    while pos < len(data):
        end = data.find(b"\n", pos)
        line = data[pos:] if end < 0 else data[pos:end + 1]
        pos = len(data) if end < 0 else end + 1
        line = line.strip(b" \t")
        if line.endswith(b"\n"):
            line = line[:-1].rstrip(b"\r")
        if not line or line[:1] == b"#" or b"=" not in line:
            continue
        name, val = line.split(b"=", 1)
        name = name[:199].strip(b" \t")
        val = val[:199].strip(b" \t")
        key = name.lower()
        if key not in registered:
            continue
        if b"\r" in val or b"\n" in val:
            continue
        values[registered[key]] = val
    return values


def cmd_cfg(path, seed, count):
    rnd = random.Random(seed)
    names = [b"p%d" % i for i in range(10)]
    words = [b"alpha", b"a=b", b"x = y", b"", b" ", b"\t", b"==", b"#no", b"v\rw", b"tail\r"]
    lines = []
    for _ in range(count):
        kind = rnd.randrange(12)
        name = rnd.choice(names)
        if rnd.random() < 0.3:
            name = name.upper()
        if kind == 0:
            lines.append(b"# " + name + b" = comment")
        elif kind == 1:
            lines.append(b"   " + name + b" without equals")
        elif kind == 2:
            lines.append(b"")
        elif kind == 3:
            lines.append(b"unknown_%d = 5" % rnd.randrange(100))
        elif kind == 4:
            lines.append(name + b"=" + b"v" * rnd.randrange(190, 420))
        elif kind == 5:
            lines.append(b"n" * rnd.randrange(190, 260) + b" = x")
        elif kind == 6:
            lines.append(b" \t" + name + b" =\t" + b"x" * rnd.randrange(180, 200) + b" \t ")
        else:
            value = b"".join(rnd.choice(words) for _ in range(rnd.randrange(0, 5)))
            pad = [b"", b" ", b"\t", b" \t "]
            lines.append(rnd.choice(pad) + name + rnd.choice(pad) + b"=" + rnd.choice(pad) +
                         value + rnd.choice(pad))
    data = b""
    for line in lines:
        data += line + rnd.choice([b"\n", b"\r\n", b"\r\r\n"])
    if rnd.random() < 0.5 and lines:
        data += names[0] + b" = last line without newline"
    with open(path, "wb") as f:
        f.write(data)
    registered = {n.lower(): n for n in names}
    for name, val in sorted(cfg_parse(data, registered).items()):
        print("V", name.decode(), hx(val))


# ---- message catalogue -------------------------------------------------------

ARG_RE = re.compile(rb"%(?P<body>%|\Z|(?P<pos>\d+\$)?[-+ #0'I]*"
                    rb"(?P<w>\*(?P<wpos>\d+\$)?)?\d*"
                    rb"(?:\.(?P<p>\*(?P<ppos>\d+\$)?)?\d*)?"
                    rb"(?P<len>hh|ll|[hlLqjzZt])?(?P<conv>.?))", re.S)
KINDS = {}
for letters, kind in ((b"di", 1), (b"ouxX", 2), (b"fFeEgGaA", 3), (b"c", 4), (b"s", 5),
                      (b"p", 6), (b"C", 7), (b"S", 8)):
    for b in letters:
        KINDS[b] = kind


def arg_types(fmt):
    """The argument types a printf format consumes, and whether it holds a
    conversion that is refused in a translation (%n, positional)."""
    types = []
    refused = False
    for m in ARG_RE.finditer(fmt):
        body = m.group("body")
        if body == b"%":
            continue
        if body == b"":
            types.append("lone")
            continue
        if m.group("pos") or m.group("wpos") or m.group("ppos"):
            refused = True
        stars = []
        if m.group("w"):
            stars.append("*")
        if m.group("p"):
            stars.append("*")
        length = m.group("len") or b""
        conv = m.group("conv")
        if conv == b"n":
            refused = True
        types.extend(stars)
        if conv == b"m" and not length:
            continue
        kind = KINDS.get(conv[0], None) if conv else None
        types.append((kind if kind is not None else conv, length))
    return types, refused


def same_arguments(english, translation):
    te, _ = arg_types(english)
    tt, refused = arg_types(translation)
    return not refused and te == tt


def closing_quote(buf, start, char_len):
    prev_bs = prev2_bs = False
    i = start
    while i < len(buf):
        n = char_len(buf, i)
        if n == 1 and buf[i] == 0x22 and not (prev_bs and not prev2_bs):
            return i
        prev2_bs, prev_bs = prev_bs, (n == 1 and buf[i] == 0x5C)
        i += n
    return -1


def atoi(buf, pos):
    m = re.match(rb"[ \t\n\v\f\r]*([+-]?\d+)", buf[pos:])
    if not m:
        return 0, pos
    return int(m.group(1)), pos + m.end()


def parse_str(buf, char_len):
    """Entries (number, text as written) of a catalogue file."""
    out = []
    pos = 0
    while True:
        e = buf.find(b"$@", pos)
        if e < 0:
            break
        num, end = atoi(buf, e + 2)
        if num <= 0:
            break
        comma = buf.find(b",", end)
        q = buf.find(b"\"", end)
        if comma < 0 or q < 0:
            break
        c = closing_quote(buf, q + 1, char_len)
        if c < 0:
            break
        out.append((num, buf[q + 1:c]))
        pos = c + 1
    return out


def unescape(text, char_len):
    out = bytearray()
    i = 0
    while i < len(text):
        n = char_len(text, i)
        if n == 1 and text[i] == 0x5C and i + 1 < len(text) and text[i + 1] == 0x22:
            i += 1
            continue
        out += text[i:i + n]
        i += n
    return bytes(out)


def single_len(buf, i):
    return 1


def sjis_len(buf, i):
    b = buf[i]
    if ((0x81 <= b <= 0x9F) or (0xE0 <= b <= 0xFC)) and i + 1 < len(buf):
        return 2
    return 1


def expected_lookups(root, lang, native):
    """Looks every English entry up as the catalogue is specified to, from
    the files under root.  native(bytes) gives a file's text as the host
    reads it."""
    en_dir = os.path.join(root, "all", "lang", "C", "strings")
    tr_dir = os.path.join(root, "all", "lang", lang, "strings")
    char_len = sjis_len if native is not None else single_len
    results = []
    for fname in sorted(os.listdir(en_dir)):
        if not fname.lower().endswith(".str"):
            continue
        module = fname.rsplit(".", 1)[0]
        with open(os.path.join(en_dir, fname), "rb") as f:
            english = parse_str(f.read(), single_len)
        # The first English entry of a number takes the translation; entries
        # sort by text checksum, ties in file order.
        order = sorted(range(len(english)), key=lambda i: (checksum(english[i][1]), i))
        first_of = {}
        for i in order:
            first_of.setdefault(english[i][0], i)
        trans = {}
        tpath = os.path.join(tr_dir, fname)
        if os.path.exists(tpath):
            with open(tpath, "rb") as f:
                data = f.read()
            if native is not None:
                data = native(data)
            for num, text in parse_str(data, char_len):
                text = unescape(text, char_len).lstrip(b" ")
                i = first_of.get(num)
                if i is None:
                    continue
                if same_arguments(english[i][1], text):
                    trans[i] = text
                else:
                    trans.pop(i, None)
        # A lookup finds the first entry (in checksum order) whose text
        # equals the key's, whether or not it has a translation.
        seen = {}
        for i in order:
            seen.setdefault(english[i][1], i)
        for written, i in seen.items():
            key_text = written.replace(b"\\\"", b"\"")
            if key_text.replace(b"\"", b"\\\"") != written:
                continue  # no key text escapes back to this one
            results.append((module, key_text, trans.get(i, key_text)))
    return results


def cmd_cat(root, seed, modules, entries, lang, encoding):
    rnd = random.Random(seed)
    en_dir = os.path.join(root, "all", "lang", "C", "strings")
    tr_dir = os.path.join(root, "all", "lang", lang, "strings")
    os.makedirs(en_dir, exist_ok=True)
    os.makedirs(tr_dir, exist_ok=True)
    convs = [b"%s", b"%d", b"%i", b"%5.2f", b"%ld", b"%lf", b"%*d", b"%%", b"%-10s", b"%c",
             b"%x", b"%u", b"%e", b"%g", b"%lu", b"%p", b"%.*s"]
    bad = [b"%n", b"%2$s", b"%1$d"]
    words = [b"file", b"error", b"open", b"layer", b"value", b"\\\"quoted\\\"", b"a\\b", b"x,y",
             b"$@", b"tab\there", b"100%%"]
    if encoding == "latin-1":
        local = ["D\u00e4tei", "Fehler \u00fc", "gr\u00f6\u00df", "\u00e9t\u00e9"]
    else:
        local = ["\u30d5\u30a1\u30a4\u30eb", "\u8868\u793a", "\u80fd\u529b", "\uff71\uff72",
                 "\u30bd\u30fc\u30b9", "\u5341"]

    def text_of(conv_list):
        parts = []
        for c in conv_list:
            parts.append(rnd.choice(words))
            parts.append(c)
        parts.append(rnd.choice(words))
        return b" ".join(parts)

    queries = []
    for m in range(modules):
        if m % 7 == 3:
            fname = "mod%d.h.str" % m
            path = "src/mod%d.h" % m
        else:
            fname = "mod%d.str" % m
            path = "lib\\sub.d/mod%d.cpp" % m if m % 5 == 1 else "tov/mod%d.cpp" % m
        en = []
        tr = []
        numbers = rnd.sample(range(1, entries * 3 + 2), entries)
        if m % 11 == 4 and entries > 2:
            numbers[entries // 2] = numbers[0]  # a number used twice
        for num in numbers:
            cl = [rnd.choice(convs) for _ in range(rnd.randrange(0, 4))]
            english = text_of(cl)
            en.append(b"$@%d,GENERAL,\"%s\"" % (num, english))
            r = rnd.random()
            if r < 0.1:
                continue  # untranslated
            tl = list(cl)
            if r < 0.2:
                tl = tl + [rnd.choice(convs)]
            elif r < 0.25 and tl:
                tl = tl[:-1]
            elif r < 0.3:
                tl = tl + [rnd.choice(bad)]
            elif r < 0.35 and tl:
                tl[0] = rnd.choice(convs)
            elif r < 0.45:
                tl = [c.replace(b"%s", b"%-12s").replace(b"%d", b"%05d") for c in tl]
            body = [rnd.choice(local).encode(encoding) for _ in range(2)]
            translated = b" ".join(body[:1] + [c + b" " + rnd.choice(body) for c in tl])
            lead = b"   " if rnd.random() < 0.3 else b""
            tr.append(b"$@%d , GENERAL ,\"%s%s\"" % (num, lead, translated))
        if m % 9 == 2 and len(en) > 3:
            en.insert(len(en) - 2, b"$@0,GENERAL,\"never read\"")
        noise = [b"", b"\n", b"junk \"text\" here\n", b"# comment\n"]
        with open(os.path.join(en_dir, fname), "wb") as f:
            f.write(b"".join(e + b"\n" + rnd.choice(noise) for e in en))
        if m % 6 != 5:
            rnd.shuffle(tr)
            with open(os.path.join(tr_dir, fname), "wb") as f:
                f.write(b"\n".join(tr) + b"\n")
        queries.append(path)

    native = None
    if encoding == "euc_jp":
        native = lambda data: data.decode("euc_jp").encode("shift_jis")
    found = expected_lookups(root, lang, native)
    paths = {}
    for p in queries:
        base = re.split(r"[/\\]", p)[-1]
        name = base.split(".")[0] + (".h" if ".h" in base else "")
        paths[name] = p
    for module, key_text, expected in found:
        print("Q", hx(paths[module].encode()), hx(key_text), hx(expected))
    # Texts and modules that are not in the catalogue answer English.
    print("Q", hx(queries[0].encode()), hx(b"no such text"), hx(b"no such text"))
    print("Q", hx(b"tov/none.cpp"), hx(b"value %d"), hx(b"value %d"))


def cmd_collide():
    seen = {}
    rnd = random.Random(5)
    letters = b"abcdefghijklmnopqrstuvwxyz"
    while True:
        t = bytes(rnd.choice(letters) for _ in range(5))
        c = checksum(t)
        if c in seen and seen[c] != t:
            print(seen[c].decode(), t.decode())
            return
        seen[c] = t


def main():
    cmd = sys.argv[1]
    if cmd == "jis":
        cmd_jis()
    elif cmd == "cfg":
        cmd_cfg(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif cmd == "cat":
        cmd_cat(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6],
                sys.argv[7])
    elif cmd == "collide":
        cmd_collide()
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
