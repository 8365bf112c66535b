#!/usr/bin/env bash
# Usage: bench/second_start.sh
#
# A second start in the directory of a running copy (1,000 events and the installed holiday
# table): from its exec to its exit, having asked the running copy to come to the front and
# heard that it did. Headless (offscreen). The goal is under 100 ms.
set -euo pipefail

# shellcheck source=bench/bench_build.sh
source "$(dirname "$0")/bench_build.sh"
# shellcheck source=bench/own_dirs.sh
source "$root/bench/own_dirs.sh"
bench_build quillane make_birthdays holiday_table

work=$(mktemp -d)
first=
# The first copy, killed, ends with its signal's status: that is no failure of the script's
# (under set -e it ended the cleanup before the removal, and the script with it).
cleanup() {
    if [ -n "$first" ] && kill "$first" 2>/dev/null; then
        wait "$first" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
bench_own_dirs "$work/home"
mkdir -m 700 "$work/run"
mkdir "$work/data"
"$build/bench/make_birthdays" 1000 "$work/data"
cp "$build/holidays.dat" "$work/data/"

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run
cd "$work/data"
# The offscreen platform says at every raise that it cannot stack windows; that is all.
"$build/quillane" 2>/dev/null &
first=$!
for _ in $(seq 1 200); do
    compgen -G "$work/run/quillane-*.sock" >/dev/null && break
    sleep 0.05
done
compgen -G "$work/run/quillane-*.sock" >/dev/null || {
    echo "the first copy did not start" >&2
    exit 1
}

pin=()
command -v taskset >/dev/null 2>&1 && pin=(taskset -c "${QUILLANE_CPU:-0}")
hyperfine -N --warmup 5 --runs 100 --export-json "$work/second.json" --style none \
    -n "second start" "${pin[*]} $build/quillane"
python3 - "$work/second.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print(f"second start, hand-over and exit: median {r['median']*1000:.1f} ms, "
      f"mean {r['mean']*1000:.1f} ms, max {r['max']*1000:.1f} ms (goal: under 100 ms)")
PY
# The first copy must still be up: the second starts handed over, none ran beside it.
kill -0 "$first"
