#!/usr/bin/env bash
# The short fuzz run of scripts/test: every fuzz target for ZELVAR_FUZZ_SECONDS (default 20)
# seconds, where clang is at hand; without clang it says so and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++-14 >/dev/null 2>&1 && ! command -v clang++ >/dev/null 2>&1; then
    echo "No clang++: the short fuzz run is skipped (scripts/fuzz installs clang and runs it)." >&2
    exit 0
fi
exec scripts/fuzz "${ZELVAR_FUZZ_SECONDS:-20}"
