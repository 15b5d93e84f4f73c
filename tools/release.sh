#!/usr/bin/env bash
# Makes every release artefact of this commit into dist/:
#   osprane-vovu-VERSION-linux-x86_64.tar.gz     VST3, LV2, CLAP, the app and the
#                                                presets, with install.sh
#   osprane-vovu_VERSION_amd64.deb               the Debian package
#   osprane-vovu-VERSION-windows-x64.zip         the Windows VST3, CLAP and presets
#   osprane-vovu-VERSION-windows-x64-setup.exe   the same as an installer
#   SHA256SUMS
# from build trees of its own (build-release/, build-release-win/), made anew
# each time. Refuses to run when CHANGELOG.md's top entry is not for VERSION,
# or when the checkout has changes that are not committed (--allow-dirty
# lets it go on).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
allow_dirty=0
for arg in "$@"; do
    case "$arg" in
        --allow-dirty) allow_dirty=1 ;;
        *) echo "usage: tools/release.sh [--allow-dirty]" >&2; exit 2 ;;
    esac
done

version="$(head -n 1 VERSION)"
changelog_version="$(sed -n 's/^## \[\([^]]*\)\].*/\1/p' CHANGELOG.md | head -n 1)"
if [[ "$changelog_version" != "$version" ]]; then
    echo "release: CHANGELOG.md's top entry is for '${changelog_version}', VERSION says '${version}'; write this version's notes first" >&2
    exit 1
fi
if [[ $allow_dirty == 0 && -n "$(git status --porcelain --untracked-files=normal)" ]]; then
    echo "release: the checkout has uncommitted changes; a release is made from a commit (--allow-dirty to go on anyway)" >&2
    exit 1
fi

bash tools/setup.sh

export SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
lock="${VOVU_BUILD_LOCK-/tmp/juce-build.lock}"
locked() { if [[ -n "$lock" ]]; then flock "$lock" nice "$@"; else nice "$@"; fi; }

linux_build="${root}/build-release"
windows_build="${root}/build-release-win"
rm -rf "$linux_build" "$windows_build" "${root}/dist"

# The Linux build: the optimised configuration the tests run (RelWithDebInfo,
# with NDEBUG), stripped when staged; no tests or benchmarks. Linked without a
# build ID: the linker hashes the whole file into it, debug information with
# the build folder's path included, so the same code built in another folder
# would differ by it even after stripping.
no_build_id=-Wl,--build-id=none
locked env BUILD_DIR="$linux_build" BUILD_TYPE=RelWithDebInfo \
    BUILD_TARGETS="OspraneVovu_VST3 OspraneVovu_LV2 OspraneVovu_Standalone OspraneVovu_CLAP vovu_presets" \
    bash tools/build.sh -DVOVU_BUILD_TESTS=OFF -DVOVU_BUILD_BENCH=OFF -DVOVU_BUILD_TOOLS=OFF \
        -DCMAKE_EXE_LINKER_FLAGS="$no_build_id" -DCMAKE_SHARED_LINKER_FLAGS="$no_build_id" \
        -DCMAKE_MODULE_LINKER_FLAGS="$no_build_id"
# The Windows build: build-windows.sh takes the lock around its own build.
VOVU_WINDOWS_BUILD_DIR="$windows_build" VOVU_BUILD_LOCK="$lock" bash tools/windows/build-windows.sh

bash packaging/release/package.sh --linux-build "$linux_build" --windows-build "$windows_build" --out "${root}/dist"
bash packaging/release/check-deb.sh "${root}/dist/osprane-vovu_${version}_amd64.deb"

echo
echo "Release ${version} in ${root}/dist:"
(cd dist && ls -l --time-style=+ | awk 'NR>1 {printf "  %10d  %s\n", $5, $NF}')
echo
cat dist/SHA256SUMS
