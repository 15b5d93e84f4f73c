#!/usr/bin/env bash
# The main command. Sets up the machine, builds the plug-in and the vovu tool,
# installs the bundle where Linux hosts look for VST3 plug-ins (~/.vst3) and
# the CLAP where they look for CLAP plug-ins (~/.clap), shows both as a host
# sees them, renders the built-in phrase through the VST3 with a plot, and
# draws its editor. Run it as yourself or as root; under sudo, only the
# packages are installed as root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
source "$root/tools/as-sudo-user.sh"

bash "$root/tools/setup.sh"
if sudo_user_wanted; then
    run_as_sudo_user "$root/tools/run.sh" "$@"
fi

BUILD_DIR="$build_dir" BUILD_TARGETS="OspraneVovu_VST3 OspraneVovu_CLAP vovu vovu_presets" bash "$root/tools/build.sh"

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

# The CLAP is one file; it is replaced whole through a temporary name.
clap_dir="$HOME/.clap"
clap_installed="$clap_dir/$(basename "${built[clap]}")"
mkdir -p "$clap_dir"
cp "${built[clap]}" "$clap_installed.partial"
mv -f "$clap_installed.partial" "$clap_installed"

echo
echo "Installed Osprane Vovu ${built[version]} into $installed"
echo "          and the CLAP into $clap_installed"

# The factory presets go where VST3 hosts look for a vendor's presets.
preset_dir="$install_dir/presets/Corvain Audio/Osprane Vovu"
mkdir -p "$preset_dir"
cp "${built[presets]}"/*.vstpreset "$preset_dir/"
echo "Installed $(ls "${built[presets]}"/*.vstpreset | wc -l) factory presets into $preset_dir"
echo

"$vovu" info --bundle "$installed"
echo
"$vovu" info --format clap --bundle "$clap_installed"
echo
"$vovu" presets
echo

out_dir="$build_dir/vovu-demo"
mkdir -p "$out_dir"
"$vovu" render --phrase "$out_dir/phrase.wav" --bundle "$installed" --plot "$out_dir/phrase.png"
"$vovu" render --phrase "$out_dir/preset.wav" --bundle "$installed" --preset "Dub Siren Spiral" --tail 12
"$vovu" snapshot "$out_dir/editor.png"

echo
echo "The plug-in (VST3):     $installed"
echo "The plug-in (CLAP):     $clap_installed"
echo "The phrase through it:  $out_dir/phrase.wav"
echo "Its plot:               $out_dir/phrase.png"
echo "Through a preset:       $out_dir/preset.wav (Dub Siren Spiral, loaded from $preset_dir)"
echo "The editor:             $out_dir/editor.png"
