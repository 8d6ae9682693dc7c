"""What the Python benchmarks share: reading an interpreter's output as it
comes, with a limit on the wait."""
import os
import select
import time


def read_until(process, marker, seen, limit):
    """Reads standard output until `marker` is in it; the time it came."""
    end = time.monotonic() + limit
    while marker not in seen:
        left = end - time.monotonic()
        if left <= 0:
            return None, seen
        ready, _, _ = select.select([process.stdout], [], [], left)
        if not ready:
            continue
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            return None, seen
        seen += chunk
    return time.monotonic(), seen
