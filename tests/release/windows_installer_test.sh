#!/usr/bin/env bash
# The Windows installer under Wine, silently (/S), in a Wine prefix made for
# the run: the files where hosts look, the uninstaller registered, the
# installed VST3 and CLAP loaded by the Windows builds of the host and CLAP
# tests; then the uninstaller (also /S) leaves none of it behind.
#   windows_installer_test.sh DIST SOURCE_DIR HOST_TESTS.exe CLAP_TESTS.exe
set -euo pipefail
dist="$1" source="$2" host_tests="$3" clap_tests="$4"
version="$(head -n 1 "${source}/VERSION")"
setup="${dist}/osprane-vovu-${version}-windows-x64-setup.exe"

wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
[[ -x "$wine" ]] || wine="$(command -v wine64)"
[[ -x "$wineserver" ]] || wineserver="$(command -v wineserver)"
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/vovu-setup-wine.XXXXXX")"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() { "$wineserver" -k >/dev/null 2>&1 || true; "$wineserver" -w >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
run() { "$wine" "$@"; local rc=$?; "$wineserver" -w; return $rc; }

"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
c="${WINEPREFIX}/drive_c"
snapshot() { (cd "$c" && find "Program Files" "Program Files (x86)" ProgramData -printf '%y %p\n' 2>/dev/null | grep -v -i '/temp/' | LC_ALL=C sort); }
before="$(snapshot)"

run "$setup" /S || fail "the installer exited with $?"

common="${c}/Program Files/Common Files"
presets="${c}/ProgramData/VST3 Presets/Corvain Audio/Osprane Vovu"
home="${c}/Program Files/Corvain Audio/Osprane Vovu"
installed=(
    "${common}/VST3/Osprane Vovu.vst3/Contents/x86_64-win/Osprane Vovu.vst3"
    "${common}/CLAP/Osprane Vovu.clap"
    "${presets}/Tube Slapback.vstpreset"
    "${home}/Uninstall.exe"
    "${home}/LICENSE.txt"
    "${home}/THIRD_PARTY.md"
    "${home}/licenses/ReadexPro-OFL.txt"
)
for path in "${installed[@]}"; do [[ -f "$path" ]] || fail "not installed: ${path#"$c/"}"; done
count=$(find "$presets" -name '*.vstpreset' 2>/dev/null | wc -l)
[[ "$count" == 18 ]] || fail "${count} presets installed, not 18"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Osprane Vovu'
registered="$("$wine" reg query "$key" 2>/dev/null | tr -d '\r')" || true
for value in "DisplayName    REG_SZ    Osprane Vovu" "DisplayVersion    REG_SZ    ${version}" "Publisher    REG_SZ    Corvain Audio" \
             "UninstallString    REG_SZ    \"C:\\Program Files\\Corvain Audio\\Osprane Vovu\\Uninstall.exe\"" \
             "QuietUninstallString    REG_SZ    \"C:\\Program Files\\Corvain Audio\\Osprane Vovu\\Uninstall.exe\" /S"; do
    grep -qF -- "$value" <<<"$registered" || fail "the program list lacks: ${value}"
done

# The installed plug-ins in the Windows host tests.
export VOVU_TEST_BUNDLE='C:\Program Files\Common Files\VST3\Osprane Vovu.vst3'
export VOVU_TEST_CLAP='C:\Program Files\Common Files\CLAP\Osprane Vovu.clap'
run "$host_tests" --gtest_color=no \
    --gtest_filter='HostedFactory.*:HostedPlugin.ScanListsOneDelayEffect:HostedPlugin.ProcessesAudioInTheDefaultLayout:HostedPlugin.EchoReturnsAtTheDelayTime' \
    || fail "the host tests failed on the installed VST3"
run "$clap_tests" --gtest_color=no \
    --gtest_filter='ClapFactory.*:ClapActivation.*:FormatsNull.*' \
    || fail "the CLAP tests failed on the installed CLAP"

run "${home}/Uninstall.exe" /S || fail "the uninstaller exited with $?"
for path in "${installed[@]}" "$presets" "$home" "${common}/VST3/Osprane Vovu.vst3"; do
    [[ ! -e "$path" ]] || fail "left behind: ${path#"$c/"}"
done
if "$wine" reg query "$key" >/dev/null 2>&1; then fail "still in the program list after the uninstall"; fi
after="$(snapshot)"
[[ "$before" == "$after" ]] || { fail "Program Files or ProgramData differ after the uninstall:"; diff <(echo "$before") <(echo "$after") || true; }

[[ $status == 0 ]] && echo "the installer installs, the plug-ins load, the uninstaller removes it all"
exit $status
