#!/usr/bin/env bash
# Usage: bench/run_benchmarks.sh [benchmark options...]
#
# Builds the benchmarks in build-bench (Release) and runs them on one core, then (without
# options) the speed budget (bench/budget.sh: the event setup and the refill, quillane-list
# against remind, the program's start-up and memory against bare Qt) and the start-up's other
# cases. Options go to the benchmark programs, e.g.
# --benchmark_filter=ReadComputeLines or --benchmark_format=json. Everything runs with
# configuration, state, data and cache directories and a home of its own, fresh, never the
# user's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
# shellcheck source=bench/own_dirs.sh
source "$root/bench/own_dirs.sh"
bench_own_dirs "$own"

"$root/scripts/install-deps.sh" bench

generator=()
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DQUILLANE_BENCH=ON -DQUILLANE_TESTS=OFF -DQUILLANE_FUZZ=OFF -DQUILLANE_SANITIZE=OFF
# The benchmark programs, one per line.
benches=(
    events_bench
    holidays_bench
    calendar_bench
    calendar_folder_bench
    window_bench
    setup_dialog_bench
    sound_bench
    holiday_setup_bench
    help_bench
    import_window_bench
)
cmake --build "$build" --target "${benches[@]}" program bare_qt time_to_shown make_birthdays \
    day_change_bench data_dir_bench folder_bench

# One core, so that the figures are those of a single-threaded start on a quiet CPU.
pin=()
if command -v taskset >/dev/null 2>&1; then
    pin=(taskset -c 0)
fi
# Three runs of each, reported as mean, median and spread, so a noisy run shows.
for bench in "${benches[@]}"; do
    "${pin[@]}" "$build/bench/$bench" --benchmark_repetitions=3 \
        --benchmark_display_aggregates_only=true --benchmark_counters_tabular=true "$@"
done
# Whole processes: the budget's figures, and a start with every event due.
if [ $# -eq 0 ]; then
    "$root/bench/budget.sh" "$build"
    "$root/bench/startup_due.sh"
    # A second start in the same directory, handing over to the running copy.
    "$root/bench/second_start.sh"
    # An idle minute's wake-ups, and the delay from local midnight to the new day's list.
    QT_QPA_PLATFORM=offscreen "$build/bench/day_change_bench" 60 3
    # A data file replaced or rewritten by another program: the delay to the list refilled,
    # and an idle half minute's wake-ups with the data directory watched.
    QT_QPA_PLATFORM=offscreen "$build/bench/data_dir_bench" 20 30
    # An item another program put into the calendar folder, or changed there: the delay to
    # the list refilled, at 100 and 10,000 events.
    QT_QPA_PLATFORM=offscreen "${pin[@]}" "$build/bench/folder_bench" 20
    # The first help window of a fresh process, from the request to its topic painted.
    printf 'help, first topic in a fresh process (ms):'
    for _ in 1 2 3 4 5; do
        printf ' %s' "$("${pin[@]}" "$build/bench/help_bench" --cold-first-topic 2>/dev/null)"
    done
    echo
fi
