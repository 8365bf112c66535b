#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages a task needs: "build" (the program), "test"
# (the program and every test), "bench" (the benchmarks) or "package" (the Debian package).
# Installs nothing already there.
set -euo pipefail

# libical (found with pkg-config) reads and writes the iCalendar and vCard files.
build=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev libsdl2-dev libsdl2-mixer-dev libical-dev pkg-config)
# The encoders make the sound tests' compressed files from the WAV files the tests write;
# desktop-file-validate checks the desktop entries the program writes and installs, and GLib
# (libglib2.0-dev, found with pkg-config) reads the autostart entry back as desktops do. The
# notification tests run on a private session bus (dbus), once beside a real notification
# server (dunst) on a virtual X display (xvfb, whose xvfb-run needs xauth); the
# accessibility tests drive the program on an X server of their own through the
# accessibility bus (at-spi2-core) with Debian's AT-SPI client for Python (python3-pyatspi);
# the GUI tests lay the windows out in DejaVu Sans, a fresh Debian desktop's font;
# python3-icalendar reads the exported calendar back as another program would; the calendar
# folder is synced with a CalDAV server (radicale) by vdirsyncer, and python3-caldav is the
# phone on that server.
test=("${build[@]}" libgtest-dev clang libclang-rt-14-dev clang-format flac vorbis-tools lame
    desktop-file-utils libglib2.0-dev pkg-config dbus dunst xvfb xauth at-spi2-core
    python3-pyatspi fonts-dejavu-core python3-icalendar radicale vdirsyncer python3-caldav)
bench=("${build[@]}" libbenchmark-dev remind gcal hyperfine)
# dpkg-shlibdeps (dpkg-dev, with file) finds the package's Depends; the check of the package
# validates its desktop entry.
package=("${build[@]}" dpkg-dev file desktop-file-utils)

case "${1:-build}" in
build) wanted=("${build[@]}") ;;
test) wanted=("${test[@]}") ;;
bench) wanted=("${bench[@]}") ;;
package) wanted=("${package[@]}") ;;
*)
    echo "usage: $0 [build|test|bench|package]" >&2
    exit 2
    ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
