#!/usr/bin/env bash
# qwj2-flash update --all on N paced virtual units at once (N = 1 2 4 8 by
# default), each with a state folder of its own: wall time per N, its ratio
# to N = 1, the CPU time (user + sys) of qwj2-flash and of the units, and
# qwj2-flash's peak memory.
#
#   bench/cli/several_units.sh [--modules LIST] [N...]
#
# --modules is passed to update (e.g. dsp to time one module only). The
# build is $QWJ_BUILD_DIR or build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${QWJ_BUILD_DIR:-$top/build}
flash=$build/cli/qwj2-flash
unit=$build/unit/qwj2-virtual-unit
modules=()
if [[ ${1:-} == --modules ]]; then
    modules=(--modules "$2")
    shift 2
fi
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(1 2 4 8)

work=$(mktemp -d)
pids=()
stop_units() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
trap 'stop_units; rm -rf "$work"' EXIT

# CPU seconds (user + sys) a process has used, from /proc.
cpu_of() {
    local ticks
    ticks=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0)
    awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz}'
}

printf '%-3s %9s %7s %14s %14s %12s %s\n' N "wall (s)" ratio "flash CPU (s)" "units CPU (s)" "peak (MiB)" "status"
base=""
for n in "${counts[@]}"; do
    run=$work/run$n
    mkdir -p "$run"
    ports=""
    for ((i = 1; i <= n; i++)); do
        "$unit" --pace --state "$run/unit$i" --serial "$(printf 'QWJ20009%02d' "$i")" \
            --link "$run/port$i" >"$run/unit$i.out" 2>&1 &
        pids+=($!)
        ports+="${ports:+:}$run/port$i"
    done
    for ((i = 1; i <= n; i++)); do
        until [[ -e $run/port$i ]]; do sleep 0.05; done
    done
    start=$(date +%s.%N)
    status=0
    XDG_STATE_HOME=$run/state XDG_DATA_HOME=$run/data XDG_CONFIG_HOME=$run/config QWJ2_FLASH_PORTS=$ports \
        /usr/bin/time -f '%U %S %M' -o "$run/time" \
        "$flash" update --all --yes "${modules[@]}" --log "$run/log.txt" >"$run/out" 2>"$run/err" || status=$?
    end=$(date +%s.%N)
    units_cpu=0
    for pid in "${pids[@]}"; do
        units_cpu=$(awk -v a="$units_cpu" -v b="$(cpu_of "$pid")" 'BEGIN {printf "%.2f", a + b}')
    done
    stop_units
    read -r user sys peak <"$run/time"
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", b - a}')
    [[ -n $base ]] || base=$wall
    printf '%-3s %9s %7s %14s %14s %12s %s\n' "$n" "$wall" \
        "$(awk -v a="$wall" -v b="$base" 'BEGIN {printf "%.2f", a / b}')" \
        "$(awk -v a="$user" -v b="$sys" 'BEGIN {printf "%.2f", a + b}')" "$units_cpu" \
        "$(awk -v k="$peak" 'BEGIN {printf "%.1f", k / 1024}')" "$status"
done
