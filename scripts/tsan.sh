#!/usr/bin/env bash
# Builds with ThreadSanitizer in its own build folder (build-tsan/, or
# $QWJ_TSAN_BUILD_DIR) and runs the tests where threads meet: two sessions
# in one process, and qwj2-flash serving several units at once (Ctrl+C
# across them included; the program and the virtual units both built with
# the sanitizer). Too slow for the test command on two cores: run it after
# changing anything that two units' runs might share.
#   scripts/tsan.sh [gtest options...]    e.g. --gtest_filter='*CtrlC*'
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QWJ_TSAN_BUILD_DIR:-$top/build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
# Debian's hardening flags (fortify) do not mix with the sanitizer.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQWJ_HARDENING=OFF -DQWJ_BUILD_BENCH=OFF \
    -DQWJ_FLASH_THREAD_TESTS_ONLY=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_sessions test_flash
# halt_on_error: one race is a failure; the exit status says so (qwj2-flash's
# own too, which its tests see).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp ${TSAN_OPTIONS:-}"
failed=()
for test in core/test_sessions cli/test_flash; do
    "$build/tests/$test" "$@" || failed+=("$test")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "tsan: failed: ${failed[*]}" >&2
    exit 1
fi
echo "tsan: the two-sessions and several-unit tests passed"
