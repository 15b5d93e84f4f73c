#!/usr/bin/env bash
# Installs Osprane Vovu from this folder.
#
#   ./install.sh               for you alone: ~/.vst3, ~/.lv2, ~/.clap,
#                              ~/.local/bin and ~/.vst3/presets/...
#   ./install.sh --system      for every user of this machine (run as root)
#   ./install.sh --uninstall [--system]
#                              removes exactly what the install put there
#   --root DIR                 installs below DIR instead of / (for a staging
#                              tree or a test)
#
# The install writes a manifest of every file and folder it created, with
# each file's SHA-256; the uninstall removes those files that still hold what
# was installed, then those folders that are empty, and keeps anything else.
# Nothing that already exists is replaced: the install stops and names it.
set -euo pipefail
umask 022

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bank="Corvain Audio/Osprane Vovu"
mode=install scope=user root=""

usage() { sed -n '2,16p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; }
while [[ $# -gt 0 ]]; do
    case "$1" in
        --system) scope=system ;;
        --uninstall) mode=uninstall ;;
        --root) [[ $# -ge 2 ]] || { usage >&2; exit 2; }; root="${2%/}"; shift ;;
        -h|--help) usage; exit 0 ;;
        *) echo "install.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

# Where each format goes. Per user: the folders each host searches in the
# home folder. System-wide: VST3 and LV2 hosts search /usr/local/lib as well
# as /usr/lib, and /usr/local is the administrator's own tree, where no
# Debian package writes; CLAP hosts search only /usr/lib/clap.
if [[ "$scope" == user ]]; then
    [[ -n "${HOME:-}" ]] || { echo "install.sh: HOME is not set" >&2; exit 1; }
    home="${root}${HOME%/}"
    vst3_dir="${home}/.vst3"
    lv2_dir="${home}/.lv2"
    clap_dir="${home}/.clap"
    bin_dir="${home}/.local/bin"
    share_dir="${home}/.local/share"
    preset_dir="${home}/.vst3/presets/${bank}"
else
    vst3_dir="${root}/usr/local/lib/vst3"
    lv2_dir="${root}/usr/local/lib/lv2"
    clap_dir="${root}/usr/lib/clap"
    bin_dir="${root}/usr/local/bin"
    share_dir="${root}/usr/local/share"
    preset_dir="${share_dir}/vst3/presets/${bank}"
fi
if [[ "$scope" == system && -z "$root" && "$(id -u)" != 0 ]]; then
    echo "install.sh: --system writes into /usr/local and /usr/lib/clap; run it as root (sudo)" >&2
    exit 1
fi
apps_dir="${share_dir}/applications"
icon_dir="${share_dir}/icons/hicolor/scalable/apps"
doc_dir="${share_dir}/doc/osprane-vovu"
manifest_dir="${share_dir}/osprane-vovu"
manifest="${manifest_dir}/install-manifest"

# ------------------------------------------------------------ uninstall --
if [[ "$mode" == uninstall ]]; then
    [[ -f "$manifest" ]] || { echo "install.sh: nothing to uninstall (no ${manifest})"; exit 0; }
    mapfile -t lines <"$manifest"
    rm -f "$manifest"
    kept=0 dirs=()
    for line in "${lines[@]}"; do
        IFS=$'\t' read -r kind sum path <<<"$line"
        if [[ "$kind" == dir ]]; then dirs+=("$path"); continue; fi
        [[ "$kind" == file && ( -e "$path" || -L "$path" ) ]] || continue
        if [[ -f "$path" && ! -L "$path" && "$(sha256sum "$path" | cut -d' ' -f1)" == "$sum" ]]; then
            rm -f "$path"
        else
            echo "kept (changed since the install): ${path}"
            kept=1
        fi
    done
    # Folders the install made, deepest first, if nothing else is in them.
    if [[ ${#dirs[@]} -gt 0 ]]; then
        while IFS= read -r dir; do
            rmdir "$dir" 2>/dev/null || true
        done < <(printf '%s\n' "${dirs[@]}" | sort -r)
    fi
    echo "Osprane Vovu uninstalled$([[ $kept == 1 ]] && echo ' (changed files kept)')."
    exit 0
fi

# -------------------------------------------------------------- install --
if [[ -f "$manifest" ]]; then
    echo "install.sh: Osprane Vovu is already installed here (${manifest}); run ./install.sh --uninstall$([[ $scope == system ]] && echo ' --system') first" >&2
    exit 1
fi

# Source -> destination, one pair per line.
plan=()
add_tree() {  # every file below SRC, to the same place below DEST
    local src="$1" dest="$2" file
    while IFS= read -r -d '' file; do
        plan+=("${src}/${file}"$'\t'"${dest}/${file}")
    done < <(cd "$src" && find . -type f -printf '%P\0' | sort -z)
}
add_tree "${here}/vst3" "$vst3_dir"
add_tree "${here}/lv2" "$lv2_dir"
add_tree "${here}/clap" "$clap_dir"
add_tree "${here}/presets" "$preset_dir"
plan+=("${here}/bin/osprane-vovu"$'\t'"${bin_dir}/osprane-vovu")
plan+=("${here}/share/osprane-vovu.svg"$'\t'"${icon_dir}/osprane-vovu.svg")
for doc in LICENSE THIRD_PARTY.md; do plan+=("${here}/${doc}"$'\t'"${doc_dir}/${doc}"); done
add_tree "${here}/licenses" "${doc_dir}/licenses"
desktop="${apps_dir}/osprane-vovu.desktop"

# Nothing already there is replaced.
clash=0
for pair in "${plan[@]}" "-"$'\t'"$desktop"; do
    dest="${pair#*$'\t'}"
    if [[ -e "$dest" || -L "$dest" ]]; then echo "already there, not replaced: ${dest}" >&2; clash=1; fi
done
[[ $clash == 0 ]] || { echo "install.sh: nothing was installed; move those files away first" >&2; exit 1; }

# Every folder and file this install makes goes into the manifest as soon as
# it is made, so that even an install that failed half-way can be removed.
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$manifest"; }
make_dir() {
    local dir="$1" missing=() i
    while [[ ! -d "$dir" ]]; do missing+=("$dir"); dir="$(dirname "$dir")"; done
    for (( i=${#missing[@]}-1; i>=0; i-- )); do
        mkdir "${missing[$i]}"
        made+=("${missing[$i]}")
        [[ -f "$manifest" ]] && record dir - "${missing[$i]}"
    done
    return 0
}
made=()
trap 'echo "install.sh: the install failed; ./install.sh --uninstall$([[ $scope == system ]] && echo " --system") removes what it wrote" >&2' ERR
make_dir "$manifest_dir"
: >"$manifest"
for dir in "${made[@]}"; do record dir - "$dir"; done
for pair in "${plan[@]}"; do
    src="${pair%%$'\t'*}" dest="${pair#*$'\t'}"
    make_dir "$(dirname "$dest")"
    cp "$src" "$dest"
    if [[ -x "$src" ]]; then chmod 755 "$dest"; else chmod 644 "$dest"; fi
    record file "$(sha256sum "$dest" | cut -d' ' -f1)" "$dest"
done
# The menu entry names the app where this install put it.
make_dir "$apps_dir"
app="${bin_dir#"$root"}/osprane-vovu"
sed "s|@APP@|${app}|" "${here}/share/osprane-vovu.desktop.in" >"$desktop"
chmod 644 "$desktop"
record file "$(sha256sum "$desktop" | cut -d' ' -f1)" "$desktop"
trap - ERR

echo "Osprane Vovu installed:"
echo "  VST3     ${vst3_dir}/Osprane Vovu.vst3"
echo "  LV2      ${lv2_dir}/Osprane Vovu.lv2"
echo "  CLAP     ${clap_dir}/Osprane Vovu.clap"
echo "  presets  ${preset_dir}"
echo "  app      ${bin_dir}/osprane-vovu (and Osprane Vovu in the applications menu)"
echo "  manifest ${manifest} (./install.sh --uninstall$([[ $scope == system ]] && echo ' --system') removes all of it)"
