#!/usr/bin/env bash
# Each release archive's file list against a table of what must be in it and
# what must not; no file inside names the build or source folder; the
# checksums hold.
#   contents_test.sh DIST BUILD_DIR SOURCE_DIR
set -euo pipefail
dist="$1" build="$2" source="$3"
version="$(head -n 1 "${source}/VERSION")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

tarball="osprane-vovu-${version}-linux-x86_64.tar.gz"
deb="osprane-vovu_${version}_amd64.deb"
zip="osprane-vovu-${version}-windows-x64.zip"
setup="osprane-vovu-${version}-windows-x64-setup.exe"
top="osprane-vovu-${version}-linux-x86_64"
wtop="osprane-vovu-${version}-windows-x64"
bank="Corvain Audio/Osprane Vovu"

# archive | path that must be listed (exact)
must=(
    "tar|${top}/install.sh"
    "tar|${top}/INSTALL.md"
    "tar|${top}/LICENSE"
    "tar|${top}/THIRD_PARTY.md"
    "tar|${top}/licenses/ReadexPro-OFL.txt"
    "tar|${top}/licenses/JUCE.copyright"
    "tar|${top}/licenses/clap.LICENSE"
    "tar|${top}/vst3/Osprane Vovu.vst3/Contents/x86_64-linux/Osprane Vovu.so"
    "tar|${top}/lv2/Osprane Vovu.lv2/manifest.ttl"
    "tar|${top}/lv2/Osprane Vovu.lv2/presets.ttl"
    "tar|${top}/lv2/Osprane Vovu.lv2/libOsprane Vovu.so"
    "tar|${top}/clap/Osprane Vovu.clap"
    "tar|${top}/bin/osprane-vovu"
    "tar|${top}/presets/Tube Slapback.vstpreset"
    "tar|${top}/share/osprane-vovu.desktop.in"
    "tar|${top}/share/osprane-vovu.svg"
    "deb|./usr/lib/vst3/Osprane Vovu.vst3/Contents/x86_64-linux/Osprane Vovu.so"
    "deb|./usr/lib/lv2/Osprane Vovu.lv2/manifest.ttl"
    "deb|./usr/lib/clap/Osprane Vovu.clap"
    "deb|./usr/bin/osprane-vovu"
    "deb|./usr/share/applications/osprane-vovu.desktop"
    "deb|./usr/share/icons/hicolor/scalable/apps/osprane-vovu.svg"
    "deb|./usr/share/vst3/presets/${bank}/Tube Slapback.vstpreset"
    "deb|./usr/share/doc/osprane-vovu/copyright"
    "deb|./usr/share/doc/osprane-vovu/changelog.gz"
    "deb|./usr/share/doc/osprane-vovu/THIRD_PARTY.md"
    "deb|./usr/share/doc/osprane-vovu/LICENSE"
    "deb|./usr/share/man/man1/osprane-vovu.1.gz"
    "deb|./usr/share/doc/osprane-vovu/licenses/ReadexPro-OFL.txt"
    "zip|${wtop}/VST3/Osprane Vovu.vst3/Contents/x86_64-win/Osprane Vovu.vst3"
    "zip|${wtop}/CLAP/Osprane Vovu.clap"
    "zip|${wtop}/Presets/Tube Slapback.vstpreset"
    "zip|${wtop}/INSTALL.txt"
    "zip|${wtop}/LICENSE.txt"
    "zip|${wtop}/THIRD_PARTY.md"
    "zip|${wtop}/licenses/ReadexPro-OFL.txt"
    "zip|${wtop}/licenses/gcc-mingw-w64.copyright"
    "zip|${wtop}/licenses/mingw-w64.copyright"
)
# archive ;; extended regular expression no listed path may match ;; why
must_not=(
    "all ;; \\.a$ ;; a static library"
    "all ;; \\.(o|obj)$ ;; an object file"
    "all ;; _tests?(\\.exe)?$ ;; a test program"
    "all ;; (^|/)(vovu|vovu-editor|vovu-make-presets)(\\.exe)?$ ;; a development tool"
    "all ;; (CMakeFiles|CMakeCache\\.txt|\\.ninja|install_manifest) ;; a build file"
    "all ;; \\.written$ ;; the build's stamp"
    "all ;; \\.(debug|dbg|pdb|map|ilk|exp|lib)$ ;; a debug or linker file"
    "tar ;; x86_64-win ;; a Windows module in the Linux tarball"
    "deb ;; x86_64-win ;; a Windows module in the package"
    "zip ;; x86_64-linux ;; a Linux binary in the Windows zip"
    "zip ;; \\.(so|dll\\.a)$ ;; a Linux or import library in the Windows zip"
)
# The number of factory presets each archive holds.
presets_expected=18

have_windows=0
[[ -f "${dist}/${zip}" ]] && have_windows=1

tar -tzf "${dist}/${tarball}" | sed 's|/$||' | sort >"${work}/tar.list"
dpkg-deb -c "${dist}/${deb}" | sed -E 's/^([^ ]+ +){5}//; s| -> .*||; s|/$||' | sort >"${work}/deb.list"
if [[ $have_windows == 1 ]]; then
    unzip -Z1 "${dist}/${zip}" | sort >"${work}/zip.list"
fi

for row in "${must[@]}"; do
    archive="${row%%|*}" path="${row#*|}"
    [[ "$archive" == zip && $have_windows == 0 ]] && continue
    grep -qxF -- "$path" "${work}/${archive}.list" || fail "${archive}: missing ${path}"
done
for row in "${must_not[@]}"; do
    archive="${row%% ;; *}" rest="${row#* ;; }"
    pattern="${rest%% ;; *}" why="${rest#* ;; }"
    for list in tar deb zip; do
        [[ -f "${work}/${list}.list" ]] || continue
        [[ "$archive" == all || "$archive" == "$list" ]] || continue
        if hits="$(grep -E -- "$pattern" "${work}/${list}.list")"; then
            fail "${list}: ${why}: $(tr '\n' ' ' <<<"$hits")"
        fi
    done
done
for list in tar deb zip; do
    [[ -f "${work}/${list}.list" ]] || continue
    count=$(grep -c '\.vstpreset$' "${work}/${list}.list" || true)
    [[ "$count" == "$presets_expected" ]] || fail "${list}: ${count} presets, not ${presets_expected}"
done

# Owners and times: root, and the release time, for every entry.
if tar -tvzf "${dist}/${tarball}" | awk '{print $2}' | grep -qv '^root/root$'; then fail "tar: an entry not owned by root/root"; fi
if dpkg-deb -c "${dist}/${deb}" | awk '{print $2}' | grep -qv '^root/root$'; then fail "deb: an entry not owned by root/root"; fi
if [[ "$(tar -tvzf "${dist}/${tarball}" | awk '{print $4, $5}' | sort -u | wc -l)" != 1 ]]; then fail "tar: entries with different times"; fi

# No file inside any archive names the folders it was built in.
mkdir -p "${work}/x/tar" "${work}/x/deb" "${work}/x/zip"
tar -xzf "${dist}/${tarball}" -C "${work}/x/tar"
dpkg-deb -x "${dist}/${deb}" "${work}/x/deb"
[[ $have_windows == 1 ]] && unzip -q "${dist}/${zip}" -d "${work}/x/zip"
for folder in "$build" "$source"; do
    if hits="$(grep -r -l -a -F -- "$folder" "${work}/x" | sed "s|${work}/x/||")"; then
        fail "a build path (${folder}) inside: $(tr '\n' ' ' <<<"$hits")"
    fi
done

# The Windows binaries carry no debug sections.
if [[ $have_windows == 1 ]] && command -v x86_64-w64-mingw32-objdump >/dev/null; then
    while IFS= read -r -d '' binary; do
        if x86_64-w64-mingw32-objdump -h "$binary" | grep -q '\.debug'; then fail "zip: debug sections in ${binary#"${work}/x/zip/"}"; fi
    done < <(find "${work}/x/zip" \( -name '*.vst3' -o -name '*.clap' \) -type f -print0)
fi
# The Linux binaries are stripped.
while IFS= read -r -d '' binary; do
    if readelf -S "$binary" 2>/dev/null | grep -q -E '\.debug_|\.symtab'; then fail "not stripped: ${binary#"${work}/x/"}"; fi
done < <(find "${work}/x/tar" "${work}/x/deb" -type f \( -name '*.so' -o -name '*.clap' -o -name osprane-vovu \) -print0)

# Every artefact is in SHA256SUMS, and the sums hold.
expected="${tarball} ${deb}"
[[ $have_windows == 1 ]] && expected="${expected} ${setup} ${zip}"
listed="$(awk '{print $2}' "${dist}/SHA256SUMS" | sort | tr '\n' ' ')"
[[ "$listed" == "$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ')" ]] || fail "SHA256SUMS lists: ${listed}"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"

[[ $status == 0 ]] && echo "every archive holds what it must and nothing it must not"
exit $status
