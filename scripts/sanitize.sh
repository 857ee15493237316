#!/usr/bin/env bash
# Builds the display-free tests with AddressSanitizer and UBSan in
# build-asan/ (or $QWJ_SANITIZE_BUILD_DIR) and runs them. Any finding stops
# the test that made it, and the test fails.
#   scripts/sanitize.sh [ctest options...]    e.g. -R Catalogue
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QWJ_SANITIZE_BUILD_DIR:-$top/build-asan}

# The core tiers: link, images, settings, the engines, the core (command
# line, setup record, step base), detection and the step table, two sessions
# in one process and the fuzz targets' seeds; and where the threads are: the
# virtual unit's own tests (the unit answers on a thread of its own) and
# qwj2-flash's several-unit tests (a worker thread per unit; only those
# tests are built into test_flash here, tests/cli/CMakeLists.txt). The
# windows' tests (and the process test, which starts the wizard) run in the
# ordinary build only: the toolkit's own leaks and X traffic are not ours to
# chase.
targets=(test_link test_images test_settings test_engines test_wizard test_detection test_sessions test_unit
    test_flash)

cmake -S "$top" -B "$build" -DQWJ_SANITIZE=ON -DQWJ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# every fuzz target's replay of its seeds, as fuzz/CMakeLists.txt listed them
mapfile -t replays < <(cut -f1 "$build/fuzz/targets.txt" | sed 's/$/_replay/')
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" "${replays[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Tests of programs not built here (the windows' tests, the package checks)
# are left out by name.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -E '_NOT_BUILT$|^package_' "$@"
