#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. Run it as yourself or as
# root; under sudo, only the packages are installed as root.
#   tools/test.sh              the normal build (build/)
#   tools/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer (build-sanitize/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/as-sudo-user.sh"

cmake_options=()
build_dir="${BUILD_DIR:-$root/build}"
if [ "${1:-}" = "--sanitize" ]; then
    build_dir="${BUILD_DIR:-$root/build-sanitize}"
    cmake_options+=(-DVOVU_SANITIZE=ON)
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

# The normal run also cross-builds the Windows module into the same bundle and
# checks it, natively and under Wine.
if [ "${1:-}" != "--sanitize" ]; then
    bundle="$build_dir/OspraneVovu_artefacts/${BUILD_TYPE:-RelWithDebInfo}/VST3/Osprane Vovu.vst3"
    cmake_options+=(-DVOVU_WINDOWS_BUNDLE="$bundle" -DVOVU_WINDOWS_HOST_TESTS="$root/build-win/tests/host/vovu_host_tests.exe"
                    -DVOVU_WINDOWS_CLAP="$root/build-win/OspraneVovu_artefacts/Release/CLAP/Osprane Vovu.clap"
                    -DVOVU_WINDOWS_CLAP_TESTS="$root/build-win/tests/clap/vovu_clap_tests.exe")
fi

# Every dependency is in place before the first configure, so that no
# configure step ever records a tool as missing.
bash "$root/tools/setup.sh"
if sudo_user_wanted; then
    [ -n "${bundle:-}" ] && bash "$root/tools/windows/setup-windows-deps.sh" --packages-only
    run_as_sudo_user "$root/tools/test.sh" "$@"
fi
if [ -n "${bundle:-}" ]; then
    VOVU_BUILD_LOCK= bash "$root/tools/windows/setup-windows-deps.sh" \
        "${VOVU_WINDOWS_DEPS_PREFIX:-$root/build-win/deps}"
fi
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
BUILD_DIR="$build_dir" bash "$root/tools/build.sh" "${cmake_options[@]}"
if [ -n "${bundle:-}" ]; then
    VOVU_BUILD_LOCK= bash "$root/tools/windows/build-windows.sh" "$bundle"
fi

(cd "$build_dir" && ctest --output-on-failure --parallel 2 --timeout 600)

# The normal run also builds the libFuzzer targets (clang, a tree of their
# own) and runs each one for a bounded time from its seed corpus.
if [ "${1:-}" != "--sanitize" ]; then
    bash "$root/tools/fuzz.sh"
fi
