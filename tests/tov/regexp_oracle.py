#!/usr/bin/env python3
"""Reference for the regular-expression tests.

    regexp_oracle.py diff COUNT SEED

generates COUNT expressions of the classic syntax (literals, ".", sets and
ranges, groups, "|", "*", "+", "?", "^", "$", escaped punctuation) with a
few random texts each over a small alphabet, and prints

    P <expression hex> ok                  -- then one T line per text
    P <expression hex> refuse <message>    -- the compiler must refuse it
    T <text hex> <0|1> <s:e or - for groups 0..9>

The refusal rules are those of the engine's compiler, applied to the
generated syntax tree in parse order.  Accepted expressions are matched by
python3's re.search with DOTALL after a mechanical translation: "^" and "$"
become (?:^) and (?:\\Z) (so a repeat may follow them), braces are escaped,
and inside a set a backslash or "[" is escaped.
"""
import random
import re
import sys
import warnings

ALPHA = "abc"
ESCAPABLE = ".*+?()[]|^$\\"
SET_PUNCT = ".*$(|\\[^"
TEXT_ALPHA = "aaabbbcc.*-"


class Refuse(Exception):
    pass


class Gen:
    def __init__(self, rnd):
        self.r = rnd
        self.groups = 0

    def expr(self, depth):
        n = self.r.choices([1, 2, 3], [70, 20, 10])[0]
        parts, width = [], True
        for _ in range(n):
            s, w = self.branch(depth)
            parts.append(s)
            width = width and w
        return "|".join(parts), width

    def branch(self, depth):
        k = self.r.choices([0, 1, 2, 3, 4], [4, 30, 30, 24, 12])[0]
        s, width = "", False
        for _ in range(k):
            p, w = self.piece(depth)
            s += p
            width = width or w
        return s, width

    def piece(self, depth):
        if self.r.random() < 0.005:
            return "*", True  # a repeat that follows nothing
        s, width = self.atom(depth)
        q = self.r.choices(["", "*", "+", "?"], [55, 15, 15, 15])[0]
        if q == "":
            return s, width
        s += q
        if self.r.random() < 0.01:
            s += self.r.choice("*+?")
        return s, (width if q == "+" else False)

    def atom(self, depth):
        kind = self.r.choices(["lit", "any", "set", "group", "bol", "eol", "esc"],
                              [40, 10, 15, 15 if depth < 3 else 0, 4, 4, 6])[0]
        if kind == "lit":
            return self.r.choice(ALPHA), True
        if kind == "any":
            return ".", True
        if kind == "bol":
            return "^", False
        if kind == "eol":
            return "$", False
        if kind == "esc":
            return "\\" + self.r.choice(ESCAPABLE), True
        if kind == "set":
            return self.cset(), True
        self.groups += 1
        inner, width = self.expr(depth + 1)
        return "(" + inner + ")", width

    def cset(self):
        s = "[" + ("^" if self.r.random() < 0.3 else "")
        if self.r.random() < 0.15:
            s += self.r.choice("]-")
        for _ in range(self.r.randint(1, 3)):
            t = self.r.random()
            if t < 0.45:
                s += self.r.choice(ALPHA)
            elif t < 0.75:
                a, b = self.r.choice(ALPHA), self.r.choice(ALPHA)
                s += a + "-" + b
            else:
                c = self.r.choice(SET_PUNCT)
                if c == "^" and s.endswith(("[", "[^")):
                    c = "a"
                s += c
        if self.r.random() < 0.1:
            s += "-"
        return s + "]"


def refusal(expr):
    """The first refusal of the compiler's rules, in parse order, or None."""
    pos = 0
    groups = 0

    def peek():
        return expr[pos] if pos < len(expr) else ""

    def reg(paren):
        nonlocal pos, groups
        if paren:
            if groups >= 9:
                raise Refuse("tov_regexp: too many ()\n")
            groups += 1
        width = branch()
        while peek() == "|":
            pos += 1
            width = branch() and width
        if paren:
            if peek() != ")":
                raise Refuse("tov_regexp: unmatched ()\n")
            pos += 1
        elif peek() != "":
            raise Refuse("tov_regexp: unmatched ()\n" if peek() == ")" else "tov_regexp: junk on end\n")
        return width

    def branch():
        width = False
        while peek() not in ("", "|", ")"):
            width = piece() or width
        return width

    def piece():
        nonlocal pos
        width, simple_run = atom()
        op = peek()
        if op not in ("*", "+", "?"):
            return width
        if not width and op != "?":
            raise Refuse("tov_regexp: *+ operand could be empty\n")
        pos += 1
        if peek() in ("*", "+", "?") and peek() != "":
            raise Refuse("tov_regexp: nested *?+\n")
        return width if op == "+" else False

    def atom():
        nonlocal pos
        c = peek()
        pos += 1
        if c in ("^", "$"):
            return False, False
        if c == ".":
            return True, True
        if c == "(":
            return reg(True), False
        if c in ("*", "+", "?"):
            raise Refuse("tov_regexp: ?+* follows nothing\n")
        if c == "\\":
            if peek() == "":
                raise Refuse("tov_regexp: trailing \\\n")
            pos += 1
            return True, True
        if c == "[":
            if peek() == "^":
                pos += 1
            if peek() in ("]", "-") and peek() != "":
                pos += 1
            while peek() not in ("", "]"):
                if peek() == "-":
                    pos += 1
                    if peek() in ("]", ""):
                        continue
                    if ord(expr[pos]) <= ord(expr[pos - 2]):
                        raise Refuse("tov_regexp: invalid [] range\n")
                    pos += 1
                else:
                    pos += 1
            if peek() != "]":
                raise Refuse("tov_regexp: unmatched []\n")
            pos += 1
            return True, True
        # a literal run; a repeat after it takes its last character only
        start = pos - 1
        while peek() not in ("",) and peek() not in "^$.[()|?+*\\":
            pos += 1
        if pos - start > 1 and peek() in ("*", "+", "?") and peek() != "":
            pos -= 1
        return True, pos - start == 1

    try:
        reg(False)
    except Refuse as why:
        return str(why)
    return None


def to_python(expr):
    out, i, n = [], 0, len(expr)
    while i < n:
        c = expr[i]
        if c == "\\":
            out.append(expr[i:i + 2])
            i += 2
            continue
        if c == "[":
            out.append("[")
            i += 1
            if i < n and expr[i] == "^":
                out.append("^")
                i += 1
            if i < n and expr[i] in "]-":
                out.append("\\" + expr[i])
                i += 1
            while i < n and expr[i] != "]":
                out.append("\\" + expr[i] if expr[i] in "\\[" else expr[i])
                i += 1
            out.append("]")
            i += 1
            continue
        out.append({"^": "(?:^)", "$": "(?:\\Z)", "{": "\\{", "}": "\\}"}.get(c, c))
        i += 1
    return "".join(out)


def hexs(s):
    return s.encode("latin-1").hex() or "-"


def diff(count, seed):
    warnings.simplefilter("ignore")
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        expr, _ = Gen(rnd).expr(0)
        why = refusal(expr)
        if why is not None:
            out.append("P %s refuse %s" % (hexs(expr), hexs(why)))
            continue
        out.append("P %s ok" % hexs(expr))
        rx = re.compile(to_python(expr), re.DOTALL)
        for _ in range(4):
            text = "".join(rnd.choice(TEXT_ALPHA) for _ in range(rnd.randint(0, 10)))
            m = rx.search(text)
            spans = []
            for g in range(10):
                if m is None or g > rx.groups or m.span(g)[0] < 0:
                    spans.append("-")
                else:
                    spans.append("%d:%d" % m.span(g))
            out.append("T %s %d %s" % (hexs(text), 1 if m else 0, " ".join(spans)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "diff":
        diff(int(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit("unknown mode")
