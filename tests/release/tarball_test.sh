#!/usr/bin/env bash
# The Linux tarball's install.sh: into a temporary HOME that already holds a
# user's own files, the plug-in loaded from there in each format; a second
# install refuses to replace anything; --uninstall leaves the HOME exactly as
# it was, and a preset the user changed is kept. The same with --system into
# a temporary root.
#   tarball_test.sh DIST BUILD_DIR SOURCE_DIR
set -euo pipefail
dist="$1" build="$2" source="$3"
version="$(head -n 1 "${source}/VERSION")"
vovu="${build}/bin/vovu"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
bank="Corvain Audio/Osprane Vovu"

tar -xzf "${dist}/osprane-vovu-${version}-linux-x86_64.tar.gz" -C "$work"
kit="${work}/osprane-vovu-${version}-linux-x86_64"
# Every entry with its type and mode, and each file's size (a folder's own
# size depends on the file system's history).
snapshot() { (cd "$1" && find . \( -type d -printf 'd %m %p\n' \) -o -printf '%y %m %s %p\n' | LC_ALL=C sort); }

# ------------------------------------------------------------- per user --
export HOME="${work}/home"
mkdir -p "${HOME}/.vst3/presets/${bank}" "${HOME}/.local/bin" "${HOME}/.config"
echo "my own" >"${HOME}/.vst3/presets/${bank}/My Slapback.vstpreset"
echo "#!/bin/sh" >"${HOME}/.local/bin/other-tool"
before="$(snapshot "$HOME")"

out="$(bash "${kit}/install.sh" 2>&1)" || fail "install.sh failed: ${out}"
# where | what must be there
installed=(
    ".vst3/Osprane Vovu.vst3/Contents/x86_64-linux/Osprane Vovu.so"
    ".lv2/Osprane Vovu.lv2/manifest.ttl"
    ".lv2/Osprane Vovu.lv2/presets.ttl"
    ".clap/Osprane Vovu.clap"
    ".local/bin/osprane-vovu"
    ".vst3/presets/${bank}/Tube Slapback.vstpreset"
    ".local/share/applications/osprane-vovu.desktop"
    ".local/share/icons/hicolor/scalable/apps/osprane-vovu.svg"
    ".local/share/doc/osprane-vovu/LICENSE"
    ".local/share/osprane-vovu/install-manifest"
)
for path in "${installed[@]}"; do [[ -f "${HOME}/${path}" ]] || fail "not installed: ~/${path}"; done
[[ -x "${HOME}/.local/bin/osprane-vovu" ]] || fail "the app is not executable"
grep -qx "Exec=\"${HOME}/.local/bin/osprane-vovu\"" "${HOME}/.local/share/applications/osprane-vovu.desktop" \
    || fail "the menu entry does not name the installed app"
count=$(find "${HOME}/.vst3/presets/${bank}" -name '*.vstpreset' | wc -l)
[[ "$count" == 19 ]] || fail "${count} presets beside the user's own, not 18 + 1"

# Loaded from where the install put them, each rendering the phrase.
# format | installed | what to render
formats=(
    "vst3|${HOME}/.vst3/Osprane Vovu.vst3|--phrase"
    "lv2|${HOME}/.lv2/Osprane Vovu.lv2|--phrase"
    "clap|${HOME}/.clap/Osprane Vovu.clap|--phrase"
)
for row in "${formats[@]}"; do
    IFS='|' read -r format installed input <<<"$row"
    if info="$("$vovu" info --format "$format" --bundle "$installed" 2>&1)" && grep -q 'Corvain Audio' <<<"$info"; then
        "$vovu" render "$input" "${work}/${format}.wav" --format "$format" --bundle "$installed" >/dev/null 2>&1 \
            || fail "${format}: render failed"
        echo "${format}: loaded from ~/${installed#"$HOME/"}, the phrase rendered through it"
    else
        fail "${format}: vovu info failed: ${info}"
    fi
done

# A second install replaces nothing.
if bash "${kit}/install.sh" >/dev/null 2>&1; then fail "a second install went ahead"; fi

out="$(bash "${kit}/install.sh" --uninstall 2>&1)" || fail "uninstall failed: ${out}"
after="$(snapshot "$HOME")"
[[ "$before" == "$after" ]] || { fail "the HOME differs after the uninstall:"; diff <(echo "$before") <(echo "$after") || true; }

# A factory preset the user saved over is kept, and so is its folder.
bash "${kit}/install.sh" >/dev/null
echo "changed" >>"${HOME}/.vst3/presets/${bank}/Tube Slapback.vstpreset"
out="$(bash "${kit}/install.sh" --uninstall 2>&1)"
grep -q "kept (changed since the install): .*Tube Slapback.vstpreset" <<<"$out" || fail "the changed preset was not named: ${out}"
[[ -f "${HOME}/.vst3/presets/${bank}/Tube Slapback.vstpreset" ]] || fail "the changed preset was removed"
[[ ! -e "${HOME}/.vst3/Osprane Vovu.vst3" ]] || fail "the VST3 was left behind"
rm "${HOME}/.vst3/presets/${bank}/Tube Slapback.vstpreset"
[[ "$before" == "$(snapshot "$HOME")" ]] || fail "the second uninstall left more than the changed preset"

# ----------------------------------------------------------- system-wide --
sysroot="${work}/sysroot"
mkdir -p "${sysroot}/usr/lib"
sys_before="$(snapshot "$sysroot")"
bash "${kit}/install.sh" --system --root "$sysroot" >/dev/null || fail "install --system failed"
system_paths=(
    "usr/local/lib/vst3/Osprane Vovu.vst3/Contents/x86_64-linux/Osprane Vovu.so"
    "usr/local/lib/lv2/Osprane Vovu.lv2/manifest.ttl"
    "usr/lib/clap/Osprane Vovu.clap"
    "usr/local/bin/osprane-vovu"
    "usr/local/share/vst3/presets/${bank}/Tube Slapback.vstpreset"
    "usr/local/share/applications/osprane-vovu.desktop"
)
for path in "${system_paths[@]}"; do [[ -f "${sysroot}/${path}" ]] || fail "not installed: /${path}"; done
grep -qx 'Exec="/usr/local/bin/osprane-vovu"' "${sysroot}/usr/local/share/applications/osprane-vovu.desktop" \
    || fail "the system menu entry does not name /usr/local/bin/osprane-vovu"
"$vovu" info --format clap --bundle "${sysroot}/usr/lib/clap/Osprane Vovu.clap" >/dev/null 2>&1 || fail "the system CLAP does not load"
bash "${kit}/install.sh" --system --root "$sysroot" --uninstall >/dev/null || fail "uninstall --system failed"
[[ "$sys_before" == "$(snapshot "$sysroot")" ]] || { fail "the system root differs after the uninstall:"; diff <(echo "$sys_before") <(snapshot "$sysroot") || true; }

[[ $status == 0 ]] && echo "install.sh installs, loads and uninstalls cleanly, per user and system-wide"
exit $status
