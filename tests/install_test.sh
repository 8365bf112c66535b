#!/usr/bin/env bash
# Usage: tests/install_test.sh BUILD_DIR
#
# Installs the build into a fresh prefix given only now, at install time, and starts the
# installed launcher (directly and through a link from elsewhere) for a user with a fresh
# home and nothing else in the environment; headless, ending once the window is up.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix="$work/some where/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The desktop entry starts the launcher of this prefix, and the icon it names is there.
entry="$prefix/share/applications/quillane.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=$prefix/bin/quillane-launcher" "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
grep -qx "Icon=quillane" "$entry" || fail "Icon: $(grep ^Icon= "$entry")"
[ -f "$prefix/share/icons/hicolor/scalable/apps/quillane.svg" ] || fail "no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop entry not valid"
fi

start() { # HOME, then the launcher's path
    mkdir -p "$1" "$work/run"
    chmod 700 "$work/run"
    env -i HOME="$1" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
        QUILLANE_QUIT_WHEN_SHOWN=1 "$2"
}

# A fresh home: the launcher makes the data directory with the installed table and starts.
home="$work/home"
start "$home" "$prefix/bin/quillane-launcher" || fail "the launcher ended with $?"
data="$home/.local/share/quillane"
cmp -s "$data/holidays.dat" "$build/holidays.dat" || fail "holidays.dat not copied"
[ -f "$data/events.dat" ] && [ ! -s "$data/events.dat" ] || fail "no empty events.dat made"
# The user's own table and events are kept at the next start.
printf 'mine' >"$data/holidays.dat"
printf 'events' >"$data/events.dat"
start "$home" "$prefix/bin/quillane-launcher" || fail "the second launch ended with $?"
[ "$(cat "$data/holidays.dat")" = mine ] || fail "the user's holidays.dat was replaced"
[ "$(cat "$data/events.dat")" = events ] || fail "the user's events.dat was replaced"

# The sound player is found where it was installed: with a sound that can play named in the
# settings, the program starts it at start-up, and says nothing of it.
data="$work/home3/.local/share/quillane"
mkdir -p "$data"
printf 'RIFF\000\000\000\000WAVEfmt ' >"$data/chime.wav"
printf 'sortby=1\r\nsoundfile=chime.wav\r\nsoundenabled=1\r\n' >"$data/quillane.ini"
said=$(start "$work/home3" "$prefix/bin/quillane-launcher" 2>&1 >/dev/null) ||
    fail "the launcher with a sound ended with $?"
if grep -q "no sound" <<<"$said"; then fail "$said"; fi

# Started through a link in another folder, it still finds what lies beside it.
mkdir "$work/links"
ln -s "$prefix/bin/quillane-launcher" "$work/links/quillane"
start "$work/home2" "$work/links/quillane" || fail "the launcher through a link ended with $?"
cmp -s "$work/home2/.local/share/quillane/holidays.dat" "$build/holidays.dat" ||
    fail "holidays.dat not copied through the link"
echo "installed into a prefix given at install time, and started"
