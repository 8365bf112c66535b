#!/usr/bin/env bash
# Usage: fuzz/run_fuzzers.sh BUILD_DIR [SECONDS]
#
# For every libFuzzer binary BUILD_DIR/fuzz/<name>_fuzzer: replays the kept crash inputs in
# fuzz/regressions/<name>/ and the seeds in fuzz/corpus/<name>/, then fuzzes for SECONDS
# (default 30) starting from a scratch copy of the seeds, so the kept corpus only changes
# by hand. A crash found while fuzzing is copied into fuzz/regressions/<name>/. Exits
# non-zero if any fuzzer fails or none is found.
set -u

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build_dir=$1
seconds=${2:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "$0: SECONDS must be a whole number" >&2
    exit 2
fi

fuzz_src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillane-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The longest input each fuzzer tries. libFuzzer would stay at 4,096 bytes (36 events);
# the binary files get room for several hundred records: 600 events, 300 holidays (of which
# the table keeps 100); calendars get room for a few hundred items.
max_len_of() {
    case $1 in
    events_file) echo $((600 * 112)) ;;
    holidays_file) echo $((300 * 133)) ;;
    calendar_import) echo 65536 ;;
    *) echo 4096 ;;
    esac
}

# Regular files of a directory, dot files (.gitkeep) left out.
inputs_of() {
    [[ -d $1 ]] && find "$1" -maxdepth 1 -type f ! -name '.*' | sort
}

failed=()
found=0
for fuzzer in "$build_dir"/fuzz/*_fuzzer; do
    [[ -f $fuzzer && -x $fuzzer ]] || continue
    found=$((found + 1))
    binary=$(basename "$fuzzer")
    name=${binary%_fuzzer}
    corpus=$fuzz_src/corpus/$name
    regressions=$fuzz_src/regressions/$name
    artifacts=$work/$name/artifacts
    scratch=$work/$name/corpus
    mkdir -p "$artifacts" "$scratch"
    ok=1
    fuzz_failed=0

    mapfile -t kept < <(inputs_of "$regressions"; inputs_of "$corpus")
    echo "== $binary: replaying ${#kept[@]} kept inputs"
    if ((${#kept[@]} > 0)); then
        # Given files rather than directories, libFuzzer runs each one once and stops.
        if ! "$fuzzer" -timeout=10 -artifact_prefix="$artifacts/" "${kept[@]}" >"$work/$name/replay.log" 2>&1; then
            cat "$work/$name/replay.log"
            echo "== $binary: FAILED on a kept input" >&2
            ok=0
        fi
    fi

    if ((ok)) && ((seconds > 0)); then
        [[ -d $corpus ]] && cp -R "$corpus/." "$scratch/"
        rm -f "$scratch"/.gitkeep
        max_len=$(max_len_of "$name")
        echo "== $binary: fuzzing for ${seconds}s, inputs up to $max_len bytes"
        if ! "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" \
            >"$work/$name/fuzz.log" 2>&1; then
            tail -n 80 "$work/$name/fuzz.log"
            echo "== $binary: FAILED while fuzzing" >&2
            ok=0
            fuzz_failed=1
        else
            grep -E '^(#[0-9]+.*DONE|Done [0-9]+ runs|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' \
                "$work/$name/fuzz.log" || true
        fi
    fi

    if ((!ok)); then
        failed+=("$binary")
    fi
    if ((fuzz_failed)); then
        # A failing kept input is already kept; only what fuzzing found is new.
        mapfile -t crashes < <(inputs_of "$artifacts")
        if ((${#crashes[@]} > 0)); then
            mkdir -p "$regressions"
            for crash in "${crashes[@]}"; do
                cp "$crash" "$regressions/"
                echo "== $binary: kept $(basename "$crash") in fuzz/regressions/$name/" >&2
            done
        fi
    fi
done

if ((found == 0)); then
    echo "$0: no fuzzers in $build_dir/fuzz (configure with -DQUILLANE_FUZZ=ON)" >&2
    exit 1
fi
if ((${#failed[@]} > 0)); then
    echo "failed: ${failed[*]}" >&2
    exit 1
fi
echo "all $found fuzzer(s) passed"
