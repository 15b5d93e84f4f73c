#!/usr/bin/env bash
# The vendored LV2 client is the framework's file with the patches its SOURCE
# lists, in that order, and nothing else.
#   client_patches.sh FRAMEWORK_MODULES_DIR VENDORED_DIR
set -euo pipefail
modules="${1:?usage: client_patches.sh FRAMEWORK_MODULES_DIR VENDORED_DIR}"
vendored="$(cd "${2:?usage: client_patches.sh FRAMEWORK_MODULES_DIR VENDORED_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/LV2"
cp "$modules/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp" "$work/LV2/"
mapfile -t patches < <(grep -oE 'patches/[0-9]{4}-[A-Za-z0-9-]+\.patch' "$vendored/SOURCE")
[ ${#patches[@]} -gt 0 ] || { echo "client_patches: SOURCE lists no patches" >&2; exit 1; }
[ ${#patches[@]} -eq "$(ls "$vendored"/patches/*.patch | wc -l)" ] || { echo "client_patches: SOURCE and patches/ differ" >&2; exit 1; }
for p in "${patches[@]}"; do
    (cd "$work" && patch -p1 --quiet --forward < "$vendored/$p") || { echo "client_patches: $p does not apply" >&2; exit 1; }
done
cmp "$work/LV2/juce_LV2_Client.cpp" "$vendored/juce_LV2_Client.cpp"
