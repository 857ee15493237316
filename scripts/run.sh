#!/usr/bin/env bash
# Installs what is needed, builds, and starts the firmware loader.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${QWJ_BUILD_DIR:-$top/build}
cd "$top"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$build/app/qwj2-loader" "$@"
fi
exec "$build/app/qwj2-loader" "$@"
