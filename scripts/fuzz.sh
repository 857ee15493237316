#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ and runs
# each for a while.
#   scripts/fuzz.sh [seconds] [target ...]     (default: 30 seconds, every target)
# New inputs go to build-fuzz/fuzz/work/<target>/, crashes to
# build-fuzz/fuzz/crashes/; the seed folders in fuzz/corpus/ are only read.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QWJ_FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${QWJ_JOBS:-$(nproc)}
seconds=${1:-30}
shift || true
case $seconds in
    ''|*[!0-9]*) echo "fuzz: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DQWJ_FUZZ=ON \
    -DQWJ_BUILD_TESTS=OFF -DQWJ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# name, seed folder and dictionary of every target, as fuzz/CMakeLists.txt wrote them
declare -A corpus dict
all=()
while IFS=$'\t' read -r name seeds dictionary; do
    [ -n "$name" ] || continue
    all+=("$name")
    corpus[$name]=$seeds
    dict[$name]=$dictionary
done < "$build/fuzz/targets.txt"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
    [ -n "${corpus[$t]:-}" ] || { echo "fuzz: no target '$t' (have: ${all[*]})" >&2; exit 2; }
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

failed=()
for t in "${targets[@]}"; do
    work=$build/fuzz/work/$t
    mkdir -p "$work" "$build/fuzz/crashes"
    args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/fuzz/crashes/$t-")
    [ -z "${dict[$t]}" ] || args+=(-dict="${dict[$t]}")
    echo "== $t: $seconds s"
    if ! "$build/fuzz/$t" "${args[@]}" "$work" "${corpus[$t]}"; then
        failed+=("$t")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failures in ${failed[*]}; inputs in $build/fuzz/crashes/" >&2
    exit 1
fi
echo "fuzz: ${#targets[@]} target(s) ran $seconds s each without a failure"
