#!/bin/bash
# Measures a clean build and a test run without the compiler cache.
#   bash scripts/measure-build.sh [jobs] [build folder]
# jobs defaults to every core; the build folder (default build-measure) is
# removed first. Prints wall-clock and processor time (user + sys) of the
# build and of the tests; processor time is the figure to compare when other
# work shares the machine.
set -euo pipefail

jobs="${1:-$(nproc)}"
src="$(cd "$(dirname "$0")/.." && pwd)"
dir="$(realpath -m "${2:-build-measure}")"

rm -rf "$dir"
mkdir -p "$dir"
export CCACHE_DISABLE=1
export QT_QPA_PLATFORM=offscreen
TIMEFORMAT='%R %U %S'

# Runs a command with its output in $dir/measure-<label>.log and prints its times.
measure() {
    local label="$1"
    shift
    local times
    times=$( { time "$@" > "$dir/measure-$label.log" 2>&1; } 2>&1 )
    read -r wall user sys <<< "$times"
    awk -v l="$label" -v j="$jobs" -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
        printf "%s (-j%s): wall %.0f s, user %.0f s, sys %.0f s, user+sys %.0f s (%.1f min)\n",
               l, j, w, u, s, u + s, (u + s) / 60 }'
}

# The compiler `make` uses (see NV_CXX in the Makefile).
cxx="${NV_CXX:-$(command -v clang++-14 || command -v c++)}"
echo "compiler: $cxx"
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" > "$dir/measure-configure.log"
measure build cmake --build "$dir" -j "$jobs"
measure test ctest --test-dir "$dir" --output-on-failure -j "$jobs"
