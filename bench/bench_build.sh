# Sourced by the benchmark scripts: sets root (the repository) and build (build-bench), and
# bench_build TARGET... installs what the benchmarks need, configures the Release benchmark
# build once and builds the targets, quietly.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench

bench_build() {
    "$root/scripts/install-deps.sh" bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUILLANE_BENCH=ON -DQUILLANE_TESTS=OFF -DQUILLANE_FUZZ=OFF -DQUILLANE_SANITIZE=OFF \
        >/dev/null
    cmake --build "$build" --target "$@" >/dev/null
}
