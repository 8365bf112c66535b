#!/usr/bin/env bash
# Usage: bench/compare_remind.sh [COUNT] [DATE]
#
# Times quillane-list as a whole process on COUNT yearly birthdays (default 100,000) with the
# installed holiday table, side by side with the terminal reminder program remind on the same
# birthdays, for the same date (default 2025-04-13). Both print what falls due within 14 days.
# Reports the medians and their ratio.
set -euo pipefail

# shellcheck source=bench/bench_build.sh
source "$(dirname "$0")/bench_build.sh"
# shellcheck source=bench/own_dirs.sh
source "$root/bench/own_dirs.sh"
count=${1:-100000}
date=${2:-2025-04-13}

bench_build quillane-list make_birthdays holiday_table

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_own_dirs "$work/home"
"$build/bench/make_birthdays" "$count" "$work"
cp "$build/holidays.dat" "$work/"

pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c 0)
cd "$work"
# The outputs are looked at once, so that a failing command is not timed.
"${pin[@]}" "$build/quillane-list" --date "$date" | wc -l | sed 's/^/quillane-list lines: /'
"${pin[@]}" remind -q birthdays.rem "$date" | grep -c birthday | sed 's/^/remind reminders:    /'

hyperfine --warmup 3 --runs 30 --export-json times.json --style basic \
    -n quillane-list "${pin[*]} $build/quillane-list --date $date" \
    -n remind "${pin[*]} remind -q birthdays.rem $date"

python3 - <<'PY'
import json
r = {x["command"]: x for x in json.load(open("times.json"))["results"]}
q, m = r["quillane-list"]["median"], r["remind"]["median"]
print(f"median quillane-list {q*1000:.1f} ms, remind {m*1000:.1f} ms, ratio {q/m:.3f}")
PY
