#!/usr/bin/env bash
# Sets up, builds the plug-in, installs it where Linux hosts look for VST3
# plug-ins (~/.vst3) and shows it as a host sees it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
BUILD_DIR="$build_dir" bash "$root/tools/build.sh"

bundle="$(find "$build_dir/OspraneVovu_artefacts" -maxdepth 3 -type d -name 'Osprane Vovu.vst3' | head -n 1)"
install_dir="$HOME/.vst3"
mkdir -p "$install_dir"
rm -rf "$install_dir/Osprane Vovu.vst3"
cp -R "$bundle" "$install_dir/"
echo "Installed $install_dir/Osprane Vovu.vst3"
echo

"$build_dir/tools/vovu-host" "$install_dir/Osprane Vovu.vst3"
