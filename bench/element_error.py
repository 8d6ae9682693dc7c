#!/usr/bin/env python3
"""How long an element error takes, beside the same work without it.

Each trial starts the interpreter, runs a first unit that makes a vector
of 2*10^7 elements (reals, with one character at the first or at the last
place, or a quaternion there instead), then sends the timed unit and
times the interval from its sending to the marker that the next unit
prints. Fresh: the variable `a` holds the vector, so that the result is a
new block (`a NEGATIVE DISCARD`); in place: only the stack holds it, and
the result is written over it (`NEGATIVE DISCARD`). The dyadic form
compares it with 1 (`1 EQUIVALENT`), which refuses a character beside a
number element by element (ADD refuses any vector that holds one at once). With the character the operation refuses that element;
with the quaternion it computes every element. Every case runs once a
round, in an order shuffled afresh each round (from a fixed seed), on each
build given; prints each case's median, fastest and slowest, and the load
of the machine before and after.

  bench/element_error.py [--tamrin T] [--before B] [--rounds N]
                         [--cpus 1,3] [--elements N]

BEFORE in the environment names the build before, as --before does.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time

from session_output import read_until

READY = b"ready"


def vector(n, odd, first):
    body = f"{n - 1} INTERVAL 0.5 MULTIPLY"
    # A number written before the count would join it in one vector.
    return f"{body} {odd} SWAP CATENATE" if first else f"{body} {odd} CATENATE"


def units(case, n):
    """The setup unit and the timed unit of a case."""
    op, place, alloc, faulty = case
    odd = "'a'" if faulty else "1j2"
    made = vector(n, odd, place == "first")
    work = "NEGATIVE" if op == "NEGATIVE" else "1 EQUIVALENT"
    if alloc == "fresh":
        return f"{made} @a SET .", f"a {work} DISCARD ."
    # The unit that makes it shows a 0 above it rather than the vector.
    return f"{made} 0 .", f"DISCARD {work} DISCARD ."


def trial(tamrin, cpus, case, n):
    setup, unit = units(case, n)
    process = subprocess.Popen([tamrin, "-q", f"-c{cpus}"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        marker = b" 'ready' OUTPUT DISCARD .\n"
        process.stdin.write(setup.encode() + b"\n" + marker)
        process.stdin.flush()
        came, seen = read_until(process, READY, b"", 300)
        if came is None:
            raise RuntimeError("the first unit did not end")
        seen = seen[seen.index(READY) + len(READY):]
        sent = time.monotonic()
        process.stdin.write(unit.encode() + b"\n" + marker)
        process.stdin.flush()
        came, seen = read_until(process, READY, seen, 300)
        if came is None:
            raise RuntimeError("the timed unit did not end")
        return came - sent
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tamrin", default="build-release/tamrin")
    parser.add_argument("--before", default=os.environ.get("BEFORE", ""))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpus", default="1,3")
    parser.add_argument("--elements", type=int, default=20000000)
    options = parser.parse_args()
    builds = [("after", options.tamrin)] + ([("before", options.before)] if options.before else [])
    cases = [(op, place, alloc, faulty)
             for op in ("NEGATIVE", "EQUIVALENT")
             for place in ("first", "last")
             for alloc in ("fresh", "in place")
             for faulty in (True, False)]
    runs = [(b, c, case) for b in builds for c in options.cpus.split(",") for case in cases]
    times = {run_key(r): [] for r in runs}
    print("load before:", open("/proc/loadavg").read().strip())
    sys.stdout.flush()
    order = random.Random(1)
    # One untimed trial first takes the cost of the first large block
    # after a rest.
    trial(options.tamrin, 1, cases[0], options.elements)
    for _ in range(options.rounds):
        order.shuffle(runs)
        for (name, path), cpus, case in runs:
            times[run_key(((name, path), cpus, case))].append(
                trial(path, cpus, case, options.elements))
    print(f"{options.elements} elements, {options.rounds} rounds; "
          "median (fastest .. slowest) in seconds")
    print(f"{'build':6} {'-c':>2} {'operation':10} {'bad at':6} {'result':8} "
          f"{'error':>22} {'no error':>22}")
    for name, _ in builds:
        for cpus in options.cpus.split(","):
            for op, place, alloc, faulty in cases:
                if not faulty:
                    continue
                cells = []
                for f in (True, False):
                    t = sorted(times[(name, cpus, (op, place, alloc, f))])
                    cells.append(f"{statistics.median(t):6.3f} ({t[0]:.3f} .. {t[-1]:.3f})")
                print(f"{name:6} {cpus:>2} {op:10} {place:6} {alloc:8} {cells[0]:>22} {cells[1]:>22}")
    print("load after: ", open("/proc/loadavg").read().strip())


def run_key(run):
    (name, _), cpus, case = run
    return (name, cpus, case)


if __name__ == "__main__":
    main()
