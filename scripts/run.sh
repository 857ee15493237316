#!/usr/bin/env bash
# The main job: installs what is needed, builds the loader and the virtual
# unit, starts a virtual unit on a pseudo-terminal and runs the loader
# against it ("-com" with the unit's device). The first time, the unit runs
# older firmware than the loader carries, so the component page offers its
# modules and the wizard programs them, saving the unit's user settings
# before the main controller and writing them back after. The unit keeps
# what it was given in <build>/demo-unit, so a second run finds nothing out
# of date; remove that folder to start again.
#
# With no display (DISPLAY unset) the demo build of the wizard runs under
# Xvfb with its autopilot: it moves through the pages by itself, answers
# what a person would, saves a picture of each page in $QWJ2_AUTOPILOT
# (default: <build>/screenshots) and closes on the summary. With a display
# the wizard itself runs and you click through it. Arguments are passed on
# to the loader.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" --target qwj2-loader qwj2-loader-demo qwj2-virtual-unit
build=${QWJ_BUILD_DIR:-$top/build}

work=$(mktemp -d "${TMPDIR:-/tmp}/qwj2-run.XXXXXX")
unit_pid=
stop_unit() {
    if [ -n "$unit_pid" ]; then
        kill "$unit_pid" 2>/dev/null || true
        wait "$unit_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_unit EXIT
trap 'exit 130' INT TERM

# An R440 with a KD570 video module (video board code 2 in the word), moving
# bytes no faster than a real line at 115,200 baud; main,
# DSP, video and Velmo firmware all one step behind the loader's; from the
# second run on, the unit is as the last run left it.
state=$build/demo-unit
unit_args=(--state "$state" --pace)
if [ ! -d "$state" ]; then
    unit_args+=(--model R440 --build R440_HX904L_XM --video-config 20000000
        --module-version Main=v2.10 --module-version DSP=v1.03
        --module-version Video=v1.08 --module-version Velmo=v3.6.1)
fi
"$build/unit/qwj2-virtual-unit" "${unit_args[@]}" >"$work/unit.out" 2>"$work/unit.err" &
unit_pid=$!

# Its first line is the device to open.
port=
for _ in $(seq 100); do
    port=$(head -n 1 "$work/unit.out")
    [ -n "$port" ] && break
    if ! kill -0 "$unit_pid" 2>/dev/null; then
        cat "$work/unit.err" >&2
        echo "run: the virtual unit did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "run: the virtual unit did not name its device" >&2
    exit 1
fi
echo "run: virtual unit (R440 with a KD570 video module, state in $state) on $port"

cd "$top"
# What this run adds to the log is shown at the end.
log_start=$(( $( [ -f log.txt ] && wc -l < log.txt || echo 0) + 1 ))
status=0
if [ -z "${DISPLAY:-}" ]; then
    export QWJ2_AUTOPILOT=${QWJ2_AUTOPILOT:-$build/screenshots}
    mkdir -p "$QWJ2_AUTOPILOT"
    rm -f "$QWJ2_AUTOPILOT"/[0-9][0-9]-*.png
    export NO_AT_BRIDGE=1
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$build/demo/qwj2-loader-demo" -com "$port" "$@" || status=$?
    echo "run: pictures of the pages the wizard went through, in $QWJ2_AUTOPILOT:"
    ls -1 "$QWJ2_AUTOPILOT"/[0-9][0-9]-*.png 2>/dev/null | sed 's/^/    /' || true
else
    "$build/gui/qwj2-loader" -com "$port" "$@" || status=$?
fi
echo "run: what the loader found (from $top/log.txt):"
tail -n +"$log_start" log.txt 2>/dev/null |
    grep -E ': (found |no unit|hardware config|main build|[A-Za-z/ ]*version: |user selection|user settings saved|result |summary|[a-z ]+ completed successfully)' |
    sed 's/^/    /' || true
exit "$status"
