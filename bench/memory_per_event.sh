#!/usr/bin/env bash
# Usage: bench/memory_per_event.sh [LIST_COUNT] [WINDOW_COUNT]
#
# Resident memory per event, from the most each process held (max RSS):
# - quillane-list --all on LIST_COUNT yearly birthdays (default 1,000,000) and the installed
#   holiday table, less the same run on an empty directory (the program's own base);
# - the window under Show All on WINDOW_COUNT birthdays (default 100,000), less one empty
#   dialog shown by the same benchmark program (a bare Qt program with the same libraries),
#   and less that dialog showing one line of text (as bench/bare_qt --text). Both as the most
#   resident memory and as the anonymous resident memory once the window has settled.
# Expects the benchmarks built in build-bench (bench/run_benchmarks.sh builds them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
list_count=${1:-1000000}
window_count=${2:-100000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" "$work/list"
"$build/bench/make_birthdays" "$list_count" "$work/list"
cp "$build/holidays.dat" "$work/list/"

rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
base=$(rss "$build/quillane-list" --all --date 2025-04-13 --dir "$work/empty")
full=$(rss "$build/quillane-list" --all --date 2025-04-13 --dir "$work/list")
echo "quillane-list --all, $list_count events: max resident ${full} KiB, base ${base} KiB," \
    "$(((full - base) * 1024 / list_count)) bytes per event"

export QT_QPA_PLATFORM=offscreen
# Each prints its most resident memory, its resident memory now and its anonymous resident
# memory now, in KiB (the anonymous pages are heap and stacks, without the shared pages of
# mapped library and font files); one event's window shows the fixed part.
read -r bare bare_now bare_anon < <("$build/bench/window_bench" --resident-show-all 0 2>/dev/null)
read -r text text_now text_anon < <("$build/bench/window_bench" --resident-show-all -1 2>/dev/null)
read -r one one_now one_anon < <("$build/bench/window_bench" --resident-show-all 1 2>/dev/null)
read -r window window_now window_anon < <("$build/bench/window_bench" --resident-show-all \
    "$window_count" 2>/dev/null)
per() { echo $((($1 - $2) * 1024 / $3)); }
echo "window under Show All, $window_count events, in bytes per event above the empty dialog," \
    "above the dialog showing a line of text, and above the window on one event:"
echo "  most resident ${window} KiB: $(per "$window" "$bare" "$window_count")," \
    "$(per "$window" "$text" "$window_count"), $(per "$window" "$one" $((window_count - 1)))"
echo "  resident once settled ${window_now} KiB: $(per "$window_now" "$bare_now" "$window_count")," \
    "$(per "$window_now" "$text_now" "$window_count")," \
    "$(per "$window_now" "$one_now" $((window_count - 1)))"
echo "  anonymous resident once settled ${window_anon} KiB:" \
    "$(per "$window_anon" "$bare_anon" "$window_count")," \
    "$(per "$window_anon" "$text_anon" "$window_count")," \
    "$(per "$window_anon" "$one_anon" $((window_count - 1)))"
echo "  (empty dialog ${bare}/${bare_now}/${bare_anon} KiB, with a line of text" \
    "${text}/${text_now}/${text_anon} KiB, window on one event ${one}/${one_now}/${one_anon} KiB)"
