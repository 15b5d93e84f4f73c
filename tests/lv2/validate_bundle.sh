#!/usr/bin/env bash
# Runs the LV2 project's validator (lv2_validate, from Debian's lv2-dev with
# sord_validate from sordi) over every Turtle file of a built LV2 bundle and
# fails on any error or warning it reports.
#   validate_bundle.sh BUNDLE_DIR
# The validator cannot read paths with spaces, so the Turtle files are copied
# to a folder of a plain name first.
set -euo pipefail
bundle="${1:?usage: validate_bundle.sh BUNDLE_DIR}"
for tool in lv2_validate sord_validate; do
    command -v "$tool" >/dev/null || { echo "validate_bundle: $tool is not installed (tools/setup.sh installs lv2-dev and sordi)" >&2; exit 1; }
done
[ -d "$bundle" ] || { echo "validate_bundle: no bundle at $bundle" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bundle.lv2"
shopt -s nullglob
ttl=("$bundle"/*.ttl)
[ ${#ttl[@]} -gt 0 ] || { echo "validate_bundle: no Turtle files in $bundle" >&2; exit 1; }
cp "${ttl[@]}" "$work/bundle.lv2/"

status=0
output="$(cd "$work" && lv2_validate bundle.lv2/*.ttl 2>&1)" || status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ] || grep -qiE '^(error|warning):' <<<"$output"; then
    echo "validate_bundle: lv2_validate reported problems (exit status $status)" >&2
    exit 1
fi
