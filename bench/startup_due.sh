#!/usr/bin/env bash
# Usage: bench/startup_due.sh [COUNT...]
#
# Start-up to the main window shown when every one of COUNT events is due (yearly birthdays with
# 366 days' notice, so the first fill holds them all; default 100,000 and 1,000,000), side by
# side with the bare Qt program. Headless (offscreen); both end once their window is up.
# Expects the benchmarks built in build-bench (bench/run_benchmarks.sh builds them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100000 1000000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen QUILLANE_QUIT_WHEN_SHOWN=1
for n in "${counts[@]}"; do
    mkdir "$work/$n"
    "$build/bench/make_birthdays" "$n" "$work/$n" 366
    cp "$build/holidays.dat" "$work/$n/"
    (cd "$work/$n" && hyperfine -N --warmup 1 --runs 10 --style basic \
        --export-json "$work/$n.json" -n "quillane, $n due" "$build/quillane" \
        -n bare-qt "$build/bench/bare_qt" >/dev/null 2>&1)
    python3 - "$work/$n.json" "$n" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
q, b = r[0]["median"], r[1]["median"]
print(f"start-up with {int(sys.argv[2]):,} due events: median {q*1000:.0f} ms "
      f"(min {r[0]['min']*1000:.0f}), bare Qt {b*1000:.0f} ms")
PY
done
