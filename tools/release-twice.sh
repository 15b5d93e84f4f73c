#!/usr/bin/env bash
# Checks that a release is reproducible: clones this checkout's HEAD into two
# fresh folders at different paths, runs tools/release.sh in each, and
# compares the artefacts' checksums. Takes two full release builds, so it is
# run by hand before a release rather than by tools/test.sh.
#   tools/release-twice.sh [WORK_DIR]
# WORK_DIR (default: a new temporary folder) keeps both clones and their
# dist/ folders for a look afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$(mktemp -d "${TMPDIR:-/tmp}/vovu-release-twice.XXXXXX")}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
commit="$(git -C "$root" rev-parse HEAD)"

for run in first second; do
    clone="${work}/${run}"
    rm -rf "$clone"
    git clone -q --no-local "$root" "$clone"
    git -C "$clone" checkout -q --detach "$commit"
    echo "== release from ${clone} (${commit})"
    bash "${clone}/tools/release.sh"
done

echo
echo "== checksums, first run against second"
status=0
while read -r sum name; do
    other="$(awk -v n="$name" '$2 == n {print $1}' "${work}/second/dist/SHA256SUMS")"
    if [[ "$sum" == "$other" ]]; then
        printf '  identical  %s\n' "$name"
    else
        printf '  DIFFERENT  %s\n' "$name"
        status=1
    fi
done <"${work}/first/dist/SHA256SUMS"
cmp -s "${work}/first/dist/SHA256SUMS" "${work}/second/dist/SHA256SUMS" || status=1
echo "both clones are kept in ${work}"
exit $status
