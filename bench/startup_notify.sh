#!/usr/bin/env bash
# Usage: bench/startup_notify.sh [COUNT] [ROUNDS]
#
# Start-up to the main window shown (and to exit) with COUNT events all due (default 1,000),
# so that the start sends its desktop notification, beside bare Qt showing a line of text,
# three ways: without a session bus; on a private bus without a notification service; and
# beside a real one, dunst, on a virtual X display (tests/notify/with_dunst.sh). Headless
# (offscreen). Expects the benchmarks built in build-bench (bench/run_benchmarks.sh builds
# them); needs dbus-run-session, xvfb-run and dunst (scripts/install-deps.sh test).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
count=${1:-1000}
rounds=${2:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/own_dirs.sh
source "$root/bench/own_dirs.sh"
bench_own_dirs "$work/home"
mkdir -m 700 "$work/run" "$work/data"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run
"$build/bench/make_birthdays" "$count" "$work/data" 366
cp "$build/holidays.dat" "$work/data/"
cd "$work/data"
time_both=("$build/bench/time_to_shown" "$rounds" -- "$build/quillane" -- "$build/bench/bare_qt" --text)

echo "start-up with $count due events, no session bus:"
env -u DBUS_SESSION_BUS_ADDRESS "${time_both[@]}"
echo "on a session bus without a notification service:"
dbus-run-session --config-file="$root/tests/notify/session.conf" -- "${time_both[@]}"
echo "beside dunst:"
"$root/tests/notify/with_dunst.sh" "${time_both[@]}"
