#!/usr/bin/env bash
# The window against the command line on long logs: a run of 50,000 donations, and five runs in a
# row of 2,000 (the view accumulating); each report must equal the command line's byte for byte.
# Prints the times, with CPU time and the machine's load, as it may be shared. Needs the build of
# ./test.sh (benchmarks on). Each donation is two lines of log: 1000000 100000 gives a run of a
# 2M-line log and five runs of a 200k-line one.
#
#     bench/window_vs_cli.sh [DONATIONS [DONATIONS_IN_A_ROW]]     # 50000 2000 by default
set -euo pipefail
cd "$(dirname "$0")/.."
donations=${1:-50000}
short=${2:-2000}
echo "load: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) cores"
cmake --build build --target window_run donation-tally-cli >/dev/null
out=build/bench-logs/window
mkdir -p "$out"

# A chat log with exactly so many donations, one line of chat before each, in CP949.
generate() {
  python3 - "$1" "$2" <<'PY'
import random, sys
path, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
names = [a + b for a in "김이박최정강조윤" for b in ["민서", "지현", "하나", "준호", "도윤", "서연"]] + ["Mina", "MINA", "mina_k"]
items = ["장미", "황금별", "하트", "왕관", "Rose", "Gold Star", "Potion", "rose"]
chat = ["안녕하세요!", "오늘 던전 가실 분?", "ㅋㅋㅋㅋㅋ", "감사합니다~", "brb"]
with open(path, "wb") as f:
    for i in range(count):
        name = rng.choice(names)
        f.write(f"12:{i % 60:02d} [{name}] {rng.choice(chat)}\r\n".encode("cp949"))
        f.write(f"12:{i % 60:02d} [{name}] '{rng.choice(items)} {rng.choice([1, 5, 30, 1200, 15000]):,}개' 기증 했습니다\r\n".encode("cp949"))
PY
}

check() { # LOG RUNS
  local log=$1 runs=$2
  local TIMEFORMAT='command line: %3R s (CPU %3U s user, %3S s system)'
  time build/bin/donation-tally-cli "$log" -o "$out/cli.csv" >/dev/null
  rm -f "$out/window.csv"
  DONATION_TALLY_CODEPAGE=949 build/bin/window_run "$log" "$out/window.csv" "$runs"
  cmp "$out/cli.csv" "$out/window.csv"
  echo "the window's report after run $runs equals the command line's ($(wc -c < "$out/cli.csv") bytes)"
}

generate "$out/long.txt" "$donations"
echo "== one run of $donations donations"
check "$out/long.txt" 1
generate "$out/short.txt" "$short"
echo "== five runs in a row of $short donations"
check "$out/short.txt" 5
