#!/usr/bin/env bash
# What one orb window costs: CPU of our process and of each Qt WebEngine process over SECONDS
# seconds at rest and SECONDS seconds with the levels changing 30 times a second, and the memory
# (RSS and PSS) of each process at the end of each run.
#
#   bench/orb_cost.sh [ORB_COST_WINDOW] [SECONDS]
#
# Needs an X server in DISPLAY (the Xvfb of scripts/dev-services).
set -euo pipefail
build=$(cd "$(dirname "${BASH_SOURCE[0]}")/../build" && pwd)
program=${1:-$build/bench/orb_cost_window}
seconds=${2:-10}
[ -n "${DISPLAY:-}" ] || { echo "no X server: set DISPLAY" >&2; exit 1; }
hz=$(getconf CLK_TCK)
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The process and every process below it.
tree() {
    local child
    echo "$1"
    for child in $(pgrep -P "$1"); do tree "$child"; done
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
name() {
    local type
    type=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -o -- '--type=[a-z-]*' | head -n1)
    type=${type#--type=}
    if [ "$1" = "$pid" ]; then echo "orb window (ours)"; else echo "WebEngine ${type:-process}"; fi
}
kib() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/$3" 2>/dev/null || echo 0; }

measure() {
    local mode=$1 processes p total=0 totalRss=0 totalPss=0
    shift
    "$program" "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    for _ in $(seq 600); do
        grep -q ready "$work/out" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; exit 1; }
        sleep 0.1
    done
    grep -q ready "$work/out" || { echo "the orb's page did not load" >&2; exit 1; }
    sleep 2 # the page's first frames and the still orb's fade are not part of either state
    processes=$(tree "$pid")
    declare -A before
    for p in $processes; do before[$p]=$(ticks "$p"); done
    sleep "$seconds"
    echo "$mode, ${seconds} s:"
    printf '  %-26s %7s %9s %9s\n' process "CPU %" "RSS MiB" "PSS MiB"
    for p in $processes; do
        local used rss pss
        used=$(($(ticks "$p") - ${before[$p]}))
        rss=$(kib "$p" VmRSS status)
        pss=$(kib "$p" Pss smaps_rollup)
        total=$((total + used)); totalRss=$((totalRss + rss)); totalPss=$((totalPss + pss))
        printf '  %-26s %7.1f %9.1f %9.1f\n' "$(name "$p") [$p]" \
            "$(echo "100 * $used / $hz / $seconds" | bc -l)" \
            "$(echo "$rss / 1024" | bc -l)" "$(echo "$pss / 1024" | bc -l)"
    done
    printf '  %-26s %7.1f %9.1f %9.1f\n' "all" "$(echo "100 * $total / $hz / $seconds" | bc -l)" \
        "$(echo "$totalRss / 1024" | bc -l)" "$(echo "$totalPss / 1024" | bc -l)"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
}

measure "at rest" 
measure "levels changing at 30 Hz" --moving
