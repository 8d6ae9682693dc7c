#!/usr/bin/env python3
"""How long an interrupt waits before it is reported.

Each trial starts the interpreter, runs a first unit that makes the
values, then sends the second unit and SIGINT a given delay after it, and
times the interval from the signal to the notice on standard output.
Prints, for every delay, the median, the fastest and the slowest of the
trials, and the load of the machine before and after.

  bench/interrupt_latency.py [--tamrin T] [--args A] [--trials N]
                             [--delays D,D,...] [--setup TEXT] [--unit TEXT]
"""
import argparse
import signal
import statistics
import subprocess
import sys
import time

from session_output import read_until

NOTICE = b"** User interrupt. **"
READY = b"ready"


def trial(options, delay):
    process = subprocess.Popen([options.tamrin, "-q"] + options.args.split(),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        process.stdin.write(options.setup.encode() + b" 'ready' OUTPUT DISCARD .\n")
        process.stdin.flush()
        came, seen = read_until(process, READY, b"", 120)
        if came is None:
            raise RuntimeError("the first unit did not end")
        process.stdin.write(options.unit.encode() + b"\n")
        process.stdin.flush()
        time.sleep(delay)
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        came, seen = read_until(process, NOTICE, seen, 20)
        if came is None:
            return None
        return came - sent
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tamrin", default="build-release/tamrin")
    parser.add_argument("--args", default="-c8")
    parser.add_argument("--trials", type=int, default=10)
    parser.add_argument("--delays", default="0.05,0.2,0.5,1")
    parser.add_argument("--setup", default="30000000 INTERVAL 0.5 MULTIPLY @big SET")
    parser.add_argument("--unit",
                        default="big big CATENATE big CATENATE big CATENATE SHAPE .")
    options = parser.parse_args()
    print("load before:", open("/proc/loadavg").read().strip())
    print(f"{options.unit}   (after {options.setup}; {options.args or 'serial'})")
    print(f"{'delay':>7} {'median':>8} {'fastest':>8} {'slowest':>8}  trials")
    for delay in (float(d) for d in options.delays.split(",")):
        times = [trial(options, delay) for _ in range(options.trials)]
        taken = sorted(t for t in times if t is not None)
        missed = len(times) - len(taken)
        if not taken:
            print(f"{delay:6.2f}s   no notice in {len(times)} trials")
            continue
        print(f"{delay:6.2f}s {statistics.median(taken):7.3f}s {taken[0]:7.3f}s "
              f"{taken[-1]:7.3f}s  {len(taken)}" + (f" ({missed} without notice)" if missed else ""))
        sys.stdout.flush()
    print("load after: ", open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
