#!/usr/bin/env python3
"""Times donation-tally-cli side by side with iconv and wc -l on generated logs of about 100 MB, and
prints throughput, the ratios and peak resident memory (as /usr/bin/time reports it).

Every command reads its log from the page cache: each is run once to warm up, then timed; the best
of --runs runs counts.

    bench/compare.py [--size-mb 100] [--runs 5] [--big]

--big also tallies a 1 GB log, to show that memory does not grow with the log.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.path.join(ROOT, "build", "bin", "donation-tally-cli")
GENERATE = os.path.join(ROOT, "bench", "generate_log.py")


def generate(directory, name, encoding, size_mb):
    path = os.path.join(directory, f"{name}-{size_mb:g}mb.txt")
    if not os.path.exists(path):
        subprocess.run([sys.executable, GENERATE, path, "--encoding", encoding, "--size-mb", str(size_mb)], check=True)
    return path


def timed(command, runs):
    """Best wall time in seconds and peak resident memory in MB of command."""
    best = None
    peak = 0
    with tempfile.NamedTemporaryFile() as memory:
        for attempt in range(runs + 1):
            start = time.perf_counter()
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory.name] + command,
                           stdout=subprocess.DEVNULL, check=True)
            elapsed = time.perf_counter() - start
            peak = max(peak, int(open(memory.name).read().split()[-1]) / 1024)
            if attempt > 0:
                best = elapsed if best is None else min(best, elapsed)
    return best, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size-mb", type=float, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--big", action="store_true")
    parser.add_argument("--logs", default=os.path.join(ROOT, "build", "bench-logs"))
    parser.add_argument("--cli", default=CLI, help="the donation-tally-cli to time")
    args = parser.parse_args()
    cli = args.cli
    if not os.access(cli, os.X_OK):
        sys.exit(f"{cli} is missing: build first (./test.sh)")
    os.makedirs(args.logs, exist_ok=True)
    report = os.path.join(args.logs, "report.csv")

    logs = [("CP949", generate(args.logs, "cp949", "cp949", args.size_mb)),
            ("UTF-8 with mark", generate(args.logs, "utf8", "utf-8-sig", args.size_mb)),
            ("UTF-16LE", generate(args.logs, "utf16", "utf-16-le", args.size_mb))]

    print(f"{'log':<16} {'size':>8} {'command':<22} {'seconds':>8} {'MB/s':>8} {'peak MB':>8}")
    rows = {}
    for label, path in logs:
        size = os.path.getsize(path) / 1e6
        # The echo lines are printed, as in real use; they go to /dev/null.
        commands = [("donation-tally-cli", [cli, path, "-o", report]),
                    ("wc -l", ["wc", "-l", path])]
        if label == "CP949":
            commands.append(("iconv to UTF-16LE", ["iconv", "-f", "CP949", "-t", "UTF-16LE", path]))
        for name, command in commands:
            seconds, peak = timed(command, args.runs)
            rows[(label, name)] = seconds
            print(f"{label:<16} {size:>7.1f}M {name:<22} {seconds:>8.3f} {size / seconds:>8.0f} {peak:>8.1f}")

    print()
    ratio = rows[("CP949", "iconv to UTF-16LE")] / rows[("CP949", "donation-tally-cli")]
    print(f"CP949: donation-tally-cli is {ratio:.1f}x as fast as iconv merely decoding it")
    for label, _ in logs:
        print(f"{label}: donation-tally-cli takes {rows[(label, 'donation-tally-cli')] / rows[(label, 'wc -l')]:.1f}x "
              f"the time of wc -l")

    if args.big:
        big = generate(args.logs, "cp949", "cp949", 1000)
        seconds, peak = timed([cli, big, "-o", report], 1)
        print(f"\n1 GB CP949 log: {seconds:.2f} s, peak {peak:.1f} MB")


if __name__ == "__main__":
    main()
