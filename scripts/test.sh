#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test. GUI tests
# run on a private Xvfb display; core tests need none.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${QWJ_BUILD_DIR:-$top/build}
export NO_AT_BRIDGE=1
# -noreset: by default Xvfb resets when its last client leaves, and a test
# process connecting during the reset fails to initialise GTK.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
