#!/usr/bin/env bash
# Draws the Windows installer's pages as pictures, for a person to look at:
# runs SETUP.exe with its pages under Wine on a private Xvfb display, in a
# Wine prefix made for the run, and saves a PNG of the screen for each page
# in OUT_DIR, pressing Return (each page's default button) between them:
#   1-welcome.png  2-licence.png  3-components.png  4-finish.png
# then the uninstaller's confirmation and last pages (5-uninstall.png,
# 6-uninstalled.png). Lists what the install left in Common Files and
# ProgramData. Needs xdotool and ImageMagick's import (tools/setup.sh).
#   tools/windows/installer-pages.sh SETUP.exe OUT_DIR
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 SETUP.exe OUT_DIR" >&2; exit 2; }
setup="$(realpath "$1")" out="$2"
mkdir -p "$out"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "${tool} is missing (tools/setup.sh)" >&2; exit 1; }
done
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
[[ -x "$wine" ]] || wine="$(command -v wine64)"
[[ -x "$wineserver" ]] || wineserver="$(command -v wineserver)"

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/vovu-pages-wine.XXXXXX")"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A display number nobody uses.
display=90
while [[ -e "/tmp/.X${display}-lock" || -e "/tmp/.X11-unix/X${display}" ]]; do display=$((display + 1)); done
Xvfb ":${display}" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
export DISPLAY=":${display}"
sleep 1

"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w

# The first window whose title holds TITLE, waited for up to 30 s.
find_window() {
    local id="" i
    for i in $(seq 1 60); do
        id="$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)"
        [[ -n "$id" ]] && break
        sleep 0.5
    done
    [[ -n "$id" ]] || { echo "no window titled '$1' appeared" >&2; exit 1; }
    echo "$id"
}
shot() { sleep 2; import -window root "${out}/$1.png"; echo "${out}/$1.png"; }
press() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; xdotool key --window "$1" Return 2>/dev/null; }

"$wine" "$setup" >/dev/null 2>&1 &
window="$(find_window "Osprane Vovu")"
shot 1-welcome;    press "$window"
shot 2-licence;    press "$window"
shot 3-components; press "$window"
sleep 3
shot 4-finish;     press "$window"
"$wineserver" -w

c="${WINEPREFIX}/drive_c"
echo "installed:"
(cd "$c" && find "Program Files/Common Files/VST3" "Program Files/Common Files/CLAP" "ProgramData/VST3 Presets" \
    "Program Files/Corvain Audio" -type f 2>/dev/null | sort | sed 's/^/  /')

"$wine" "${c}/Program Files/Corvain Audio/Osprane Vovu/Uninstall.exe" >/dev/null 2>&1 &
window="$(find_window "Osprane Vovu")"
shot 5-uninstall;   press "$window"
sleep 3
shot 6-uninstalled; press "$window"
"$wineserver" -w
