#!/usr/bin/env bash
# Usage: tests/package_test.sh DEB
#
# Checks the Debian package without installing it: its control fields and the libraries it
# depends on, that it holds exactly the program's files, owned by root, and a desktop entry
# that starts the launcher in /usr/bin. Then unpacks it and starts the unpacked launcher for a
# user with a fresh home, headless: once ending as soon as the window is up, and once left
# running for a few seconds.
set -euo pipefail
deb=$(readlink -f "$1")
work=$(mktemp -d)
program=
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillane ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# The names in Depends, without versions; alternatives each count.
mapfile -t depends < <(field Depends | tr ',|' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep .)
has() {
    local d
    for d in "${depends[@]}"; do [ "$d" = "$1" ] && return 0; done
    return 1
}
# libqt6gui6 carries the X11 and offscreen platform plugins.
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libical3; do
    has "$lib" || fail "Depends lacks $lib: $(field Depends)"
done
# The program draws its pictures with the SVG renderer.
has libqt6svg6 || fail "Depends lacks libqt6svg6: $(field Depends)"

# Exactly these files, and nothing else: no tests, benchmarks or build tools.
libdir="./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quillane"
player="$libdir/quillane-player"
expected="./usr/bin/quillane
./usr/bin/quillane-launcher
./usr/bin/quillane-list
$player
./usr/share/applications/quillane.desktop
./usr/share/icons/hicolor/scalable/apps/quillane.svg
./usr/share/quillane/holidays.dat
./usr/share/quillane/quillane.hlp"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
[ "$files" = "$expected" ] || fail "the package holds:"$'\n'"$files"
awk '$2 != "root/root" { bad = 1; print } END { exit bad }' <<<"$listing" >&2 ||
    fail "entries not owned by root"
for exe in quillane quillane-launcher quillane-list; do
    grep -qE "^-rwxr-xr-x .* \./usr/bin/$exe\$" <<<"$listing" || fail "usr/bin/$exe not 0755"
done
grep -qE "^-rwxr-xr-x .* ${player//./\\.}\$" <<<"$listing" || fail "$player not 0755"

tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
entry="$tree/usr/share/applications/quillane.desktop"
grep -qx "Exec=/usr/bin/quillane-launcher" "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
grep -qx "Icon=quillane" "$entry" || fail "Icon: $(grep ^Icon= "$entry")"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop entry not valid"
fi
version=$("$tree/usr/bin/quillane" --version) || fail "quillane --version ended with $?"
[ "$version" = "quillane $(field Version)" ] || fail "quillane --version: $version"

# HOME, then anything for the environment. Run it in a subshell, which becomes the program.
start() {
    local home=$1
    shift
    mkdir -p "$home" "$work/run"
    chmod 700 "$work/run"
    exec env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" \
        QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$@" "$tree/usr/bin/quillane-launcher"
}
table="$tree/usr/share/quillane/holidays.dat"

# A fresh home: the launcher makes the data directory with the packaged table and the
# window comes up.
(start "$work/home" QUILLANE_QUIT_WHEN_SHOWN=1) || fail "the launcher ended with $?"
cmp -s "$work/home/.local/share/quillane/holidays.dat" "$table" || fail "holidays.dat not copied"
events="$work/home/.local/share/quillane/events.dat"
[ -f "$events" ] && [ ! -s "$events" ] || fail "no empty events.dat made"

# The sound player is found where the package put it: with a sound that can play named in the
# settings, the program starts it at start-up, and says nothing of it.
data="$work/home3/.local/share/quillane"
mkdir -p "$data"
printf 'RIFF\000\000\000\000WAVEfmt ' >"$data/chime.wav"
printf 'sortby=1\r\nsoundfile=chime.wav\r\nsoundenabled=1\r\n' >"$data/quillane.ini"
said=$( (start "$work/home3" QUILLANE_QUIT_WHEN_SHOWN=1) 2>&1 >/dev/null) ||
    fail "the launcher with a sound ended with $?"
if grep -q "no sound" <<<"$said"; then fail "$said"; fi

# Left to run, it stays up until ended.
(start "$work/home2") &
program=$!
sleep 3
kill -0 "$program" 2>/dev/null || {
    wait "$program" && status=0 || status=$?
    program=
    fail "the program ended by itself, with $status"
}
cmp -s "$work/home2/.local/share/quillane/holidays.dat" "$table" ||
    fail "holidays.dat not copied for the running program"
kill "$program"
wait "$program" || true
program=
echo "$(basename "$deb"): its fields, files and desktop entry are right, and it starts unpacked"
