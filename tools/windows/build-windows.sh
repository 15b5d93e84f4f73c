#!/usr/bin/env bash
# Builds the 64-bit Windows VST3 of Osprane Vovu from this checkout with
# mingw-w64, in a build tree of its own, and optionally puts the module into
# an existing bundle (the Linux build's) next to the Linux binary.
#
# Usage: tools/windows/build-windows.sh [BUNDLE]
#   BUNDLE   an "Osprane Vovu.vst3" folder; the Windows module is copied to
#            BUNDLE/Contents/x86_64-win/Osprane Vovu.vst3
#
# Environment:
#   VOVU_WINDOWS_BUILD_DIR   the Windows build tree (default: build-win in the checkout)
#   VOVU_WINDOWS_DEPS_PREFIX the cross-built libraries (default: BUILD_DIR/deps)
#   VOVU_BUILD_LOCK          lock file serialising heavy builds (default: /tmp/juce-build.lock;
#                            empty: no lock, e.g. when the caller already holds it)
#
# Builds the module, the CLAP (BUILD_DIR/OspraneVovu_artefacts/Release/CLAP/
# Osprane Vovu.clap) and the Windows builds of the host-level and CLAP test
# programs (BUILD_DIR/tests/host/vovu_host_tests.exe,
# BUILD_DIR/tests/clap/vovu_clap_tests.exe), which tests/windows runs under Wine.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "${here}/../.." && pwd)"
build="${VOVU_WINDOWS_BUILD_DIR:-${root}/build-win}"
deps="${VOVU_WINDOWS_DEPS_PREFIX:-${build}/deps}"
lock="${VOVU_BUILD_LOCK-/tmp/juce-build.lock}"
config=Release
bundle_arg="${1:-}"

log() { printf '[windows] %s\n' "$*"; }

start=$(date +%s)
"${here}/setup-windows-deps.sh" "$deps"

log "configuring ${build}"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${root}/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DVOVU_WINDOWS_DEPS_PREFIX="$deps" \
    -DCMAKE_BUILD_TYPE="$config" \
    -DVOVU_BUILD_TESTS=ON \
    -DVOVU_BUILD_TOOLS=OFF \
    -DVOVU_BUILD_BENCH=OFF \
    -DVOVU_SANITIZE=OFF >"${build}/vovu-configure.log" 2>&1 \
    || { cat "${build}/vovu-configure.log" >&2; exit 1; }

targets=(OspraneVovu_VST3 OspraneVovu_CLAP)
all_targets="$(ninja -C "$build" -t targets all 2>/dev/null || true)"
for test_program in vovu_host_tests vovu_clap_tests; do
    if grep -qE "^${test_program}(\.exe)?:" <<<"$all_targets"; then
        targets+=("$test_program")
    fi
done

log "building ${targets[*]}"
if [[ -n "$lock" ]]; then
    flock "$lock" cmake --build "$build" --target "${targets[@]}"
else
    cmake --build "$build" --target "${targets[@]}"
fi

module="${build}/OspraneVovu_artefacts/${config}/VST3/Osprane Vovu.vst3/Contents/x86_64-win/Osprane Vovu.vst3"
[[ -f "$module" ]] || { echo "the build left no module at ${module}" >&2; exit 1; }
clap="${build}/OspraneVovu_artefacts/${config}/CLAP/Osprane Vovu.clap"
[[ -f "$clap" ]] || { echo "the build left no CLAP at ${clap}" >&2; exit 1; }

if [[ -n "$bundle_arg" ]]; then
    mkdir -p "${bundle_arg}/Contents/x86_64-win"
    cp -f "$module" "${bundle_arg}/Contents/x86_64-win/Osprane Vovu.vst3"
    log "copied the Windows module into ${bundle_arg}"
fi

log "done in $(( $(date +%s) - start )) s"
log "module:     ${module}"
log "CLAP:       ${clap}"
if [[ -f "${build}/tests/host/vovu_host_tests.exe" ]]; then
    log "host tests: ${build}/tests/host/vovu_host_tests.exe"
fi
if [[ -f "${build}/tests/clap/vovu_clap_tests.exe" ]]; then
    log "CLAP tests: ${build}/tests/clap/vovu_clap_tests.exe"
fi
