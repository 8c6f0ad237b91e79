#!/usr/bin/env python3
"""Times donation-tally-cli side by side with iconv and wc -l on generated logs of about 100 MB, and
prints throughput, the ratios and peak resident memory (as /usr/bin/time reports it).

Every command reads its log from the page cache: each is run once to warm up, then the commands
of a log take turns, in a shuffled order, for --runs rounds, so that a busy moment of a shared
machine falls on all of them alike. The best and the median of the rounds are shown.

    bench/compare.py [--size-mb 100] [--runs 9] [--big]

--big also tallies a 1 GB log, to show that memory does not grow with the log.
--baseline-cli EXE also times another build of donation-tally-cli (an older commit, say) beside this
one, in the same rounds, and prints the ratio of their times.
--windows-cli EXE also times the Windows build under Wine beside the Linux one, in the same rounds
(Wine's prefix and locale come from the environment, as scripts/test-windows.sh sets them; its peak
memory is that of Wine's launcher, not of the program).
"""

import argparse
import os
import random
import statistics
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


def run_once(command, memory):
    """Wall time in seconds, processor time (user and system) in seconds and peak resident memory in MB
    of one run of command."""
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", memory] + command, stdout=subprocess.DEVNULL, check=True)
    elapsed = time.perf_counter() - start
    peak, user, system = open(memory).read().split()[-3:]
    return elapsed, float(user) + float(system), int(peak) / 1024


def timed(commands, runs, cpu=None):
    """For each named command: its wall times in seconds over runs rounds, and its peak memory in MB.
    cpu, when given, gets each command's processor times."""
    times = {name: [] for name in commands}
    peaks = {name: 0.0 for name in commands}
    if cpu is not None:
        cpu.update({name: [] for name in commands})
    with tempfile.NamedTemporaryFile() as memory:
        for attempt in range(runs + 1):
            order = list(commands.items())
            random.shuffle(order)
            for name, command in order:
                elapsed, processor, peak = run_once(command, memory.name)
                peaks[name] = max(peaks[name], peak)
                if attempt > 0:
                    times[name].append(elapsed)
                    if cpu is not None:
                        cpu[name].append(processor)
    return times, peaks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size-mb", type=float, default=100)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--big", action="store_true")
    parser.add_argument("--logs", default=os.path.join(ROOT, "build", "bench-logs"))
    parser.add_argument("--cli", default=CLI, help="the donation-tally-cli to time")
    parser.add_argument("--windows-cli", help="a donation-tally-cli.exe to time under Wine as well")
    parser.add_argument("--baseline-cli", help="another donation-tally-cli to time beside this one")
    args = parser.parse_args()
    cli = args.cli
    if not os.access(cli, os.X_OK):
        sys.exit(f"{cli} is missing: build first (./test.sh)")
    os.makedirs(args.logs, exist_ok=True)
    report = os.path.join(args.logs, "report.csv")

    logs = [("CP949", generate(args.logs, "cp949", "cp949", args.size_mb)),
            ("UTF-8 with mark", generate(args.logs, "utf8", "utf-8-sig", args.size_mb)),
            ("UTF-16LE", generate(args.logs, "utf16", "utf-16-le", args.size_mb))]

    print(f"load average at the start: {os.getloadavg()[0]:.2f}")
    print(f"{'log':<16} {'size':>8} {'command':<22} {'best s':>8} {'median s':>9} {'MB/s':>8} {'CPU s':>7} "
          f"{'peak MB':>8}")
    best = {}
    median = {}
    best_cpu = {}
    for label, path in logs:
        size = os.path.getsize(path) / 1e6
        # The echo lines are printed, as in real use; they go to /dev/null.
        commands = {"donation-tally-cli": [cli, path, "-o", report], "wc -l": ["wc", "-l", path]}
        if args.windows_cli:
            commands["Windows, under Wine"] = ["wine", args.windows_cli, path, "-o", report]
        if args.baseline_cli:
            commands["baseline"] = [args.baseline_cli, path, "-o", report]
        if label == "CP949":
            commands["iconv to UTF-16LE"] = ["iconv", "-f", "CP949", "-t", "UTF-16LE", path]
        cpu = {}
        times, peaks = timed(commands, args.runs, cpu)
        for name in commands:
            best[(label, name)] = min(times[name])
            median[(label, name)] = statistics.median(times[name])
            best_cpu[(label, name)] = min(cpu[name])
            print(f"{label:<16} {size:>7.1f}M {name:<22} {best[(label, name)]:>8.3f} {median[(label, name)]:>9.3f} "
                  f"{size / best[(label, name)]:>8.0f} {best_cpu[(label, name)]:>7.3f} {peaks[name]:>8.1f}")

    print()
    cli_name, iconv_name = ("CP949", "donation-tally-cli"), ("CP949", "iconv to UTF-16LE")
    print(f"CP949: donation-tally-cli is {best[iconv_name] / best[cli_name]:.1f}x as fast as iconv merely decoding it "
          f"(best of each), {median[iconv_name] / median[cli_name]:.1f}x (medians)")
    for label, _ in logs:
        print(f"{label}: donation-tally-cli takes {best[(label, 'donation-tally-cli')] / best[(label, 'wc -l')]:.1f}x "
              f"the time of wc -l")

    if args.baseline_cli:
        for label, _ in logs:
            this, base = (label, "donation-tally-cli"), (label, "baseline")
            print(f"{label}: this build takes {best[this] / best[base]:.3f}x the wall time of the baseline (best of "
                  f"each), {median[this] / median[base]:.3f}x (medians), {best_cpu[this] / best_cpu[base]:.3f}x its "
                  f"processor time (best of each)")

    if args.windows_cli:
        for label, _ in logs:
            print(f"{label}: the Windows build under Wine takes "
                  f"{best[(label, 'Windows, under Wine')] / best[(label, 'donation-tally-cli')]:.2f}x the time of the "
                  f"Linux one (best of each), "
                  f"{median[(label, 'Windows, under Wine')] / median[(label, 'donation-tally-cli')]:.2f}x (medians)")

    if args.big:
        big = generate(args.logs, "cp949", "cp949", 1000)
        times, peaks = timed({"big": [cli, big, "-o", report]}, 1)
        print(f"\n1 GB CP949 log: {times['big'][0]:.2f} s, peak {peaks['big']:.1f} MB")


if __name__ == "__main__":
    main()
