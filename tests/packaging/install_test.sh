#!/usr/bin/env bash
# Installs the build's artefacts with its install rules, both components,
# into a temporary folder, and checks that each lands where its hosts look.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --component user --prefix "$work/home" >/dev/null
DESTDIR="$work/root" cmake --install "$build" --component system --prefix /usr >/dev/null

bank="presets/Corvain Audio/Osprane Vovu"
expect=(
    "home/.vst3/Osprane Vovu.vst3/Contents/x86_64-linux/Osprane Vovu.so"
    "home/.vst3/$bank/Tube Slapback.vstpreset"
    "home/.lv2/Osprane Vovu.lv2/manifest.ttl"
    "home/.lv2/Osprane Vovu.lv2/presets.ttl"
    "home/.clap/Osprane Vovu.clap"
    "home/.local/bin/osprane-vovu"
    "home/.local/share/applications/osprane-vovu.desktop"
    "home/.local/share/icons/hicolor/scalable/apps/osprane-vovu.svg"
    "root/usr/lib/vst3/Osprane Vovu.vst3/Contents/x86_64-linux/Osprane Vovu.so"
    "root/usr/share/vst3/$bank/Tube Slapback.vstpreset"
    "root/usr/lib/lv2/Osprane Vovu.lv2/manifest.ttl"
    "root/usr/lib/clap/Osprane Vovu.clap"
    "root/usr/bin/osprane-vovu"
    "root/usr/share/applications/osprane-vovu.desktop"
    "root/usr/share/icons/hicolor/scalable/apps/osprane-vovu.svg"
)
status=0
for path in "${expect[@]}"; do
    [[ -f "$work/$path" ]] || { echo "missing: $path"; status=1; }
done
for side in "home/.vst3/$bank" "root/usr/share/vst3/$bank"; do
    count=$(find "$work/$side" -name '*.vstpreset' | wc -l)
    [[ "$count" -eq 18 ]] || { echo "$side holds $count presets, not 18"; status=1; }
done
[[ -x "$work/home/.local/bin/osprane-vovu" && -x "$work/root/usr/bin/osprane-vovu" ]] || { echo "the app is not executable"; status=1; }
grep -qx "Exec=\"$work/home/.local/bin/osprane-vovu\"" "$work/home/.local/share/applications/osprane-vovu.desktop" \
    || { echo "the user's menu entry does not name the installed app"; status=1; }
grep -qx 'Exec="/usr/bin/osprane-vovu"' "$work/root/usr/share/applications/osprane-vovu.desktop" \
    || { echo "the system menu entry does not name the installed app"; status=1; }
exit $status
