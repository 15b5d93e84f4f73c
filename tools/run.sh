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

lv2_dir="$HOME/.lv2"
lv2_installed="$lv2_dir/$(basename "${built[lv2]}")"
mkdir -p "$lv2_dir"
rm -rf "$lv2_installed"
cp -R "${built[lv2]}" "$lv2_dir/"
echo "Installed the LV2 into $lv2_installed"

# The app as a desktop program: the binary in ~/.local/bin, its entry in the
# desktop's application menu.
app_installed="$HOME/.local/bin/osprane-vovu"
desktop_entry="$HOME/.local/share/applications/osprane-vovu.desktop"
mkdir -p "$(dirname "$app_installed")" "$(dirname "$desktop_entry")"
cp -f "${built[app]}" "$app_installed.new" && mv -f "$app_installed.new" "$app_installed"
sed "s|@APP@|$app_installed|" "$root/tools/osprane-vovu.desktop.in" >"$desktop_entry.new" && mv -f "$desktop_entry.new" "$desktop_entry"
echo "Installed the app as $app_installed (menu entry $desktop_entry)"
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
