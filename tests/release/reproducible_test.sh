#!/usr/bin/env bash
# Packaging the same inputs a second time gives byte-identical artefacts:
# runs the packaging step again into a folder of its own and compares every
# checksum with the first run's.
#   reproducible_test.sh DIST SOURCE_DIR PACKAGE_ARGUMENTS...
set -euo pipefail
dist="$1" source="$2"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash "${source}/packaging/release/package.sh" "$@" --out "${work}/dist" >/dev/null
if diff "${dist}/SHA256SUMS" "${work}/dist/SHA256SUMS"; then
    echo "both runs gave byte-identical artefacts:"
    cat "${work}/dist/SHA256SUMS"
else
    echo "FAIL: the second run's artefacts differ (above: < first run, > second run)"
    exit 1
fi
