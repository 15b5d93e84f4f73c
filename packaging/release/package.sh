#!/usr/bin/env bash
# Makes the release artefacts from built trees, into OUT_DIR:
#   osprane-vovu-VERSION-linux-x86_64.tar.gz   (linux/make-tarball.sh)
#   osprane-vovu_VERSION_amd64.deb             (deb/make-deb.sh)
#   osprane-vovu-VERSION-windows-x64.zip       (windows/make-windows.sh, with a Windows build)
#   osprane-vovu-VERSION-windows-x64-setup.exe (the same)
#   SHA256SUMS                                 over all of them
#
#   package.sh --linux-build DIR [--windows-build DIR] --out DIR
#   package.sh --linux-build DIR [--windows-module FILE --windows-clap FILE] --out DIR
# (--windows-build names the Windows build tree; the other two its module and
# CLAP directly.) Earlier artefacts in OUT_DIR are replaced.
#
# tools/release.sh runs it on fresh release builds; the packaging tests run it
# on the development build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/common.sh"

linux_build="" windows_module="" windows_clap="" out_dir=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --linux-build) linux_build="$2"; shift ;;
        --windows-build)
            windows_module="$2/OspraneVovu_artefacts/Release/VST3/Osprane Vovu.vst3/Contents/x86_64-win/Osprane Vovu.vst3"
            windows_clap="$2/OspraneVovu_artefacts/Release/CLAP/Osprane Vovu.clap"; shift ;;
        --windows-module) windows_module="$2"; shift ;;
        --windows-clap) windows_clap="$2"; shift ;;
        --out) out_dir="$2"; shift ;;
        *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
[[ -n "$linux_build" && -n "$out_dir" ]] || { echo "usage: package.sh --linux-build DIR [--windows-build DIR] --out DIR" >&2; exit 2; }

mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"
rm -f "$out_dir"/osprane-vovu[-_]* "${out_dir}/SHA256SUMS"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

vovu_log "version ${vovu_version}, file times $(date -u -d "@${SOURCE_DATE_EPOCH}" '+%Y-%m-%d %H:%M:%S UTC')"
bash "${here}/stage-linux.sh" "$linux_build" "${work}/stage"
bash "${here}/linux/make-tarball.sh" "${work}/stage" "$out_dir"
bash "${here}/deb/make-deb.sh" "${work}/stage" "$out_dir"
if [[ -n "$windows_module" || -n "$windows_clap" ]]; then
    bash "${here}/windows/make-windows.sh" "$windows_module" "$windows_clap" "${work}/stage" "$out_dir"
fi

(cd "$out_dir" && rm -f SHA256SUMS && find . -maxdepth 1 -type f -name 'osprane-vovu*' -printf '%P\n' | sort | xargs -d '\n' sha256sum >SHA256SUMS)
# Every artefact dated like its contents, the release time.
find "$out_dir" -maxdepth 1 -type f \( -name 'osprane-vovu*' -o -name SHA256SUMS \) -exec touch -d "@${SOURCE_DATE_EPOCH}" {} +
vovu_log "${out_dir}/SHA256SUMS"
