#!/usr/bin/env bash
# Builds the program and runs it on the user's data directory,
# $XDG_DATA_HOME/quillane (~/.local/share/quillane), which it creates when missing, with the
# installed holiday table copied there when the directory has none. The program reads and
# writes its files in its working directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target quillane quillane-list holiday_table

data="${XDG_DATA_HOME:-$HOME/.local/share}/quillane"
mkdir -p "$data"
[ -e "$data/holidays.dat" ] || cp "$root/build/holidays.dat" "$data/holidays.dat"
cd "$data"
exec "$root/build/quillane" "$@"
