#!/usr/bin/env bash
# Not a CTest test: for a person to look at the installer's pages. Runs the
# installer with its pages under Wine on a private Xvfb display, in a Wine
# prefix made for the run, and screenshots each page as a PNG in OUT_DIR,
# pressing Return (the default button) between them: welcome, licence,
# components, finish. Needs xdotool and ImageMagick's import.
#   installer_pages.sh SETUP.exe OUT_DIR
set -u
setup="$1" out="$2"; mkdir -p "$out"
export WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vovu-pages-wine.XXXXXX") WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
W=/usr/lib/wine/wine64; WS=/usr/lib/wine/wineserver64
Xvfb :87 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
export DISPLAY=:87
sleep 1
$W wineboot --init >/dev/null 2>&1; $WS -w
$W "$setup" >/dev/null 2>&1 & 
for i in $(seq 1 60); do win=$(xdotool search --name "Osprane Vovu" 2>/dev/null | head -1); [ -n "$win" ] && break; sleep 0.5; done
echo "window $win"
shot() { sleep 2; import -window root "$out/$1.png"; echo "shot $1"; }
shot 1-welcome; xdotool key --window "$win" Return
shot 2-licence; xdotool key --window "$win" Return
shot 3-components; xdotool key --window "$win" Return
sleep 3; shot 4-finish; xdotool key --window "$win" Return
sleep 2; $WS -w
find "$WINEPREFIX/drive_c/Program Files/Common Files" -name '*.clap' -o -name '*.vst3' -type f
$WS -k; kill $xvfb; rm -rf "$WINEPREFIX"
