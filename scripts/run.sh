#!/usr/bin/env bash
# Builds the program and runs it on the user's data directory,
# $XDG_DATA_HOME/quillane (~/.local/share/quillane), through the build's launcher, which
# creates the directory when missing (with an empty events.dat) and copies the built holiday
# table there when the directory has none. The program reads and writes its files in its
# working directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target quillane quillane-list holiday_table

exec "$root/build/quillane-launcher" "$@"
