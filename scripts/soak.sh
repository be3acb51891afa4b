#!/usr/bin/env bash
# Runs the whole test suite of a build N times on two processors (ctest -j2,
# pinned with taskset), as a small CI machine runs it, and prints each test
# that failed at least once with how often. Exits 1 when any test failed.
#
#   bash scripts/soak.sh [build folder] [N]      (make soak N=5)
#
# SOAK_CPUS chooses the processors (default "0,1"). Each run's output is kept
# in <build>/soak/run-<i>.log.
set -uo pipefail
build="${1:-build}"
runs="${2:-5}"
cpus="${SOAK_CPUS:-0,1}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "soak: N must be a whole number above 0, not \"$runs\"" >&2
  exit 2
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "soak: $build holds no built tests (make build first)" >&2
  exit 2
fi
build="$(cd "$build" && pwd)"
mkdir -p "$build/soak"
failed_list="$build/Testing/Temporary/LastTestsFailed.log"
declare -A failures=()
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  rm -f "$failed_list"
  (cd "$build" && QT_QPA_PLATFORM=offscreen taskset -c "$cpus" ctest -j2 --output-on-failure) \
    > "$build/soak/run-$i.log" 2>&1
  status=$?
  count=0
  if [ -f "$failed_list" ]; then
    # Lines "<number>:<test name>".
    while IFS= read -r line; do
      name="${line#*:}"
      [ -n "$name" ] || continue
      failures["$name"]=$((${failures["$name"]:-0} + 1))
      count=$((count + 1))
    done < "$failed_list"
  elif [ "$status" -ne 0 ]; then
    failures["(ctest itself, exit $status)"]=$((${failures["(ctest itself, exit $status)"]:-0} + 1))
    count=1
  fi
  echo "soak: run $i of $runs: $count failed, $(( $(date +%s) - start )) s (log: $build/soak/run-$i.log)"
done
if [ "${#failures[@]}" -eq 0 ]; then
  echo "soak: every test passed in all $runs runs"
  exit 0
fi
echo "soak: tests that failed at least once:"
for name in "${!failures[@]}"; do
  echo "  $name: ${failures[$name]} of $runs runs"
done | sort
exit 1
