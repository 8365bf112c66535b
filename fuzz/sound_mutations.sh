#!/usr/bin/env bash
# Usage: fuzz/sound_mutations.sh BUILD_DIR [SECONDS]
#
# The sound call's mutation run for longer than the test command gives it (3 s): valid WAV,
# FLAC, Ogg Vorbis and MP3 files, mutated, handed to the sound call one after another for
# SECONDS (default 600). Prints how many were tried and played, how many player processes
# were lost to the decoders, and the longest call; fails if the caller died or a call held it
# past its limit.
set -u

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
seconds=${2:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "$0: SECONDS must be a whole number" >&2
    exit 2
fi
QUILLANE_SOUND_MUTATION_SECONDS=$seconds exec "$1/tests/services_tests" \
    --gtest_filter=SoundTest.MutatedFilesNeverHarmTheCallerNorHoldItLong
