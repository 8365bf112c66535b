#!/usr/bin/env bash
# Usage: scripts/package.sh [BUILD_DIR]
#
# Makes the Debian package: a Release build of the programs alone (no tests) in
# build-package/, then `cpack -G DEB` there. Given BUILD_DIR, a build already made (the test
# command's own, optimised and stripped by cpack as Debian's packages are), it packs that one
# instead of building the programs again. Checks the package (tests/package_test.sh: its
# fields, files and desktop entry, and a headless start of the program unpacked from it) and
# prints its path last. Install it with: sudo apt-get install ./build-package/quillane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
jobs=$(nproc)

build=${1:-build-package}
if [ $# -eq 0 ]; then
    echo "== package build"
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DQUILLANE_TESTS=OFF -DQUILLANE_STRICT=ON
fi
cmake --build "$build" -j "$jobs"

echo "== cpack"
rm -f "$build"/quillane_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/quillane_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "cpack made no single package: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}

echo "== package check"
dpkg-deb -I "$deb"
tests/package_test.sh "$deb"
echo "$(pwd)/$deb"
