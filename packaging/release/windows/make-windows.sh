#!/usr/bin/env bash
# The Windows artefacts from the Windows build and the staged Linux tree
# (stage-linux.sh, for the factory presets, which only a native build can
# write), into OUT_DIR:
#   osprane-vovu-VERSION-windows-x64.zip        the VST3 bundle with the Windows
#                                               module, the CLAP, the presets,
#                                               INSTALL.txt and the licences
#   osprane-vovu-VERSION-windows-x64-setup.exe  the same through an installer
#                                               made with makensis
#   make-windows.sh MODULE CLAP LINUX_STAGE OUT_DIR
# MODULE is the Windows build's "Osprane Vovu.vst3" module file (the one in
# Contents/x86_64-win), CLAP its "Osprane Vovu.clap".
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../common.sh"
module="$1" clap="$2" linux_stage="$3" out_dir="$4"
name="osprane-vovu-${vovu_version}-windows-x64"
presets="${linux_stage}/usr/share/vst3/presets/Corvain Audio/Osprane Vovu"
for file in "$module" "$clap"; do
    [[ -f "$file" ]] || { echo "no Windows build at ${file} (tools/windows/build-windows.sh)" >&2; exit 1; }
done
[[ -d "$presets" ]] || { echo "no factory presets in ${linux_stage}" >&2; exit 1; }
command -v makensis >/dev/null || { echo "makensis is not installed (apt-get install nsis)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="${work}/zip/${name}"
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }

mkdir -p "${stage}/VST3/Osprane Vovu.vst3/Contents/x86_64-win" "${stage}/CLAP" "${stage}/Presets"
cp "$module" "${stage}/VST3/Osprane Vovu.vst3/Contents/x86_64-win/"
cp "$clap" "${stage}/CLAP/"
cp "$presets"/*.vstpreset "${stage}/Presets/"
vovu_stage_licences "$stage" windows
# Text files with Windows line ends; LICENSE as .txt so that a double click opens it.
crlf "${stage}/LICENSE" "${stage}/LICENSE.txt" && rm "${stage}/LICENSE"
crlf "${stage}/THIRD_PARTY.md" "${stage}/THIRD_PARTY.md.crlf" && mv "${stage}/THIRD_PARTY.md.crlf" "${stage}/THIRD_PARTY.md"
for licence in "${stage}"/licenses/*; do crlf "$licence" "${licence}.crlf" && mv "${licence}.crlf" "$licence"; done
sed "s/@VERSION@/${vovu_version}/g" "${here}/INSTALL.txt" | sed 's/\r*$/\r/' >"${stage}/INSTALL.txt"

mkdir -p "$out_dir"
out_dir="$(cd "$out_dir" && pwd)"
vovu_zip "${work}/zip" "${out_dir}/${name}.zip"
vovu_log "${out_dir}/${name}.zip"

# The uninstaller's list of the presets and licence texts it removes.
files="${work}/files.nsh"
{
    echo '!macro VOVU_DELETE_PRESETS DIR'
    for preset in "${stage}"/Presets/*.vstpreset; do echo "    Delete \"\${DIR}\\$(basename "$preset")\""; done
    echo '!macroend'
    echo '!macro VOVU_DELETE_LICENCES DIR'
    for licence in "${stage}"/licenses/*; do echo "    Delete \"\${DIR}\\$(basename "$licence")\""; done
    echo '!macroend'
} >"$files"
size_kb=$(( ($(du -sb "$stage" | cut -f1) + 1023) / 1024 ))
setup="${out_dir}/${name}-setup.exe"
makensis -V2 -NOCD -INPUTCHARSET UTF8 \
    "-DVERSION=${vovu_version}" "-DSTAGE=${stage}" "-DOUTFILE=${setup}" "-DFILES=${files}" \
    "-DESTIMATED_SIZE_KB=${size_kb}" "${here}/installer.nsi" >"${work}/makensis.log" 2>&1 \
    || { cat "${work}/makensis.log" >&2; exit 1; }
touch -d "@${SOURCE_DATE_EPOCH}" "$setup"
vovu_log "$setup"
