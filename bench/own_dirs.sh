# shellcheck shell=bash
# Sourced by the benchmark scripts: bench_own_dirs DIR makes in DIR (which the caller removes)
# fresh configuration, state, data and cache directories and a home, and points
# XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and HOME at them, so that
# nothing a benchmark runs reads or changes the user's: a start of the program completes the
# journal of any dead save it finds in the state directory, and Notify When Due is read from
# the configuration one.
bench_own_dirs() {
    mkdir -p "$1"
    chmod 700 "$1"
    mkdir -m 700 "$1/config" "$1/state" "$1/data" "$1/cache" "$1/home"
    export XDG_CONFIG_HOME=$1/config XDG_STATE_HOME=$1/state XDG_DATA_HOME=$1/data \
        XDG_CACHE_HOME=$1/cache HOME=$1/home
}
