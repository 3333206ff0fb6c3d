#!/usr/bin/env python3
"""Reference results for the string toolbox tests, computed independently.

Usage: str_oracle.py <what> <seed> <count> [extra]
Prints one case per line, fields separated by blanks; byte strings are hex
("-" for an empty one), absent offsets are -1.

  mb <codec>     character-aware searches and copies on random texts of the
                 codec's characters (cp932, cp950, gbk, cp949), computed on
                 the decoded characters
  float          numbers as python float reads them, with the end offset
  time <TZ>      strftime of the date and time formats under TZ
  d2s            fixed-point texts following the rounding steps with doubles,
                 checked against decimal rounding where doubles suffice
  checksum       the weighted, plain and lower-case byte sums (signed bytes,
                 32-bit wrap-around)
  kanji <codec>  full-width digits, letters and space reduced to ASCII by
                 decoding, NFKC and upper-casing
  special <codec> the codec's bytes of ohm, diameter, multiplication, micro
                 and plus-minus (the small phi is GB2312's diameter)
"""
import decimal
import math
import random
import re
import struct
import sys
import time
import unicodedata


def hx(b):
    return b.hex() if b else "-"


# ---- multibyte texts ---------------------------------------------------------

LEAD = {
    "cp932": lambda b: 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC,
    "cp950": lambda b: 0x81 <= b <= 0xFE,
    "gbk": lambda b: 0x81 <= b <= 0xFE,
    "cp949": lambda b: 0x81 <= b <= 0xFE,
}

# ASCII that often appears as the second byte of a pair, and separators.
ASCII_HOT = b"\\[]@|{}`^_~AaZzMm,;: "


def char_pool(codec):
    """Every character of the codec as its bytes: double-byte ones that decode
    to one character and encode back, plus half-width katakana for cp932."""
    pairs = []
    lead = LEAD[codec]
    for b0 in range(0x81, 0xFF):
        if not lead(b0):
            continue
        for b1 in range(0x40, 0xFF):
            raw = bytes([b0, b1])
            try:
                ch = raw.decode(codec)
            except UnicodeDecodeError:
                continue
            if len(ch) == 1 and ch.encode(codec) == raw:
                pairs.append(raw)
    singles = []
    if codec == "cp932":
        singles = [bytes([b]) for b in range(0xA1, 0xE0)]
    return pairs, singles


def random_chars(rng, pairs, singles, n):
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.45:
            out.append(rng.choice(pairs))
        elif r < 0.55 and singles:
            out.append(rng.choice(singles))
        elif r < 0.8:
            out.append(bytes([rng.choice(ASCII_HOT)]))
        else:
            out.append(bytes([rng.randint(0x20, 0x7E)]))
    return out


def offsets(chars):
    offs, o = [], 0
    for c in chars:
        offs.append(o)
        o += len(c)
    return offs, o


def find_chars(chars, pat):
    for i in range(len(chars) - len(pat) + 1):
        if chars[i:i + len(pat)] == pat:
            return i
    return -1


def fold(c):
    return c.lower() if len(c) == 1 and 0x41 <= c[0] <= 0x5A else c


def prefix_within(chars, n):
    w = 0
    for c in chars:
        if w + len(c) > n:
            break
        w += len(c)
    return w


def mb_cases(codec, rng, count):
    pairs, singles = char_pool(codec)
    for _ in range(count):
        chars = random_chars(rng, pairs, singles, rng.randint(0, 40))
        s = b"".join(chars)
        offs, total = offsets(chars)
        lens = "".join(str(len(c)) for c in chars) or "-"

        # A byte to find: often one that occurs as a second byte.
        if chars and rng.random() < 0.6:
            c = rng.choice(chars)
            ch = c[-1] if c[-1] < 0x80 else rng.choice(ASCII_HOT)
        else:
            ch = rng.choice(ASCII_HOT + b"\x00")
        one = bytes([ch])
        if ch == 0:
            chr_off = rchr_off = total
        else:
            hits = [offs[i] for i, c in enumerate(chars) if c == one]
            chr_off = hits[0] if hits else -1
            rchr_off = hits[-1] if hits else -1

        # A pattern: a stretch of the text, or random characters.
        if chars and rng.random() < 0.6:
            a = rng.randint(0, len(chars) - 1)
            pat = chars[a:a + rng.randint(0, 4)]
        else:
            pat = random_chars(rng, pairs, singles, rng.randint(0, 3))
        if not chars:
            str_off = -1
        elif not pat:
            str_off = 0
        else:
            i = find_chars(chars, pat)
            str_off = offs[i] if i >= 0 else -1

        setc = random_chars(rng, pairs, singles, rng.randint(0, 5))
        if chars and rng.random() < 0.5:
            setc += [chars[0]]
        spn = 0
        for c in chars:
            if c not in setc:
                break
            spn += len(c)
        cspn = 0
        for c in chars:
            if c in setc:
                break
            cspn += len(c)
        pbrk = cspn if cspn < total else -1

        delims = random_chars(rng, pairs, singles, rng.randint(1, 3))
        if chars and rng.random() < 0.7:
            delims += [rng.choice(chars)]
        tokens, cur = [], []
        for c in chars:
            if c in delims:
                if cur:
                    tokens.append(b"".join(cur))
                cur = []
            else:
                cur.append(c)
        if cur:
            tokens.append(b"".join(cur))
        toks = ",".join(t.hex() for t in tokens) or "-"

        n = rng.randint(0, total + 2)
        w_cpy = prefix_within(chars, n)
        existing = b"".join(random_chars(rng, pairs, singles, rng.randint(0, 4)))
        w_cat = prefix_within(chars, n)
        ncat_n = rng.randint(0, len(existing) + total + 2)
        if len(existing) >= ncat_n:
            ncat_res = existing[:ncat_n]
        else:
            ncat_res = existing + s[:prefix_within(chars, ncat_n - len(existing))]
        ncat_assert = 1 if total > ncat_n - len(existing) else 0

        # Case-insensitive search: a stretch with its ASCII letters flipped.
        if chars and rng.random() < 0.7:
            a = rng.randint(0, len(chars) - 1)
            pat2 = chars[a:a + rng.randint(0, 4)]
        else:
            pat2 = random_chars(rng, pairs, singles, rng.randint(0, 3))
        pat2 = [c.swapcase() if len(c) == 1 and rng.random() < 0.5 else c for c in pat2]
        if not chars:
            nc_off = -1
        elif not pat2:
            nc_off = 0
        else:
            i = find_chars([fold(c) for c in chars], [fold(c) for c in pat2])
            nc_off = offs[i] if i >= 0 else -1

        nchr_len = rng.randint(0, total)
        if chars and rng.random() < 0.6:
            nchr_ch = rng.choice(chars)[0]  # often a first byte of a pair
        else:
            nchr_ch = rng.choice(ASCII_HOT)
        nchr_off = -1
        for o, c in zip(offs, chars):
            if o < nchr_len and c[0] == nchr_ch:
                nchr_off = o
                break

        print(hx(s), lens, ch, chr_off, rchr_off, hx(b"".join(pat)), str_off, hx(b"".join(setc)),
              spn, cspn, pbrk, hx(b"".join(delims)), toks, n, w_cpy, hx(existing), w_cat, ncat_n,
              hx(ncat_res), ncat_assert, hx(b"".join(pat2)), nc_off, nchr_len, nchr_ch, nchr_off)


# ---- numbers ------------------------------------------------------------------

NUMBER = re.compile(rb"[ \t\n\v\f\r]*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")


def float_cases(rng, count):
    for _ in range(count):
        t = rng.choice(["", " ", "\t ", "\n"])
        t += rng.choice(["", "+", "-"])
        t += "".join(rng.choice("0123456789") for _ in range(rng.choice([0, 1, 1, 2, 5, 17, 25])))
        if rng.random() < 0.6:
            t += "."
            t += "".join(rng.choice("0123456789") for _ in range(rng.choice([0, 1, 3, 16, 30])))
        if rng.random() < 0.5:
            t += rng.choice("eE") + rng.choice(["", "+", "-"])
            t += str(rng.choice([0, 1, 5, 22, 99, 300, 308, 309, 320, 400]))[: rng.choice([0, 1, 2, 3])]
        t += rng.choice(["", "", "x", " 7", "e", "E+", ".5", "-2", ",", "e-"])
        raw = t.encode()
        m = NUMBER.match(raw)
        if m:
            value = float(m.group(1))
            nxt = m.end() if m.end() < len(raw) else -1
            print(hx(raw), 0, struct.pack("<d", value).hex(), nxt)
        else:
            print(hx(raw), 3, "-", 0 if raw else -1)


# ---- dates and times ------------------------------------------------------------

DATE_FMT = {
    1: ("%m/%d/%y", "%m/%d/%Y"),
    2: ("%d/%m/%y", "%d/%m/%Y"),
    3: ("%d %b %y", "%d %b %Y"),
    4: ("%y/%m/%d", "%Y/%m/%d"),
    5: ("%y%m%d", "%Y%m%d"),
    6: ("%x", "%x"),
    7: ("%d/%m/%Y", "%d/%m/%Y"),
}
TIME_FMT = {0: "%H:%M", 1: "%I:%M %p", 2: "%H:%M", 3: "%I:%M:%S %p", 4: "%H:%M:%S", 5: "%H%M%S",
            6: "%X"}


def time_cases(rng, count):
    stamps = [1, 86399, 951782400, 1710054000, 1710050400, 1730613600, 2147483647]
    stamps += [rng.randint(1, 2**31 - 1) for _ in range(count)]
    for t in stamps:
        lt = time.localtime(t)
        fields = [str(t)]
        for f in sorted(DATE_FMT):
            for four in (0, 1):
                fields.append(hx(time.strftime(DATE_FMT[f][four], lt).encode()))
        for f in sorted(TIME_FMT):
            fields.append(hx(time.strftime(TIME_FMT[f], lt).encode()))
        print(" ".join(fields))


# ---- fixed-point texts -------------------------------------------------------------

def double2str(x, power, cut):
    """The rounding steps with IEEE doubles; None for the refused inputs."""
    if math.isnan(x) or power < 0 or power > 18:
        return None
    if x == 0:
        return "0"
    if power == 0:
        if abs(x) >= 2.0**63:
            return None
        return str(int(x))
    half = 0.5 * 10.0 ** -power
    x = x - half if x < 0 else x + half
    ax = abs(x)
    if ax >= 2.0**63:
        return None
    i = int(ax)
    f = ax - float(i) + 1e-10
    if f >= 1:
        i += 1
        f -= 1
    d = int(10.0 ** power * f)
    text = ("-" if x < 0 else "") + str(i) + "." + str(d).rjust(power, "0")
    if cut:
        text = text.rstrip("0")
        if text.endswith("."):
            text = text[:-1]
    return text


def d2s_cases(rng, count):
    bad = 0
    for k in range(count):
        power = rng.choice([0, 1, 2, 3, 4, 6, 8, 12, 15, 18, -1, 19])
        kind = rng.random()
        if kind < 0.3:  # just below, at and above a halfway point
            base = rng.randint(-10**6, 10**6) / 10**max(power, 0) + 0.5 * 10.0 ** -max(power, 0)
            x = base + rng.choice([-1e-13, 0, 1e-13]) * abs(base)
        elif kind < 0.6:
            x = rng.uniform(-1000, 1000)
        elif kind < 0.8:
            x = rng.uniform(-1, 1) * 10.0 ** rng.randint(-12, 20)
        else:
            x = rng.choice([0.0, -0.0, 1.25, 0.5, -0.001, 1.5, 2.0**63, -2.0**63, 2.0**62,
                            9.2e18, 1e300, -1e300, float("inf"), float("nan")])
        cut = rng.randint(0, 1)
        text = double2str(x, power, cut)
        if text is not None and 1 <= power <= 6 and abs(x) < 1e6:
            exact = decimal.Decimal(x)
            err = abs(decimal.Decimal(text) - exact)
            if err > decimal.Decimal(10) ** -power * decimal.Decimal("0.5") + decimal.Decimal("1e-9"):
                bad += 1
        print(struct.pack("<d", x).hex(), power, cut, 1 if text is None else 0, text or "-")
    if bad:
        sys.exit("decimal rounding disagrees in %d cases" % bad)


# ---- checksums ---------------------------------------------------------------------

WEIGHTS = [7, 331, 551, 747, 991, 2121, 3331, 7701, 8701, 9703]


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - 2**32 if v >= 2**31 else v


def checksum_cases(rng, count):
    for k in range(count):
        n = rng.choice([0, 1, 2, 9, 10, 11, 100, 5000, 100000])
        raw = rng.randbytes(n).replace(b"\0", b"\1")
        signed = [b - 256 if b >= 128 else b for b in raw]
        cs = wrap32(sum(v * WEIGHTS[i % 10] for i, v in enumerate(signed)))
        plain = wrap32(sum(signed))
        lower = wrap32(sum(v + 32 if 0x41 <= v <= 0x5A else v for v in signed))
        print(hx(raw), cs, plain, lower)


# ---- full-width reduction ------------------------------------------------------------

def kanji_cases(codec, rng, count):
    wide = [chr(c) for c in list(range(0xFF10, 0xFF1A)) + list(range(0xFF21, 0xFF3B)) +
            list(range(0xFF41, 0xFF5B))] + ["\u3000"]
    pairs, _ = char_pool(codec)
    others = []
    for raw in pairs:
        ch = raw.decode(codec)
        if unicodedata.normalize("NFKC", ch).upper() == ch and ch not in wide:
            others.append(ch)
    others += list("ABCXYZ0123456789 .-_/")
    for _ in range(count):
        text = "".join(rng.choice(wide) if rng.random() < 0.5 else rng.choice(others)
                       for _ in range(rng.randint(0, 30)))
        expect = unicodedata.normalize("NFKC", text).upper()
        print(hx(text.encode(codec)), hx(expect.encode(codec)))


def special_case(codec):
    diameter = "\u03c6" if codec == "gbk" else "\u03a6"
    print(" ".join(hx(c.encode(codec)) for c in ["\u03a9", diameter, "\u03a7", "\u03bc", "\u00b1"]))


def main():
    what, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    if what == "mb":
        mb_cases(sys.argv[4], rng, count)
    elif what == "float":
        float_cases(rng, count)
    elif what == "time":
        time_cases(rng, count)
    elif what == "d2s":
        d2s_cases(rng, count)
    elif what == "checksum":
        checksum_cases(rng, count)
    elif what == "special":
        special_case(sys.argv[4])
    elif what == "kanji":
        kanji_cases(sys.argv[4], rng, count)
    else:
        sys.exit("unknown case kind " + what)


if __name__ == "__main__":
    main()
