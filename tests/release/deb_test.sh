#!/usr/bin/env bash
# The Debian package unpacked into a throw-away root: the plug-in in each
# format loaded from there by vovu (the project's host layer) and the built-in
# phrase rendered through it, sample for sample the same as through the
# build's own plug-in; its dependencies computed; lintian reports no error.
#   deb_test.sh DIST BUILD_DIR SOURCE_DIR
set -euo pipefail
dist="$1" build="$2" source="$3"
version="$(head -n 1 "${source}/VERSION")"
deb="${dist}/osprane-vovu_${version}_amd64.deb"
vovu="${build}/bin/vovu"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

declare -A built
while IFS='=' read -r key value; do [[ -n "$key" ]] && built[$key]="$value"; done <"${build}/vovu-artefacts.txt"

root="${work}/root"
dpkg-deb -x "$deb" "$root"
export HOME="${work}/home"   # nothing of the user's own installs is found
mkdir -p "$HOME"

# format | installed path | the build's own | what to render | the version shown
formats=(
    "vst3|${root}/usr/lib/vst3/Osprane Vovu.vst3|${built[bundle]}|--phrase|${version}"
    "lv2|${root}/usr/lib/lv2/Osprane Vovu.lv2|${built[lv2]}|--phrase|${version}"
    "clap|${root}/usr/lib/clap/Osprane Vovu.clap|${built[clap]}|--phrase|${version}"
)
for row in "${formats[@]}"; do
    IFS='|' read -r format installed own input shown <<<"$row"
    info="$("$vovu" info --format "$format" --bundle "$installed" 2>&1)" || { fail "${format}: vovu info failed: ${info}"; continue; }
    grep -q 'Osprane Vovu' <<<"$info" || fail "${format}: info does not name the plug-in"
    grep -q 'Corvain Audio' <<<"$info" || fail "${format}: info does not name the maker"
    [[ -z "$shown" ]] || grep -q "Version: *${shown}" <<<"$info" || fail "${format}: info does not show version ${shown}"
    "$vovu" render "$input" "${work}/${format}-installed.wav" --format "$format" --bundle "$installed" >/dev/null 2>&1 \
        || { fail "${format}: render through the installed plug-in failed"; continue; }
    "$vovu" render "$input" "${work}/${format}-built.wav" --format "$format" --bundle "$own" >/dev/null 2>&1 \
        || { fail "${format}: render through the build's plug-in failed"; continue; }
    cmp -s "${work}/${format}-installed.wav" "${work}/${format}-built.wav" \
        || fail "${format}: the installed plug-in renders the phrase differently from the build's"
    echo "${format}: loaded from ${installed#"$root"}, the phrase rendered through it as through the build's"
done

# The installed preset bank.
count=$(find "${root}/usr/share/vst3/presets/Corvain Audio/Osprane Vovu" -name '*.vstpreset' | wc -l)
[[ "$count" == 18 ]] || fail "${count} presets installed, not 18"
grep -qx 'Exec="/usr/bin/osprane-vovu"' "${root}/usr/share/applications/osprane-vovu.desktop" || fail "the menu entry does not name /usr/bin/osprane-vovu"
grep -qx 'Icon=osprane-vovu' "${root}/usr/share/applications/osprane-vovu.desktop" || fail "the menu entry names no icon"

# Dependencies as dpkg-shlibdeps computed them, in Debian's copyright format.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libfreetype6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks ${library}: ${depends}"
done
head -n 1 "${root}/usr/share/doc/osprane-vovu/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in Debian's format"

bash "${source}/packaging/release/check-deb.sh" "$deb" || fail "lintian"
exit $status
