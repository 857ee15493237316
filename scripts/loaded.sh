#!/usr/bin/env bash
# Runs the tests as on a busy machine, N times in a row: two busy processes
# beside them, and every process of the run (ctest, the test programs and
# whatever they start, on any pseudo-terminal) stopped for 200 ms once a
# second, as a loaded machine stops whole processes now and then. Reports
# each run's failures and the slowest tests over all runs; exit status 1
# when any run had a failure.
#   scripts/loaded.sh [-n N] [ctest options...]   e.g. -n 3 -R 'McuEngine|SeveralUnits'
# Runs in the build of scripts/build.sh ($QWJ_BUILD_DIR, or build/), which
# must be built; GUI tests run on a private Xvfb display, as in test.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QWJ_BUILD_DIR:-$top/build}
runs=3
if [ "${1:-}" = "-n" ]; then
    runs=$2
    shift 2
fi
logs=$(mktemp -d /tmp/qwj-loaded.XXXXXX)

busy=()
run_pid=
stopped=()

# Every process below pid (itself included).
descendants() {
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END {
            found[root] = 1; print root
            for (grown = 1; grown;) {
                grown = 0
                for (p in parent)
                    if (!(p in found) && (parent[p] in found)) { found[p] = 1; print p; grown = 1 }
            }
        }'
}

resume() {
    if [ ${#stopped[@]} -gt 0 ]; then
        kill -CONT "${stopped[@]}" 2>/dev/null || true
    fi
    stopped=()
}

cleanup() {
    resume
    if [ ${#busy[@]} -gt 0 ]; then
        kill "${busy[@]}" 2>/dev/null || true
        wait "${busy[@]}" 2>/dev/null || true
    fi
    busy=()
    if [ -n "$run_pid" ]; then
        kill -- "$run_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

failed_runs=0
for run in $(seq 1 "$runs"); do
    for _ in 1 2; do
        (while :; do :; done) &
        busy+=($!)
    done
    log=$logs/run$run.txt
    NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@" >"$log" 2>&1 &
    run_pid=$!
    while kill -0 "$run_pid" 2>/dev/null; do
        sleep 0.8
        mapfile -t stopped < <(descendants "$run_pid")
        kill -STOP "${stopped[@]}" 2>/dev/null || true
        sleep 0.2
        resume
    done
    status=0
    wait "$run_pid" || status=$?
    run_pid=
    cleanup

    summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no ctest summary (status $status)")
    echo "loaded: run $run of $runs: $summary"
    if [ "$status" -ne 0 ]; then
        failed_runs=$((failed_runs + 1))
        sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true
    fi
done

echo "loaded: slowest tests (longest of the $runs runs, seconds):"
grep -hE 'Test +#[0-9]+: ' "$logs"/run*.txt |
    sed -E 's/.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
    awk '{ if (!($2 in t) || $1 > t[$2]) t[$2] = $1 } END { for (n in t) printf "%8.2f  %s\n", t[n], n }' |
    sort -rn | head -15
echo "loaded: logs in $logs"
if [ "$failed_runs" -ne 0 ]; then
    echo "loaded: $failed_runs of $runs runs had failures" >&2
    exit 1
fi
echo "loaded: $runs runs in a row without a failure"
