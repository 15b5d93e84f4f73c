#!/usr/bin/env bash
# The Debian package from a staged tree (stage-linux.sh), with Debian's own
# tools: osprane-vovu_VERSION_amd64.deb in OUT_DIR. Its dependencies come
# from dpkg-shlibdeps; its copyright file is in Debian's machine-readable
# format; dpkg-deb builds it with root as the owner of every file.
#   make-deb.sh STAGE OUT_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../common.sh"
stage="$1" out_dir="$2"
package=osprane-vovu
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="${work}/root"
doc="${root}/usr/share/doc/${package}"

mkdir -p "$root"
cp -a "${stage}/usr" "${root}/"
mkdir -p "$doc"
cp "${vovu_release_root}/LICENSE" "${vovu_release_root}/THIRD_PARTY.md" "$doc/"
# Manual pages compressed, as Debian keeps them.
find "${root}/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + 2>/dev/null || true
# The licence texts beside the copyright file (the GPL's text is also the
# system's /usr/share/common-licenses/GPL-3, to which the copyright file points).
vovu_stage_licences "${work}/licences"
cp -r "${work}/licences/licenses" "${doc}/"

# copyright, in Debian's format.
indent() { sed -e 's/[[:space:]]*$//' -e 's/^$/./' -e 's/^/ /' "$1"; }
{
    cat <<COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Osprane Vovu
Upstream-Contact: Corvain Audio <packages@corvainaudio.com>
Source: https://corvainaudio.com/plugins/osprane-vovu
Comment: The binaries also contain JUCE 7.0.5 from Debian's juce-modules-source
 (GPL-3; some modules ISC) with its bundled VST3 SDK (GPL-3; its base folder
 BSD-3-Clause), whose copyright file is licenses/JUCE.copyright in this
 folder. THIRD_PARTY.md lists every component.

Files: *
Copyright: 2026 Corvain Audio
License: GPL-3+

Files: third_party/juce-lv2-client/*
Copyright: 2022 Raw Material Software Limited
License: GPL-3
Comment: JUCE 7.0.5's LV2 plug-in client with local changes; the file offers
 the GPL v3, under which Debian ships the framework.

Files: third_party/clap/* third_party/clap-helpers/*
Copyright: 2021 Alexandre BIQUE
License: Expat

Files: third_party/clap-juce-extensions/*
Copyright: 2019-2020 Paul Walker
License: Expat

Files: node_modules/@expo-google-fonts/readex-pro/*
Copyright: 2018 The Readex Pro Project Authors (https://github.com/ThomasJockin/readexpro)
License: OFL-1.1

License: GPL-3+
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation, either version 3 of the License, or
 (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in "/usr/share/common-licenses/GPL-3".

License: GPL-3
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License version 3, as
 published by the Free Software Foundation.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in "/usr/share/common-licenses/GPL-3".

License: Expat
COPYRIGHT
    indent "${vovu_release_root}/third_party/clap/LICENSE" | sed -n '/Permission is hereby/,$p'
    echo
    echo "License: OFL-1.1"
    indent "${work}/licences/licenses/ReadexPro-OFL.txt" | sed -n '/SIL OPEN FONT LICENSE/,$p'
} >"${doc}/copyright"

# changelog.gz, in Debian's format, from the top entry of CHANGELOG.md.
{
    echo "${package} (${vovu_version}) unstable; urgency=medium"
    echo
    awk '/^## /{n++; next} n==1 && /^- /{sub(/^- /, "  * "); print; next} n==1 && /^  [^ ]/{sub(/^  /, "    "); print}' \
        "${vovu_release_root}/CHANGELOG.md"
    echo
    echo " -- Corvain Audio <packages@corvainaudio.com>  $(date -u -R -d "@${SOURCE_DATE_EPOCH}")"
} | gzip -9n >"${doc}/changelog.gz"

# Dependencies of every ELF file, as dpkg-shlibdeps computes them; the X11
# libraries that the framework opens at run time for the window, and JACK
# for the app, are named in control.in.
mkdir -p "${work}/shlibs/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" >"${work}/shlibs/debian/control"
elves=()
while IFS= read -r -d '' file; do
    [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]] && elves+=("-e${file}")
done < <(find "$root" -type f -print0 | sort -z)
depends="$(cd "${work}/shlibs" && dpkg-shlibdeps -O "${elves[@]}" 2>"${work}/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')" \
    || { cat "${work}/shlibdeps.log" >&2; exit 1; }
[[ -n "$depends" ]] || { echo "dpkg-shlibdeps found no dependencies" >&2; cat "${work}/shlibdeps.log" >&2; exit 1; }

vovu_normalise_tree "$root"
mkdir -p "${root}/DEBIAN"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs -d '\n' md5sum >DEBIAN/md5sums)
installed_size=$(du -sk --apparent-size "${root}/usr" | cut -f1)
sed -e "s/@VERSION@/${vovu_version}/" -e "s/@INSTALLED_SIZE@/${installed_size}/" -e "s/@DEPENDS@/${depends}/" \
    "${here}/control.in" >"${root}/DEBIAN/control"
vovu_normalise_tree "${root}/DEBIAN"

mkdir -p "$out_dir"
out="${out_dir}/${package}_${vovu_version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
vovu_log "$out"
