#!/usr/bin/env bash
# Builds the program and runs it on the user's data directory,
# $XDG_DATA_HOME/quillane (~/.local/share/quillane), through the build's launcher, which
# creates the directory when missing (with an empty events.dat) and copies the built holiday
# table there when the directory has none. The program reads and writes its files in its
# working directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh" build
# A first configure leaves the tests out: GoogleTest and the tests' other libraries are the test
# command's to install (scripts/test.sh). A build folder already set up keeps its own choice.
tests=()
[ -f "$root/build/CMakeCache.txt" ] || tests=(-DQUILLANE_TESTS=OFF)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
# Everything the program uses: the help file and the sound player too.
cmake --build "$root/build" -j "$(nproc)" --target program

exec "$root/build/quillane-launcher" "$@"
