#!/usr/bin/env bash
# Usage: bench/compare_startup.sh
#
# Start-up of the program to its main window shown (1,000 events and the installed holiday
# table), side by side with a bare Qt program that shows one empty dialog, and with the same
# dialog showing one line of text (what the first text on screen costs any program); and the
# resident memory of each at 10,000 events. Headless (offscreen); both end once their window is up.
# QUILLANE_ROUNDS sets how many timed rounds (3), QUILLANE_CPU the core they run on (0); with
# valgrind installed, the instructions of each run are counted too. The lock and socket go to
# a runtime directory in memory, as on a desktop.
set -euo pipefail

# shellcheck source=bench/bench_build.sh
source "$(dirname "$0")/bench_build.sh"
# shellcheck source=bench/own_dirs.sh
source "$root/bench/own_dirs.sh"
bench_build quillane bare_qt time_to_shown make_birthdays holiday_table

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_own_dirs "$work/home"
mkdir "$work/1k" "$work/10k"
"$build/bench/make_birthdays" 1000 "$work/1k"
"$build/bench/make_birthdays" 10000 "$work/10k"
cp "$build/holidays.dat" "$work/1k/"
cp "$build/holidays.dat" "$work/10k/"

export QT_QPA_PLATFORM=offscreen QUILLANE_QUIT_WHEN_SHOWN=1
runtime=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "${QUILLANE_CPU:-0}")
cd "$work/1k"
# Several rounds, as the machine's load drifts; within a round the programs start in turn.
# Each is timed to its window shown (the loop's first turn, when it asks to quit) and to its exit.
rounds=${QUILLANE_ROUNDS:-3}
for round in $(seq 1 "$rounds"); do
    "${pin[@]}" "$build/bench/time_to_shown" 40 -- "$build/quillane" -- "$build/bench/bare_qt" \
        -- "$build/bench/bare_qt" --text | tee "$work/start-$round.txt"
    python3 - "$work/start-$round.txt" "$round" <<'PY'
import re, sys
rows = {}
for line in open(sys.argv[1]):
    m = re.match(r"(.*?)\s+shown\s+([\d.]+) ms.*exit\s+([\d.]+) ms", line)
    rows[m.group(1)] = (float(m.group(2)), float(m.group(3)))
q, b, t = rows["quillane"], rows["bare_qt"], rows["bare_qt --text"]
print(f"round {sys.argv[2]}: to the window shown, ratio {q[0]/t[0]:.2f} to bare Qt with one line of "
      f"text, {q[0]/b[0]:.2f} to the empty dialog; to exit, {q[1]/t[1]:.2f} and {q[1]/b[1]:.2f}")
PY
done

# Instructions, which the machine's load does not move: each program's whole run to its exit.
if command -v valgrind >/dev/null 2>&1; then
    ir() {
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" 2>&1 >/dev/null |
            sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
    }
    qi=$(ir "$build/quillane")
    bi=$(ir "$build/bench/bare_qt")
    ti=$(ir "$build/bench/bare_qt" --text)
    python3 -c 'import sys; q, b, t = map(int, sys.argv[1:4]); print(f"instructions: quillane {q/1e6:.2f} M, bare Qt {b/1e6:.2f} M, ratio {q/b:.3f}; bare Qt with one line of text {t/1e6:.2f} M, ratio {q/t:.3f}")' "$qi" "$bi" "$ti"
fi

cd "$work/10k"
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
q=$(rss "$build/quillane")
b=$(rss "$build/bench/bare_qt")
t=$(rss "$build/bench/bare_qt" --text)
echo "max resident at 10,000 events: quillane ${q} KiB, bare Qt ${b} KiB (with one line of" \
    "text ${t} KiB), difference $((q - b)) KiB"
