#!/usr/bin/env bash
# Builds and runs every test: the unit tests, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of every fuzz target, and the Debian package, made
# and checked.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
jobs=$(nproc)

echo "== source format"
scripts/check-format.sh

echo "== unit tests"
# Installed under /usr, so that the same build is the package's (made last).
# Line tables only (-g1): a failure's stack still names file and line, and a 2-core machine
# builds in less time.
# With the tests, also where scripts/run.sh set the build up first (without them).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLANE_STRICT=ON \
    -DQUILLANE_TESTS=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== the README's run command in a clean clone"
# A clone of the committed HEAD, built by scripts/run.sh in a folder of its own, for a user
# with an empty home; Help pressed through the accessibility bus shows its topic.
/usr/bin/python3 tests/a11y/run_command_test.py .

echo "== unit tests under ASan and UBSan"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLANE_SANITIZE=ON \
    -DQUILLANE_STRICT=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUILLANE_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target fuzzers
fuzz/run_fuzzers.sh build-fuzz "${QUILLANE_FUZZ_SECONDS:-30}"

echo "== package"
scripts/package.sh build

echo "== all tests passed"
