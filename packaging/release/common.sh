# What every packaging step shares: the version, the release time, the
# licence texts, and reproducible archives. Sourced, not run.
#
# Every archive is made from a staged tree whose files carry the time of the
# last commit (SOURCE_DATE_EPOCH), owner root, and only the permissions 755
# or 644; entries are sorted by name.

vovu_release_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
vovu_release_dir="${vovu_release_root}/packaging/release"

vovu_version="$(head -n 1 "${vovu_release_root}/VERSION")"
[[ "$vovu_version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "VERSION does not hold a version: ${vovu_version}" >&2; exit 1; }

# The release time: the caller's SOURCE_DATE_EPOCH, else the last commit's.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(git -C "$vovu_release_root" log -1 --format=%ct 2>/dev/null || true)"
    [[ -n "$SOURCE_DATE_EPOCH" ]] || { echo "no SOURCE_DATE_EPOCH and no commit to take it from" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# zip and NSIS write local times; one zone for every build.
export TZ=UTC LC_ALL=C

vovu_log() { printf '[release] %s\n' "$*"; }

# Permissions and times of a staged tree made uniform: directories and
# executables 755, everything else 644, every time the release time.
vovu_normalise_tree() {
    local tree="$1"
    find "$tree" -type d -exec chmod 755 {} +
    find "$tree" -type f -perm /111 -exec chmod 755 {} +
    find "$tree" -type f ! -perm /111 -exec chmod 644 {} +
    find "$tree" -exec touch -h -d "@${SOURCE_DATE_EPOCH}" {} +
}

# A gzip-compressed tar of PARENT/NAME, reproducible.
vovu_tar_gz() {
    local parent="$1" name="$2" out="$3"
    vovu_normalise_tree "${parent}/${name}"
    tar --sort=name --format=gnu --owner=root:0 --group=root:0 \
        --mtime="@${SOURCE_DATE_EPOCH}" -C "$parent" -cf - "$name" | gzip -9n >"$out"
}

# A zip of the entries of TREE (at its top level), reproducible: sorted
# names, no extra fields (-X), no directory entries (-D).
vovu_zip() {
    local tree="$1" out="$2"
    vovu_normalise_tree "$tree"
    rm -f "$out"
    (cd "$tree" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D -9 "$out" -@)
}

# The licence texts into DEST/licenses, and LICENSE and THIRD_PARTY.md into
# DEST; with "windows", also those of what the Windows binaries link
# statically. THIRD_PARTY.md names each of these files.
vovu_stage_licences() {
    local dest="$1" flavour="${2:-}"
    local root="$vovu_release_root"
    local fonts="${root}/node_modules/@expo-google-fonts/readex-pro/LICENSE_FONT"
    [[ -f "$fonts" ]] || { echo "the fonts' licence is missing: ${fonts} (editor/fonts/install-fonts.sh)" >&2; return 1; }
    mkdir -p "${dest}/licenses"
    cp "${root}/LICENSE" "${root}/THIRD_PARTY.md" "$dest/"
    cp /usr/share/doc/juce-modules-source/copyright "${dest}/licenses/JUCE.copyright"
    cp "${root}/third_party/clap/LICENSE" "${dest}/licenses/clap.LICENSE"
    cp "${root}/third_party/clap-helpers/LICENSE" "${dest}/licenses/clap-helpers.LICENSE"
    cp "${root}/third_party/clap-juce-extensions/LICENSE.md" "${dest}/licenses/clap-juce-extensions.LICENSE.md"
    cp "$fonts" "${dest}/licenses/ReadexPro-OFL.txt"
    if [[ "$flavour" == windows ]]; then
        cp /usr/share/doc/gcc-mingw-w64-base/copyright "${dest}/licenses/gcc-mingw-w64.copyright"
        cp /usr/share/doc/mingw-w64-common/copyright "${dest}/licenses/mingw-w64.copyright"
        cp /usr/share/doc/libz-mingw-w64/copyright "${dest}/licenses/zlib.copyright"
        cp /usr/share/doc/libpng16-16/copyright "${dest}/licenses/libpng.copyright"
        cp /usr/share/doc/libjpeg62-turbo/copyright "${dest}/licenses/libjpeg-turbo.copyright"
        cp /usr/share/doc/libexpat1/copyright "${dest}/licenses/expat.copyright"
    fi
}
