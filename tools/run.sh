#!/usr/bin/env bash
# The main command. Sets up the machine, builds the plug-in and the vovu tool,
# installs the bundle where Linux hosts look for VST3 plug-ins (~/.vst3), shows
# it as a host sees it, renders the built-in phrase through it with a plot,
# and draws its editor. Run it as yourself or as root; under sudo, only the
# packages are installed as root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
source "$root/tools/as-sudo-user.sh"

bash "$root/tools/setup.sh"
if sudo_user_wanted; then
    run_as_sudo_user "$root/tools/run.sh" "$@"
fi

BUILD_DIR="$build_dir" BUILD_TARGETS="OspraneVovu_VST3 vovu vovu_presets" bash "$root/tools/build.sh"

# The build names its artefacts (the framework's artefact-file property and
# the project version) in one file.
declare -A built
while IFS='=' read -r key value; do
    [ -n "$key" ] && built[$key]="$value"
done < "$build_dir/vovu-artefacts.txt"
bundle="${built[bundle]}"
vovu="${built[vovu]}"

install_dir="$HOME/.vst3"
installed="$install_dir/$(basename "$bundle")"
mkdir -p "$install_dir"
rm -rf "$installed"
cp -R "$bundle" "$install_dir/"
echo
echo "Installed Osprane Vovu ${built[version]} into $installed"

# The factory presets go where VST3 hosts look for a vendor's presets.
preset_dir="$install_dir/presets/Corvain Audio/Osprane Vovu"
mkdir -p "$preset_dir"
cp "${built[presets]}"/*.vstpreset "$preset_dir/"
echo "Installed $(ls "${built[presets]}"/*.vstpreset | wc -l) factory presets into $preset_dir"
echo

"$vovu" info --bundle "$installed"
echo
"$vovu" presets
echo

out_dir="$build_dir/vovu-demo"
mkdir -p "$out_dir"
"$vovu" render --phrase "$out_dir/phrase.wav" --bundle "$installed" --plot "$out_dir/phrase.png"
"$vovu" render --phrase "$out_dir/preset.wav" --bundle "$installed" --preset "Dub Siren Spiral" --tail 12
"$vovu" snapshot "$out_dir/editor.png"

echo
echo "The plug-in:            $installed"
echo "The phrase through it:  $out_dir/phrase.wav"
echo "Its plot:               $out_dir/phrase.png"
echo "Through a preset:       $out_dir/preset.wav (Dub Siren Spiral, loaded from $preset_dir)"
echo "The editor:             $out_dir/editor.png"
