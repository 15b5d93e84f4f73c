#!/usr/bin/env bash
# The Linux tarball from a staged tree (stage-linux.sh):
# osprane-vovu-VERSION-linux-x86_64.tar.gz in OUT_DIR, holding the VST3, the
# LV2, the CLAP, the app, the VST3 presets, install.sh, INSTALL.md and the
# licences.
#   make-tarball.sh STAGE OUT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
stage="$1" out_dir="$2"
name="osprane-vovu-${vovu_version}-linux-x86_64"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
top="${work}/${name}"
usr="${stage}/usr"

mkdir -p "${top}/vst3" "${top}/lv2" "${top}/clap" "${top}/bin" "${top}/presets" "${top}/share"
cp -a "${usr}/lib/vst3/Osprane Vovu.vst3" "${top}/vst3/"
cp -a "${usr}/lib/lv2/Osprane Vovu.lv2" "${top}/lv2/"
cp -a "${usr}/lib/clap/Osprane Vovu.clap" "${top}/clap/"
cp -a "${usr}/bin/osprane-vovu" "${top}/bin/"
cp -a "${usr}/share/vst3/presets/Corvain Audio/Osprane Vovu/." "${top}/presets/"
cp "${vovu_release_root}/packaging/linux/osprane-vovu.desktop.in" "${vovu_release_root}/packaging/linux/osprane-vovu.svg" "${top}/share/"
cp "${vovu_release_dir}/linux/install.sh" "${top}/"
sed "s/@VERSION@/${vovu_version}/g" "${vovu_release_dir}/linux/INSTALL.md" >"${top}/INSTALL.md"
vovu_stage_licences "$top"

mkdir -p "$out_dir"
vovu_tar_gz "$work" "$name" "${out_dir}/${name}.tar.gz"
vovu_log "${out_dir}/${name}.tar.gz"
