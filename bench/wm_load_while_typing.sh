#!/usr/bin/env bash
# The load that typing puts on the rest of the desktop: CPU seconds that the window manager and
# the X server of $DISPLAY spend, until both are idle again, on RUNS `quillmarkctl type` runs of
# an 80-character text with characters off the layout (each one a change of the keyboard map
# that every client reloads), typed into a Qt text field that has the focus.
#
#   bench/wm_load_while_typing.sh [QUILLMARKCTL] [RUNS]
#
# Needs the X server and window manager of the test services (scripts/dev-services).
set -euo pipefail
build=$(cd "$(dirname "${BASH_SOURCE[0]}")/../build" && pwd)
ctl=${1:-$build/src/ctl/quillmarkctl}
runs=${2:-10}
text='Ça va? Überall grüne Äpfel: naïve café, crème brûlée ✓ 日本語のテキスト 東京 👍 señor Øre ✓ 終'

# The processes of this display: the one window manager and the X server.
pid_on_display() {
    local name=$1 pid
    for pid in $(pgrep -x "$name"); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" ||
            tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- " $DISPLAY "; then
            echo "$pid"
            return
        fi
    done
}
wm=$(pid_on_display openbox)
xserver=$(pid_on_display Xvfb)
[ -n "$wm" ] && [ -n "$xserver" ] || { echo "no openbox and Xvfb on $DISPLAY" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
until_idle() {
    local before after
    while :; do
        before=$(ticks "$wm")
        sleep 1
        after=$(ticks "$wm")
        [ "$before" = "$after" ] && return
    done
}
hz=$(getconf CLK_TCK)
out=$(mktemp)
trap 'rm -f "$out"' EXIT

until_idle
"$build/tests/support/key_receiver" >"$out" &
receiver=$!
for _ in $(seq 400); do grep -q '^ready$' "$out" && break; sleep 0.05; done
until_idle
wm0=$(ticks "$wm")
x0=$(ticks "$xserver")
for _ in $(seq "$runs"); do "$ctl" type "$text"; done
until_idle
wm1=$(ticks "$wm")
x1=$(ticks "$xserver")
kill "$receiver"
wait "$receiver" 2>/dev/null || true
printf 'typing %d texts: window manager %.2f s of CPU, X server %.2f s, texts arrived whole: %d\n' \
    "$runs" "$(echo "($wm1 - $wm0) / $hz" | bc -l)" "$(echo "($x1 - $x0) / $hz" | bc -l)" \
    "$(grep -c '終"$' "$out" || true)"
