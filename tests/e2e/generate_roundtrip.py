#!/usr/bin/env python3
"""Writes the case io-roundtrip-random: random values of every kind, shape,
depth and subtype, each made by a short program (the later ones with integers
that no double holds among them, the last ones with empty values of depth 0
anywhere in them), written by WRITE and read
back by READ, and bound to names, saved by SAVE and loaded by LOAD. Every
check is an EXACT MATCH, so every line of the expected output is truths
alone; a second check per value compares the program text of the value
with that of the value read back, which EXACT MATCH alone would not (it
looks at the shapes of the outer value only).

    tests/e2e/generate_roundtrip.py     rewrites input and stdout

The seed is fixed: the same script writes the same case.
"""
import os
import random

SEED = 20261216
VALUES = 400
WIDE_VALUES = 100  # drawn after the others, with integers no double holds
EMPTY_VALUES = 100  # drawn last, with empty values of depth 0 as members too
BATCH = 10  # values bound and saved together

rng = random.Random(SEED)

PRINTABLE = [chr(c) for c in range(32, 127) if c != 0x22]


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


def integer():
    return str(rng.choice([0, 1, -1, 7, -42, 2**31, -(2**40) - 3, 2**62 + 5,
                           -(2**63), 2**63 - 1, rng.randrange(-10**6, 10**6)]))


def real_text():
    return rng.choice(["0.5", "-0.25", "0.1", "3.0", "-0.0", "1e300", "-1.5e-300",
                       "5e-324", "1.7976931348623157e308", "1000000000000000000.0",
                       "Inf", "-Inf", "2.5e-8", repr(rng.uniform(-1e6, 1e6)),
                       repr(rng.uniform(-1, 1) * 10.0 ** rng.randrange(-30, 30))])


def hypercomplex():
    parts = lambda n: [rng.choice(["0", "1", "-2", "0.5", "1e-5", "3.25", "1e20"]) for _ in range(n)]
    kind = rng.randrange(9)
    if kind == 0:
        p = parts(2)
        return p[0] + "i" + p[1]
    if kind == 1:
        return rng.choice(["#5i0", "#1i2", "r1i2", "#r0i1", "2i0"])
    if kind == 2:
        p = parts(4)
        return p[0] + "i" + p[1] + "j" + p[2] + "k" + p[3]
    if kind == 3:
        p = parts(8)
        return "".join(a + b for a, b in zip(p, ["i", "j", "k", "l", "m", "n", "o", ""]))
    if kind == 4:
        return rng.choice(["2p0.5", "3p-1", "1p0.25q0.5r1", "2p1q0r0"])
    if kind == 5:
        return rng.choice(["d2p90", "d1p45q30r60", "d3p-90"])
    if kind == 6:
        return rng.choice(["1i2j0k0", "1i2j3k4l0m0n0o0", "0i0j1"])
    if kind == 7:
        return "1i1 1i-1 MULTIPLY"
    return "2p0.5 CARTESIAN"


def character():
    kind = rng.randrange(6)
    if kind == 0:
        return quoted(rng.choice(PRINTABLE))
    if kind == 1:
        return "''''"
    if kind == 2:
        return str(rng.choice([0, 1, 9, 10, 13, 27, 34, 39, 96, 127, 128, 200, 255])) + " ENASCII"
    if kind == 3:
        return "'`0#" + format(rng.randrange(256), "08b") + "`'"
    if kind == 4:
        return "' '"
    return quoted(rng.choice("`()[]#.;!@&%$_"))


def string():
    n = rng.choice([0, 2, 2, 3, 5, 8])
    alphabet = PRINTABLE + ["'"] * 6 + [" "] * 3
    text = "".join(rng.choice(alphabet) for _ in range(n))
    if rng.random() < 0.3 and n:
        # a quote first or second: where a nested string is most at risk
        i = rng.randrange(min(2, n))
        text = text[:i] + "'" + text[i + 1:]
    s = quoted(text)
    if rng.random() < 0.15:
        # bytes a literal string cannot hold: NUL, a double quote, a newline
        s = s + " " + str(rng.choice([0, 34, 10])) + " ENASCII CATENATE"
    return s


# Integers above 2^53 (and 2^63 - 1) that no double holds, which only
# instructions make: decimal digits would read back as another number.
WIDE = ["9007199254740992 -1 SUBTRACT", "-9007199254740992 1 SUBTRACT",
        "-9223372036854775808 1 SUBTRACT", "4611686018427387904 -3 SUBTRACT",
        "0#0000000000100000000000000000000000000000000000000000000000000001 NUMBER"]
wide = False  # set for the values drawn last, so that the first draws stay as they were

# Empty values of depth 0, which no literal makes, least of all inside a
# vector, where `( )` and `''` make them a level deeper.
EMPTIES = ["#NIL", "MARK COLLECT", "(7) REST", "'ab' REST REST", "'' REST",
           "(1 2 3 4) (2 2) RESHAPE REST REST", "'abcd' (2 2) RESHAPE REST REST"]
empties = False  # set for the values drawn after the wide ones


def atom():
    if wide and rng.random() < 0.3:
        return rng.choice(WIDE)
    kind = rng.randrange(12)
    if kind < 2:
        return integer()
    if kind < 4:
        return real_text()
    if kind == 4:
        return rng.choice(["T", "F", "#TRUE", "#F"])
    if kind == 5:
        return "0#" + "".join(rng.choice("01") for _ in range(rng.randrange(1, 12)))
    if kind < 8:
        return hypercomplex()
    if kind == 8:
        return rng.choice(["#PI", "#E", "-#SQRT2", "#LN2"])
    if kind == 9:
        return rng.choice(["5 BINARY", "2.5 NUMBER", "1 BOOLEAN", "0.25 LOGICAL"])
    return character()


def element_literal(depth):
    """An element inside a vector literal."""
    kind = rng.randrange(10)
    if kind < 3:
        return integer()
    if kind == 3:
        return real_text()
    if kind == 4:
        return rng.choice(["T", "F", "#PI", "0#101", "'a'", "''''", "1i2", "#5i0", "1i2j3k4"])
    if kind == 5:
        return rng.choice(["`0#01000001`", "`2p0.5`", "`d2p90`"])
    if kind < 8:
        # As typed, a quote first or second would read as characters of
        # their own; the values of the other forms hold such strings.
        n = rng.choice([0, 2, 3, 4])
        text = "".join(rng.choice(PRINTABLE) for _ in range(2))[:n]
        while "'" in text:
            text = "".join(rng.choice(PRINTABLE) for _ in range(2))[:n]
        text += "".join(rng.choice(PRINTABLE + ["'"] * 4) for _ in range(n - len(text)))
        return quoted(text)
    if depth <= 0:
        return integer()
    return vector_literal(depth - 1)


def vector_literal(depth):
    n = rng.choice([0, 1, 1, 2, 3, 4])
    body = " ".join(element_literal(depth) for _ in range(n))
    enclosed = rng.random() < 0.2
    text = ("`(" if enclosed else "(") + body + ")"
    if rng.random() < 0.2 and n:
        text += "[" + " ".join(str(rng.randrange(1, 3)) for _ in range(rng.randrange(1, 3))) + "]"
        if enclosed:
            text += ")"  # a shaped vector leaves its enclosure open
    return text


def value(depth, outermost=False):
    """A program that pushes exactly one value, and whether it is empty.

    A scalar enclosed (by ATOM, or FIRST of a nested element) has no literal
    inside a vector, nor has an element that holds a scalar as a nested
    cell: they are made only as the outermost value."""
    if empties and rng.random() < 0.2:
        return rng.choice(EMPTIES), True
    kind = rng.randrange(11 if outermost else 9)
    if kind < 3 or depth <= 0:
        if rng.random() < 0.75 or depth <= 0:
            return atom(), False
        return string(), None
    if kind == 3:
        return string(), None
    if kind == 4:
        return vector_literal(min(depth, 2)), None
    if kind == 5:
        # MARK COLLECT alone makes an empty vector of depth 0, as #NIL does,
        # which no literal inside a vector makes.
        items = [value(depth - 1) for _ in range(rng.choice([0, 2, 2, 3, 4] if outermost or empties else [2, 2, 3, 4]))]
        return "MARK " + " ".join(p for p, _ in items) + " COLLECT", not items
    if kind == 6:
        inner, empty = value(depth - 1)
        shapes = ["(1)", "(2)", "(1 1)", "(2 3)", "(3 1)", "(2 1 2)", "(0)", "(1 2)", "(0 3)"]
        if empty is not False:
            shapes = ["(0)", "(0 3)", "(2 0)"]  # nothing reshapes an empty value to more
        shape = rng.choice(shapes)
        return inner + " " + shape + " RESHAPE", "0" in shape.split("(")[1].split(")")[0].split()
    if kind == 7:
        inner, empty = value(depth - 1)
        return inner + " ENCLOSE", False
    if kind == 8:
        inner, empty = value(depth - 1)
        return inner + " RAVEL", empty
    if kind == 9:
        inner, empty = value(depth - 1)
        return inner + " ATOM", False
    a, _ = value(depth - 1)
    b, _ = value(depth - 1)
    return "MARK " + a + " " + b + " COLLECT ENCLOSE FIRST", False


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases", "io-roundtrip-random")
    global wide, empties
    programs = [value(rng.choice([1, 2, 3, 3]), True)[0] for _ in range(VALUES)]
    wide = True
    programs += [value(rng.choice([1, 2, 3, 3]), True)[0] for _ in range(WIDE_VALUES)]
    wide, empties = False, True
    programs += [value(rng.choice([1, 2, 3, 3]), True)[0] for _ in range(EMPTY_VALUES)]
    lines, out = [], []
    lines.append('"Each value written by WRITE and read back by READ: the same value, and the same program text."')
    for p in programs:
        lines.append("CLEAR MARK %s 'v.tmp' WRITE 'v.tmp' READ EXACT MATCH %s DISASSEMBLE 'v.tmp' READ DISASSEMBLE EXACT MATCH COLLECT ." % (p, p))
        out.append(" T T")
    lines.append('"The same values bound to names and on the stack, saved by SAVE and loaded by LOAD."')
    for b in range(0, len(programs), BATCH):
        batch = programs[b:b + BATCH]
        out.append(" 1")
        names = ["_r%d" % (b + i) for i in range(len(batch))]
        sets = " ".join("%s @%s SET" % (p, n) for p, n in zip(batch, names))
        lines.append("CLEAR %s %s 's.tmp' SAVE COUNTSTACK ." % (sets, batch[-1]))
        forgets = " ".join("'%s' AT FORGET" % n for n in names)
        checks = " ".join("%s %s EXACT MATCH" % (n, p) for p, n in zip(batch, names))
        lines.append("CLEAR %s 's.tmp' LOAD %s EXACT MATCH MARK SWAP %s COLLECT ." % (forgets, batch[-1], checks))
        out.append(" " + " ".join(["T"] * (len(batch) + 1)))
    with open(os.path.join(here, "input"), "w") as f:
        f.write("\n".join(lines) + "\n")
    # Each unit's value is shown after an empty line; the comments show nothing.
    with open(os.path.join(here, "stdout"), "w") as f:
        f.write("".join("\n\n" + o for o in out) + "\n--- Spent: ##:##:##.###### ---\n\n")
    with open(os.path.join(here, "args"), "w") as f:
        f.write("-q\n")
    with open(os.path.join(here, ".gitignore"), "w") as f:
        f.write("*.tmp\n")


if __name__ == "__main__":
    main()
