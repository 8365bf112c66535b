#!/usr/bin/env bash
# Usage: tests/launcher_test.sh SOURCE_DIR BUILD_DIR
#
# The build tree's launcher, and scripts/run.sh, which starts the program through it: each is
# executable, and on a first start makes the data directory with the built holiday table and
# an empty events.dat; a directory the user already has keeps what it holds, a missing
# events.dat included. Headless, each start ending once the window is up.
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

launcher="$build/quillane-launcher"
[ -f "$launcher" ] && [ -x "$launcher" ] || fail "the build's launcher is not executable"
[ -x "$source/scripts/run.sh" ] || fail "scripts/run.sh is not executable"

mkdir -m 700 "$work/run"
start() { # HOME, XDG_DATA_HOME (empty for none), then the program to start
    mkdir -p "$1"
    local xdg=()
    [ -z "$2" ] || xdg=("XDG_DATA_HOME=$2")
    env -i HOME="$1" "${xdg[@]}" PATH="$work/bin:/usr/bin:/bin" \
        XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
        QUILLANE_QUIT_WHEN_SHOWN=1 "$3"
}
# A first start made the data directory with the table and an empty events.dat, nothing more.
made_fresh() { # the data directory
    cmp -s "$1/holidays.dat" "$build/holidays.dat" || fail "holidays.dat not copied into $1"
    [ -f "$1/events.dat" ] && [ ! -s "$1/events.dat" ] || fail "no empty events.dat in $1"
    [ "$(ls -A "$1" | sort | tr '\n' ' ')" = "events.dat holidays.dat " ] ||
        fail "$1 holds: $(ls -A "$1")"
}

# A fresh home.
start "$work/home" "" "$launcher" || fail "the launcher ended with $?"
data="$work/home/.local/share/quillane"
made_fresh "$data"
# What the user has is kept at the next start: the events, and the table.
printf 'mine' >"$data/holidays.dat"
printf 'events' >"$data/events.dat"
start "$work/home" "" "$launcher" || fail "the second start ended with $?"
[ "$(cat "$data/holidays.dat")" = mine ] || fail "the user's holidays.dat was replaced"
[ "$(cat "$data/events.dat")" = events ] || fail "the user's events.dat was replaced"

# A data directory of the user's own without events.dat is left so: the program tells of the
# missing file when the user opens the events.
rm "$data/events.dat"
start "$work/home" "" "$launcher" || fail "the third start ended with $?"
[ ! -e "$data/events.dat" ] || fail "events.dat made in a directory the user had"

# XDG_DATA_HOME names where the data directory goes, its parents made as needed.
start "$work/home2" "$work/xdg data/deeper" "$launcher" || fail "the start in XDG_DATA_HOME ended with $?"
made_fresh "$work/xdg data/deeper/quillane"
[ ! -e "$work/home2/.local" ] || fail "the data directory went under HOME despite XDG_DATA_HOME"

# scripts/run.sh, with its installing and building left out (a copy beside stubs that do
# nothing, and this build as its build), starts the program through the build's launcher.
mkdir -p "$work/root/scripts" "$work/bin"
cp "$source/scripts/run.sh" "$work/root/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/root/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/root/scripts/install-deps.sh" "$work/bin/cmake"
ln -s "$(cd "$build" && pwd)" "$work/root/build"
start "$work/home3" "" "$work/root/scripts/run.sh" || fail "scripts/run.sh ended with $?"
made_fresh "$work/home3/.local/share/quillane"
echo "the build's launcher and scripts/run.sh set up a first start and keep what is there"
