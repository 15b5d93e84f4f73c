#!/usr/bin/env bash
# Stages the Linux artefacts of a build for packaging: the build's own
# install rules (component "system", prefix /usr) into STAGE, then only what
# a Linux user runs is kept (the VST3 bundle's Linux binary, no module for
# another platform) and every binary is stripped of its symbols and debug
# information.
#   stage-linux.sh BUILD_DIR STAGE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$1" stage="$2"

[[ -f "${build}/vovu-artefacts.txt" ]] || { echo "${build} is not a configured build (no vovu-artefacts.txt)" >&2; exit 1; }
rm -rf "$stage"
mkdir -p "$stage"
DESTDIR="$stage" cmake --install "$build" --component system --prefix /usr >/dev/null

bundle="${stage}/usr/lib/vst3/Osprane Vovu.vst3"
[[ -d "$bundle" ]] || { echo "the install left no VST3 bundle at ${bundle}" >&2; exit 1; }
# The development bundle also holds the Windows module beside the Linux one.
find "${bundle}/Contents" -mindepth 1 -maxdepth 1 -type d ! -name x86_64-linux ! -name Resources -exec rm -rf {} +

count=$(find "${stage}/usr/share/vst3/presets" -name '*.vstpreset' | wc -l)
[[ "$count" -gt 0 ]] || { echo "the install left no factory presets" >&2; exit 1; }

# Stripped binaries carry neither the build's paths in debug information nor
# symbols the hosts do not need.
while IFS= read -r -d '' file; do
    if [[ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" == '177ELF' ]]; then
        strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
    fi
done < <(find "$stage" -type f -print0)
vovu_normalise_tree "$stage"
