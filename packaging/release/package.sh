#!/usr/bin/env bash
# Makes the release artefacts from built trees, into OUT_DIR:
#   osprane-vovu-VERSION-linux-x86_64.tar.gz   (linux/make-tarball.sh)
#   osprane-vovu_VERSION_amd64.deb             (deb/make-deb.sh)
#   osprane-vovu-VERSION-windows-x64.zip       (windows/make-windows.sh, with a Windows build)
#   osprane-vovu-VERSION-windows-x64-setup.exe (the same)
#   SHA256SUMS                                 over all of them
#
#   package.sh --linux-build DIR [--windows-build DIR] --out DIR
#
# tools/release.sh runs it on fresh release builds; the packaging tests run it
# on the development build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/common.sh"

linux_build="" windows_build="" out_dir=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --linux-build) linux_build="$2"; shift ;;
        --windows-build) windows_build="$2"; shift ;;
        --out) out_dir="$2"; shift ;;
        *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
[[ -n "$linux_build" && -n "$out_dir" ]] || { echo "usage: package.sh --linux-build DIR [--windows-build DIR] --out DIR" >&2; exit 2; }

mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

vovu_log "version ${vovu_version}, file times $(date -u -d "@${SOURCE_DATE_EPOCH}" '+%Y-%m-%d %H:%M:%S UTC')"
bash "${here}/stage-linux.sh" "$linux_build" "${work}/stage"
bash "${here}/linux/make-tarball.sh" "${work}/stage" "$out_dir"
bash "${here}/deb/make-deb.sh" "${work}/stage" "$out_dir"
if [[ -n "$windows_build" ]]; then
    bash "${here}/windows/make-windows.sh" "$windows_build" "${work}/stage" "$out_dir"
fi

(cd "$out_dir" && rm -f SHA256SUMS && find . -maxdepth 1 -type f -name 'osprane-vovu*' -printf '%P\n' | sort | xargs -d '\n' sha256sum >SHA256SUMS)
touch -d "@${SOURCE_DATE_EPOCH}" "${out_dir}/SHA256SUMS"
vovu_log "${out_dir}/SHA256SUMS"
