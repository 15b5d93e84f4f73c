#!/usr/bin/env bash
# Installs the Readex Pro font files that the build embeds into the plug-in,
# from the npm package pinned by package.json and package-lock.json at the
# root of the checkout, into node_modules/ there. Quick when they are present.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
package="${root}/node_modules/@expo-google-fonts/readex-pro"
wanted="$(sed -n 's/.*"@expo-google-fonts\/readex-pro": *"\([^"]*\)".*/\1/p' "${root}/package.json")"

installed=""
[[ -f "${package}/package.json" ]] && installed="$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "${package}/package.json" | head -n 1)"

complete=1
for face in 200ExtraLight 300Light 400Regular 500Medium; do
    [[ -s "${package}/${face}/ReadexPro_${face}.ttf" ]] || complete=0
done

if [[ "$complete" == 1 && -n "$wanted" && "$installed" == "$wanted" ]]; then
    exit 0
fi

command -v npm >/dev/null || { echo "fonts: npm is not installed (apt-get install npm)" >&2; exit 1; }
echo "fonts: installing @expo-google-fonts/readex-pro ${wanted} with npm ci"
cd "$root"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
