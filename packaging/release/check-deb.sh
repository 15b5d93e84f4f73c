#!/usr/bin/env bash
# Runs lintian on a built package; fails when it reports an error, and
# prints every tag it reports.
#   check-deb.sh PACKAGE.deb
set -euo pipefail
deb="$1"
command -v lintian >/dev/null || { echo "lintian is not installed (apt-get install lintian)" >&2; exit 1; }
report="$(lintian --no-cfg --display-info --fail-on none "$deb" 2>&1)"
[[ -n "$report" ]] && printf '%s\n' "$report"
if grep -q '^E: ' <<<"$report"; then
    echo "lintian reports errors in ${deb}" >&2
    exit 1
fi
echo "lintian: no errors in $(basename "$deb")"
