#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the format
# check, the core and GUI tests (GUI tests on a private Xvfb display; core
# tests need none), then the core tests again under AddressSanitizer and
# UBSan (scripts/sanitize.sh). Each part runs even when one before it failed;
# the exit status is 1 if any did.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

failed=()
"$top/scripts/format.sh" --check || failed+=(format)

"$top/scripts/build.sh"
build=${QWJ_BUILD_DIR:-$top/build}
export NO_AT_BRIDGE=1
# -noreset: by default Xvfb resets when its last client leaves, and a test
# process connecting during the reset fails to initialise GTK.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || failed+=(tests)

"$top/scripts/sanitize.sh" || failed+=(sanitizers)

if [ ${#failed[@]} -gt 0 ]; then
    echo "test: failed: ${failed[*]}" >&2
    exit 1
fi
echo "test: format, tests and sanitizer tests passed"
