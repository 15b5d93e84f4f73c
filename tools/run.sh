#!/usr/bin/env bash
# The main command. Sets up the machine, builds the plug-in (VST3, LV2 and
# CLAP), the standalone app, the factory presets and the vovu tool, installs
# each where Linux hosts look for it (~/.vst3 with the presets beside it,
# ~/.lv2, ~/.clap) and the app as a desktop program (~/.local/bin and
# ~/.local/share/applications), shows the plug-in as a host sees it in each
# format, renders the built-in phrase through it with a plot (and through a
# factory preset), and draws its editor. Run it as yourself or as root; under
# sudo, only the packages are installed as root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
source "$root/tools/as-sudo-user.sh"

bash "$root/tools/setup.sh"
if sudo_user_wanted; then
    run_as_sudo_user "$root/tools/run.sh" "$@"
fi

BUILD_DIR="$build_dir" BUILD_TARGETS="OspraneVovu_VST3 OspraneVovu_LV2 OspraneVovu_Standalone OspraneVovu_CLAP vovu vovu_presets" bash "$root/tools/build.sh"

# The build names its artefacts (the framework's artefact-file property and
# the project version) in one file.
declare -A built
while IFS='=' read -r key value; do
    [ -n "$key" ] && built[$key]="$value"
done < "$build_dir/vovu-artefacts.txt"
bundle="${built[bundle]}"
vovu="${built[vovu]}"

# Everything goes where Linux hosts look for it, for this user, through the
# build's install rules (packaging/CMakeLists.txt); a bundle from an earlier
# install is replaced whole.
installed="$HOME/.vst3/$(basename "$bundle")"
lv2_installed="$HOME/.lv2/$(basename "${built[lv2]}")"
clap_installed="$HOME/.clap/$(basename "${built[clap]}")"
preset_dir="$HOME/.vst3/presets/Corvain Audio/Osprane Vovu"
app_installed="$HOME/.local/bin/osprane-vovu"
desktop_entry="$HOME/.local/share/applications/osprane-vovu.desktop"
rm -rf "$installed" "$lv2_installed"
cmake --install "$build_dir" --component user --prefix "$HOME" >/dev/null

echo
echo "Installed Osprane Vovu ${built[version]} into $installed"
echo "          the CLAP into $clap_installed"
echo "          the LV2 into $lv2_installed"
echo "          $(ls "$preset_dir"/*.vstpreset | wc -l) factory presets into $preset_dir"
echo "          the app as $app_installed (menu entry $desktop_entry)"
echo

"$vovu" info --bundle "$installed"
echo
"$vovu" info --format lv2 --bundle "$lv2_installed"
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
echo "The plug-in (LV2):      $lv2_installed"
echo "The plug-in (CLAP):     $clap_installed"
echo "The app:                $app_installed (or Osprane Vovu in the applications menu)"
echo "The phrase through it:  $out_dir/phrase.wav"
echo "Its plot:               $out_dir/phrase.png"
echo "Through a preset:       $out_dir/preset.wav (Dub Siren Spiral, loaded from $preset_dir)"
echo "The editor:             $out_dir/editor.png"
