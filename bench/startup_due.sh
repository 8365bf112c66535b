#!/usr/bin/env bash
# Usage: bench/startup_due.sh [COUNT...]
#
# Start-up to the main window shown when every one of COUNT events is due (yearly birthdays with
# 366 days' notice, so the first fill holds them all; default 100,000), side by
# side with the bare Qt program showing a line of text. Headless (offscreen); both end once
# their window is up; each is timed to its window shown and to its exit (bench/time_to_shown).
# Expects the benchmarks built in build-bench (bench/run_benchmarks.sh builds them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/own_dirs.sh
source "$root/bench/own_dirs.sh"
bench_own_dirs "$work/home"
mkdir -m 700 "$work/run"
export QT_QPA_PLATFORM=offscreen QUILLANE_QUIT_WHEN_SHOWN=1 XDG_RUNTIME_DIR=$work/run
for n in "${counts[@]}"; do
    mkdir "$work/$n"
    "$build/bench/make_birthdays" "$n" "$work/$n" 366
    cp "$build/holidays.dat" "$work/$n/"
    echo "start-up with $n due events (to the window shown, and to exit):"
    (cd "$work/$n" && "$build/bench/time_to_shown" 10 -- "$build/quillane" -- \
        "$build/bench/bare_qt" --text)
done
