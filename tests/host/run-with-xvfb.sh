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

# Display numbers start high: the framework falls back to :0 when a program
# has no DISPLAY, and such a program (another test running at the same time)
# must never find this server and lose it when it stops. -noreset: atoms made
# by one client outlive it.
display=""
for n in $(seq 91 140); do
    [[ -e "/tmp/.X${n}-lock" || -e "/tmp/.X11-unix/X${n}" ]] && continue
    Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset 2>"${work}/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 200); do
        [[ -e "/tmp/.X11-unix/X${n}" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [[ -e "/tmp/.X11-unix/X${n}" ]]; then
        display=":${n}"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
if [[ -z "$display" ]]; then
    echo "run-with-xvfb: Xvfb did not start:" >&2
    cat "${work}/xvfb.log" >&2
    exit 1
fi

echo "run-with-xvfb: display ${display}"
status=0
DISPLAY="$display" VOVU_EDITOR_DISPLAY=1 "$@" || status=$?
exit "$status"
