#!/usr/bin/env bash
# Runs a command on a private virtual X display: starts Xvfb on a free display
# number, runs the command with DISPLAY pointing at it, and stops Xvfb again.
#
# Usage: tests/host/run-with-xvfb.sh COMMAND [ARGS...]
set -euo pipefail

command -v Xvfb >/dev/null || { echo "run-with-xvfb: Xvfb is not installed (tools/setup.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
cleanup()
{
    if [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: Xvfb picks a free display number itself and writes it once it
# accepts connections. -noreset: atoms made by one client outlive it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"${work}/display" 2>"${work}/xvfb.log" &
xvfb_pid=$!

for _ in $(seq 200); do
    [[ -s "${work}/display" ]] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "run-with-xvfb: Xvfb did not start:" >&2
        cat "${work}/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
[[ -s "${work}/display" ]] || { echo "run-with-xvfb: Xvfb gave no display within 10 s" >&2; exit 1; }

display=":$(head -n 1 "${work}/display")"
echo "run-with-xvfb: display ${display}"
status=0
DISPLAY="$display" VOVU_EDITOR_DISPLAY=1 "$@" || status=$?
exit "$status"
