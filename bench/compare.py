#!/usr/bin/env python3
"""Times donation-tally-cli side by side with wc -l, cat, grep -c -F (of the donation phrase's bytes)
and iconv on generated logs of about 100 MB, and prints throughput, processor time, the ratios and
peak resident memory. The command line runs on 1 and on 2 threads (--threads).

The yardsticks are GNU grep's count of the phrase and iconv's decode. grep runs as LC_ALL=C grep -c -F
with its output read through a pipe: with its output on /dev/null, GNU grep stops at the first match,
and would time one match. A UTF-16 log is measured per byte against grep on the CP949 form of the
same text (UTF-16's phrase holds NULs, which no argument can).

The logs: the bench log (lines of about 34 bytes in CP949) in CP949, UTF-8 with its mark and
UTF-16LE; a short-line chat log in CP949 (about 25 bytes a line), where the cost of a line decides;
and the chat log's shape with Hangul from all 11,172 syllables (--style syllables) in CP949, UTF-8
with its mark and UTF-16LE, where most CP949 second bytes are ASCII letters.

Every command reads its log from the page cache: each is run once to warm up, then the commands
of a log take turns, in a shuffled order, for --runs rounds, so that a busy moment of a shared
machine falls on all of them alike. The best and the median of the rounds are shown.

    bench/compare.py [--size-mb 100] [--runs 9] [--big] [--logs-only chat]

--big also tallies a 1 GB log, to show that memory does not grow with the log.
--workbook times, on the chat log alone, the workbook report with its detail beside the CSV report,
the detail as CSV (--detail), and LibreOffice headless converting that detail CSV to .xlsx (the
yardstick of the workbook's time); with --windows-cli the workbook under Wine too, and with --big
the workbook of the 1 GB log, whose peak memory is compared with its CSV report's.
A log of 1 KB is timed too, beside iconv, for what a run costs besides its log (--logs-only small: it alone).
--baseline-cli EXE also times another build of donation-tally-cli (an older commit, say) beside this
one, in the same rounds, on 2 threads, on 1 and on 1 with -q, and prints the ratio of their times;
with --workbook, its workbook and --detail too.
--windows-cli EXE also times the Windows build under Wine beside the Linux one, in the same rounds
(Wine's prefix and locale come from the environment, as scripts/test-windows.sh sets them; its peak
memory is that of Wine's launcher, not of the program), on its own number of threads and on 1; the
processor times of the two builds on 1 thread are also compared without each one's start-up, timed
on an empty log in the same rounds.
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


def generate(directory, name, encoding, size_mb, style="bench"):
    path = os.path.join(directory, f"{name}-{size_mb:g}mb.txt")
    if not os.path.exists(path):
        subprocess.run([sys.executable, GENERATE, path, "--encoding", encoding, "--size-mb", str(size_mb),
                        "--style", style], check=True)
    return path


def run_direct(command):
    """Wall time and processor time in seconds of one run of command, started directly: for a run
    of a few milliseconds, /usr/bin/time's own start would be a good part of what is measured."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command, stdout=null)
        _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        raise subprocess.CalledProcessError(status, command)
    return elapsed, usage.ru_utime + usage.ru_stime


def run_once(command, memory):
    """Wall time in seconds, processor time (user and system) in seconds and peak resident memory in MB
    of one run of command. The processor time comes from the kernel's own account, to the microsecond
    (a small command such as wc -l takes only a few hundredths of a second); the peak from
    /usr/bin/time, whose child is its own from the start. grep's output is read through a pipe (see
    above); every other command's goes to /dev/null."""
    piped = command[0] == "grep"
    env = dict(os.environ, LC_ALL="C") if piped else None
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M %x", "-o", memory] + command,
                                 stdout=subprocess.PIPE if piped else null, env=env)
        if piped:
            child.stdout.read()
            child.stdout.close()
        _, _, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    peak, status = open(memory).read().split()[-2:]
    # grep -c exits with 1 when nothing matched, which is no failure here.
    if status != "0" and not (status == "1" and command[0] == "grep"):
        raise subprocess.CalledProcessError(int(status), command)
    return elapsed, usage.ru_utime + usage.ru_stime, int(peak) / 1024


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
    parser.add_argument("--logs-only", help="time only the logs whose label begins with this word (chat, CP949, ...)")
    parser.add_argument("--workbook", action="store_true", help="time the workbook report and the detail")
    args = parser.parse_args()
    cli = args.cli
    if not os.access(cli, os.X_OK):
        sys.exit(f"{cli} is missing: build first (./test.sh)")
    os.makedirs(args.logs, exist_ok=True)
    report = os.path.join(args.logs, "report.csv")
    if args.workbook:
        time_workbook(args, cli, report)
        return

    logs = [("chat CP949", generate(args.logs, "chat-cp949", "cp949", args.size_mb, "chat"), "CP949"),
            ("CP949", generate(args.logs, "cp949", "cp949", args.size_mb), "CP949"),
            ("UTF-8 with mark", generate(args.logs, "utf8", "utf-8-sig", args.size_mb), "UTF-8"),
            ("UTF-16LE", generate(args.logs, "utf16", "utf-16-le", args.size_mb), "UTF-16LE"),
            ("syllables CP949", generate(args.logs, "syllables-cp949", "cp949", args.size_mb, "syllables"), "CP949"),
            ("syllables UTF-8", generate(args.logs, "syllables-utf8", "utf-8-sig", args.size_mb, "syllables"),
             "UTF-8"),
            ("syllables UTF-16LE", generate(args.logs, "syllables-utf16", "utf-16-le", args.size_mb, "syllables"),
             "UTF-16LE")]
    if args.logs_only:
        logs = [log for log in logs if log[0].split()[0].lower() == args.logs_only.lower()]
    phrase = "기증 했습니다"

    print(f"load average at the start: {os.getloadavg()[0]:.2f}, {os.cpu_count()} cores")
    print(f"{'log':<18} {'size':>8} {'command':<30} {'best s':>8} {'median s':>9} {'MB/s':>8} {'CPU s':>7} "
          f"{'CPU med':>8} {'peak MB':>8}")
    best = {}
    median = {}
    best_cpu = {}
    median_cpu = {}
    sizes = {}
    if args.windows_cli:
        # What each build takes to start and end, timed on an empty log in the same rounds as each
        # log's commands, so that the two builds' tallies can also be compared without it: Wine's
        # start-up alone costs about a tenth of a second, and timed in rounds of its own it drifted
        # with the machine's load apart from the tallies it was taken off.
        empty = os.path.join(args.logs, "empty.txt")
        open(empty, "wb").close()
    for label, path, encoding in logs:
        size = os.path.getsize(path) / 1e6
        sizes[label] = size
        # The echo lines are printed, as in real use; they go to /dev/null.
        commands = {"donation-tally-cli": [cli, path, "-o", report, "--threads", "1"],
                    "donation-tally-cli, 2 threads": [cli, path, "-o", report, "--threads", "2"],
                    # The tally alone, without echo lines.
                    "donation-tally-cli, 1 thr, -q": [cli, path, "-o", report, "--threads", "1", "-q"],
                    "wc -l": ["wc", "-l", path], "cat": ["cat", path]}
        if encoding != "UTF-16LE":
            # The phrase's bytes as they stand in the log (UTF-16's hold NULs, which no argument can).
            commands["grep -c -F phrase"] = ["grep", "-c", "-F", phrase.encode(encoding.lower()), path]
        commands["iconv"] = ["iconv", "-f", encoding, "-t", "UTF-8" if encoding == "UTF-16LE" else "UTF-16LE", path]
        if args.windows_cli:
            commands["Windows, under Wine"] = ["wine", args.windows_cli, path, "-o", report]
            commands["Windows, under Wine, 1 thread"] = ["wine", args.windows_cli, path, "-o", report,
                                                         "--threads", "1"]
            # Without echo lines, which Windows writes in the console's code page.
            commands["Windows, under Wine, 1 thr, -q"] = ["wine", args.windows_cli, path, "-o", report,
                                                          "--threads", "1", "-q"]
            commands["start-up, empty log"] = [cli, empty, "-o", report, "--threads", "1"]
            commands["Windows, start-up, empty log"] = ["wine", args.windows_cli, empty, "-o", report,
                                                        "--threads", "1"]
        if args.baseline_cli:
            commands["baseline"] = [args.baseline_cli, path, "-o", report]
            commands["baseline, 1 thread"] = [args.baseline_cli, path, "-o", report, "--threads", "1"]
            commands["baseline, 1 thr, -q"] = [args.baseline_cli, path, "-o", report, "--threads", "1", "-q"]
        cpu = {}
        times, peaks = timed(commands, args.runs, cpu)
        for name in commands:
            key = (label, name)
            best[key] = min(times[name])
            median[key] = statistics.median(times[name])
            best_cpu[key] = min(cpu[name])
            median_cpu[key] = statistics.median(cpu[name])
            print(f"{label:<18} {size:>7.1f}M {name:<30} {best[key]:>8.3f} {median[key]:>9.3f} "
                  f"{size / best[key]:>8.0f} {best_cpu[key]:>7.3f} {median_cpu[key]:>8.3f} {peaks[name]:>8.1f}",
                  flush=True)

    print()
    for label, _, _ in logs:
        one, two = (label, "donation-tally-cli"), (label, "donation-tally-cli, 2 threads")
        quiet = (label, "donation-tally-cli, 1 thr, -q")
        wc, iconv = (label, "wc -l"), (label, "iconv")
        print(f"{label}: 1 thread {best_cpu[one] * 100 / sizes[label]:.3f} CPU-s per 100 MB, "
              f"{best_cpu[one] / best_cpu[wc]:.1f}x the processor time of wc -l, "
              f"{best_cpu[quiet] / best_cpu[wc]:.1f}x without echo lines (-q); "
              f"2 threads {best[two] / best[wc]:.1f}x the wall time of wc -l (best of each), "
              f"{median[two] / median[wc]:.1f}x (medians), {best[one] / best[two]:.2f}x as fast as 1 thread; "
              f"iconv takes {best[iconv] / best[two]:.1f}x the wall time of 2 threads, "
              f"{best_cpu[iconv] / best_cpu[one]:.1f}x the processor time of 1 thread")

    print()
    for label, _, encoding in logs:
        # grep's count of the phrase as the yardstick; a UTF-16 log per byte, against grep on the
        # CP949 form of the same text, when that was timed.
        quiet, one = (label, "donation-tally-cli, 1 thr, -q"), (label, "donation-tally-cli")
        grep_label = label if encoding != "UTF-16LE" else label.replace("UTF-16LE", "CP949")
        grep = (grep_label, "grep -c -F phrase")
        if grep not in best_cpu:
            continue
        per_byte = sizes[grep_label] / sizes[label]
        what = "grep's processor time" if grep_label == label else f"grep's processor time per byte on {grep_label}"
        print(f"{label}: 1 thread, -q: {best_cpu[quiet] * per_byte / best_cpu[grep]:.2f}x {what} "
              f"({best_cpu[quiet]:.3f} s against {best_cpu[grep]:.3f} s, best of each; medians "
              f"{median_cpu[quiet] * per_byte / median_cpu[grep]:.2f}x); echo lines cost "
              f"{best_cpu[one] / best_cpu[quiet]:.2f}x -q; iconv takes {best_cpu[(label, 'iconv')] / best_cpu[quiet]:.1f}x "
              f"the processor time of -q")

    if args.baseline_cli:
        for label, _, encoding in logs:
            grep_label = label if encoding != "UTF-16LE" else label.replace("UTF-16LE", "CP949")
            grep = best_cpu.get((grep_label, "grep -c -F phrase"))
            for this_name, base_name, what in (("donation-tally-cli, 2 threads", "baseline", "on 2 threads"),
                                               ("donation-tally-cli", "baseline, 1 thread", "on 1 thread"),
                                               ("donation-tally-cli, 1 thr, -q", "baseline, 1 thr, -q",
                                                "on 1 thread, -q")):
                this, base = (label, this_name), (label, base_name)
                against_grep = (f"; processor time {best_cpu[this] / grep:.2f}x grep's here, the baseline's "
                                f"{best_cpu[base] / grep:.2f}x" if grep and grep_label == label else "")
                print(f"{label}: this build {what} takes {best[this] / best[base]:.3f}x the wall time of the "
                      f"baseline (best of each), {median[this] / median[base]:.3f}x (medians), "
                      f"{best_cpu[this] / best_cpu[base]:.3f}x its processor time (best of each), "
                      f"{median_cpu[this] / median_cpu[base]:.3f}x (medians){against_grep}")

    if args.windows_cli:
        for label, _, _ in logs:
            start_up = {"Linux": best_cpu[(label, "start-up, empty log")],
                        "Windows": best_cpu[(label, "Windows, start-up, empty log")]}
            print(f"{label}: start-up on an empty log in the same rounds, processor time (best): "
                  f"Linux {start_up['Linux']:.3f} s, Windows under Wine {start_up['Windows']:.3f} s")
            print(f"{label}: the Windows build under Wine takes "
                  f"{best[(label, 'Windows, under Wine')] / best[(label, 'donation-tally-cli, 2 threads')]:.2f}x "
                  f"the time of the Linux one (best of each), "
                  f"{median[(label, 'Windows, under Wine')] / median[(label, 'donation-tally-cli, 2 threads')]:.2f}x "
                  f"(medians); on 1 thread {best_cpu[(label, 'Windows, under Wine, 1 thread')] / best_cpu[(label, 'donation-tally-cli')]:.2f}x "
                  f"the processor time, "
                  f"{(best_cpu[(label, 'Windows, under Wine, 1 thread')] - start_up['Windows']) / (best_cpu[(label, 'donation-tally-cli')] - start_up['Linux']):.2f}x "
                  f"less each one's start-up; without echo lines (-q) "
                  f"{best_cpu[(label, 'Windows, under Wine, 1 thr, -q')] / best_cpu[(label, 'donation-tally-cli, 1 thr, -q')]:.2f}x, "
                  f"{(best_cpu[(label, 'Windows, under Wine, 1 thr, -q')] - start_up['Windows']) / (best_cpu[(label, 'donation-tally-cli, 1 thr, -q')] - start_up['Linux']):.2f}x "
                  f"less start-up")

    if not args.logs_only or args.logs_only.lower() == "small":
        # A log of about 1 KB, whole lines of the chat log: what a run costs besides its log, beside
        # iconv on the same bytes. Its times are a few milliseconds, so it takes more rounds.
        small = os.path.join(args.logs, "small-1kb.txt")
        if not os.path.exists(small):
            chat = generate(args.logs, "chat-cp949", "cp949", args.size_mb, "chat")
            with open(chat, "rb") as source:
                head = source.read(1000)
            with open(small, "wb") as out:
                out.write(head[:head.rfind(b"\n") + 1])
        commands = {"donation-tally-cli": [cli, small, "-o", report],
                    "iconv": ["iconv", "-f", "CP949", "-t", "UTF-16LE", small]}
        times = {name: [] for name in commands}
        cpu = {name: [] for name in commands}
        for attempt in range(max(args.runs, 30) + 1):
            order = list(commands.items())
            random.shuffle(order)
            for name, command in order:
                elapsed, processor = run_direct(command)
                if attempt > 0:
                    times[name].append(elapsed)
                    cpu[name].append(processor)
        print()
        for name in times:
            print(f"1 KB log, {name}: best {min(times[name]) * 1000:.1f} ms, median "
                  f"{statistics.median(times[name]) * 1000:.1f} ms wall; {min(cpu[name]) * 1000:.1f} ms processor")
        print(f"1 KB log: the tally takes {min(times['donation-tally-cli']) / min(times['iconv']):.1f}x the wall time "
              f"of iconv (best of each), "
              f"{statistics.median(times['donation-tally-cli']) / statistics.median(times['iconv']):.1f}x (medians)")

    if args.big:
        big = generate(args.logs, "cp949", "cp949", 1000)
        times, peaks = timed({"big": [cli, big, "-o", report]}, 1)
        print(f"\n1 GB CP949 log: {times['big'][0]:.2f} s, peak {peaks['big']:.1f} MB")


def time_workbook(args, cli, report):
    """The workbook with its detail, the detail as CSV and the CSV report alone on the chat log, in
    the same rounds as LibreOffice converting the detail CSV to .xlsx and wc -l."""
    chat = generate(args.logs, "chat-cp949", "cp949", args.size_mb, "chat")
    workbook = os.path.join(args.logs, "report.xlsx")
    detail = os.path.join(args.logs, "detail.csv")
    subprocess.run([cli, chat, "-q", "-o", report, "--detail", detail], check=True)
    converted = os.path.join(args.logs, "converted")
    profile = "file://" + os.path.join(args.logs, "office-profile")
    commands = {"CSV report": [cli, chat, "-q", "-o", report],
                "workbook with its detail": [cli, chat, "-q", "-o", workbook],
                "CSV report and --detail": [cli, chat, "-q", "-o", report, "--detail", detail],
                "LibreOffice, detail CSV to .xlsx": ["soffice", "-env:UserInstallation=" + profile, "--headless",
                                                     "--convert-to", "xlsx", "--outdir", converted, detail],
                "wc -l": ["wc", "-l", chat]}
    if args.windows_cli:
        commands["workbook, Windows under Wine"] = ["wine", args.windows_cli, chat, "-q", "-o", workbook]
    if args.baseline_cli:
        commands["CSV report, baseline"] = [args.baseline_cli, chat, "-q", "-o", report]
        commands["workbook with its detail, baseline"] = [args.baseline_cli, chat, "-q", "-o", workbook]
        commands["CSV report and --detail, baseline"] = [args.baseline_cli, chat, "-q", "-o", report, "--detail",
                                                         detail]
    print(f"load average at the start: {os.getloadavg()[0]:.2f}, {os.cpu_count()} cores; "
          f"chat log {os.path.getsize(chat) / 1e6:.1f} MB")
    cpu = {}
    times, peaks = timed(commands, args.runs, cpu)
    print(f"{'command':<34} {'best s':>8} {'median s':>9} {'CPU s':>7} {'CPU med':>8} {'peak MB':>8}")
    for name in commands:
        print(f"{name:<34} {min(times[name]):>8.3f} {statistics.median(times[name]):>9.3f} {min(cpu[name]):>7.3f} "
              f"{statistics.median(cpu[name]):>8.3f} {peaks[name]:>8.1f}")
    print(f"load average at the end: {os.getloadavg()[0]:.2f}")
    book, office, csv_report = "workbook with its detail", "LibreOffice, detail CSV to .xlsx", "CSV report"
    print(f"the workbook takes {min(times[book]) / min(times[office]):.3f}x the wall time of LibreOffice's "
          f"conversion (best of each), {statistics.median(times[book]) / statistics.median(times[office]):.3f}x "
          f"(medians); {min(cpu[book]) / min(cpu[office]):.3f}x its processor time; "
          f"{min(cpu[book]) / min(cpu['wc -l']):.0f}x the processor time of wc -l; peak memory "
          f"{peaks[book] - peaks[csv_report]:+.1f} MB beside the CSV report's")
    if args.windows_cli:
        wine = "workbook, Windows under Wine"
        print(f"the workbook under Wine takes {min(times[wine]) / min(times[book]):.2f}x the Linux time (best of "
              f"each), {statistics.median(times[wine]) / statistics.median(times[book]):.2f}x (medians)")
    if args.baseline_cli:
        base = "CSV report, baseline"
        print(f"the CSV report takes {min(times[csv_report]) / min(times[base]):.3f}x the wall time of the baseline's "
              f"(best of each), {statistics.median(times[csv_report]) / statistics.median(times[base]):.3f}x "
              f"(medians), {min(cpu[csv_report]) / min(cpu[base]):.3f}x its processor time")
        for this in ("workbook with its detail", "CSV report and --detail"):
            base = this + ", baseline"
            print(f"{this} takes {min(times[this]) / min(times[base]):.3f}x the wall time of the baseline's "
                  f"(best of each), {statistics.median(times[this]) / statistics.median(times[base]):.3f}x "
                  f"(medians), {min(cpu[this]) / min(cpu[base]):.3f}x its processor time; processor time "
                  f"{min(cpu[this]) / min(cpu['wc -l']):.1f}x wc -l's, the baseline's "
                  f"{min(cpu[base]) / min(cpu['wc -l']):.1f}x")
    if args.big:
        # A chat log of 1 GB: some 4 million donations.
        big = generate(args.logs, "chat-cp949", "cp949", 1000, "chat")
        times, peaks = timed({"CSV": [cli, big, "-q", "-o", report], "workbook": [cli, big, "-q", "-o", workbook]}, 1)
        print(f"1 GB CP949 chat log: CSV report {times['CSV'][0]:.2f} s, peak {peaks['CSV']:.1f} MB; workbook with its "
              f"detail {times['workbook'][0]:.2f} s, peak {peaks['workbook']:.1f} MB "
              f"({peaks['workbook'] - peaks['CSV']:+.1f} MB), {os.path.getsize(workbook) / 1e6:.0f} MB written")


if __name__ == "__main__":
    main()
