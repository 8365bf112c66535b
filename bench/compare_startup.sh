#!/usr/bin/env bash
# Usage: bench/compare_startup.sh
#
# Start-up of the program to its main window shown (1,000 events and the installed holiday
# table), side by side with a bare Qt program that shows one empty dialog; and the resident
# memory of both at 10,000 events. Headless (offscreen); both end once their window is up.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLANE_BENCH=ON -DQUILLANE_TESTS=OFF -DQUILLANE_FUZZ=OFF -DQUILLANE_SANITIZE=OFF >/dev/null
cmake --build "$build" --target quillane bare_qt make_birthdays holiday_table >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/1k" "$work/10k"
"$build/bench/make_birthdays" 1000 "$work/1k"
"$build/bench/make_birthdays" 10000 "$work/10k"
cp "$build/holidays.dat" "$work/1k/"
cp "$build/holidays.dat" "$work/10k/"

export QT_QPA_PLATFORM=offscreen QUILLANE_QUIT_WHEN_SHOWN=1
pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c 0)
cd "$work/1k"
hyperfine --warmup 3 --runs 30 --export-json "$work/start.json" --style basic \
    -n quillane "${pin[*]} $build/quillane" -n bare-qt "${pin[*]} $build/bench/bare_qt"
python3 - "$work/start.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
q, b = r["quillane"]["median"], r["bare-qt"]["median"]
print(f"start-up median: quillane {q*1000:.1f} ms, bare Qt {b*1000:.1f} ms, ratio {q/b:.2f}")
PY

cd "$work/10k"
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
q=$(rss "$build/quillane")
b=$(rss "$build/bench/bare_qt")
echo "max resident at 10,000 events: quillane ${q} KiB, bare Qt ${b} KiB, difference $((q - b)) KiB"
