#!/usr/bin/env bash
# Builds the two-sessions test with ThreadSanitizer in its own build folder
# (build-tsan/, or $QWJ_TSAN_BUILD_DIR) and runs it. Too slow for CI: run it
# by hand after changing anything that two units' runs might share.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QWJ_TSAN_BUILD_DIR:-$top/build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
# Debian's hardening flags (fortify) do not mix with the sanitizer.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQWJ_HARDENING=OFF -DQWJ_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_sessions
# halt_on_error: one race is a failure; the exit status says so.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp ${TSAN_OPTIONS:-}" \
    "$build/tests/core/test_sessions" "$@"
