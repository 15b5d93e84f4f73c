#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine, headless, in a Wine prefix of its
# own that is created for this run and removed afterwards.
#
# Usage: tools/windows/run-under-wine.sh PROGRAM.exe [ARGUMENTS...]
#
# The program sees the caller's environment; Unix paths are reachable through
# drive Z: (Z:\tmp\x is /tmp/x). Exits with the program's exit code.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 PROGRAM.exe [ARGUMENTS...]" >&2
    exit 2
fi

# The first of the given paths that is an executable file, or nothing.
first_executable() {
    local candidate
    for candidate in "$@"; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then
            echo "$candidate"
            return
        fi
    done
}

wine="$(first_executable /usr/lib/wine/wine64 "$(command -v wine64 || true)")"
wineserver="$(first_executable /usr/lib/wine/wineserver64 "$(command -v wineserver || true)")"
if [[ -z "$wine" || -z "$wineserver" ]]; then
    echo "wine64 is not installed (tools/windows/setup-windows-deps.sh installs it)" >&2
    exit 1
fi

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/vovu-wine.XXXXXX")"
export WINEPREFIX
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers, no window for the desktop: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=;${WINEDLLOVERRIDES:-}"
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Prefix creation prints complaints about the missing 32-bit half; only its
# success matters.
if ! "$wine" wineboot --init >"${WINEPREFIX}.boot.log" 2>&1; then
    cat "${WINEPREFIX}.boot.log" >&2
    rm -f "${WINEPREFIX}.boot.log"
    exit 1
fi
rm -f "${WINEPREFIX}.boot.log"
"$wineserver" -w

set +e
"$wine" "$@"
status=$?
set -e
exit "$status"
