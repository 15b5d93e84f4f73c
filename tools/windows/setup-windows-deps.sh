#!/usr/bin/env bash
# Prepares this Debian machine for the 64-bit Windows cross-build:
#   - installs the mingw-w64 compilers and binutils (posix thread model), the
#     cross-built zlib, Wine and the tools the build needs (only when missing);
#   - cross-builds static libpng, libjpeg-turbo and Expat from Debian's own
#     source packages into PREFIX (only when PREFIX does not hold them yet).
#
# Usage: tools/windows/setup-windows-deps.sh PREFIX
#        tools/windows/setup-windows-deps.sh --packages-only   (the apt part only;
#        tools/test.sh runs it as root under sudo, then the rest as the user)
#
# apt is pointed at a sources list, state and cache folder of its own under
# PREFIX for the source downloads; the machine's apt configuration is left as
# it is. Running it again when everything is in place takes a second.
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 PREFIX | --packages-only" >&2
    exit 2
fi
packages_only=false
[[ "$1" == "--packages-only" ]] && packages_only=true

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "${here}/../.." && pwd)"
toolchain="${root}/cmake/toolchains/mingw-w64-x86_64.cmake"
if ! $packages_only; then
    mkdir -p "$1"
    prefix="$(cd "$1" && pwd)"
fi
# Heavy builds on this machine take turns through this lock; empty: no lock.
lock="${VOVU_BUILD_LOCK-/tmp/juce-build.lock}"

# Bump when the way the libraries are built changes: PREFIX is rebuilt.
deps_recipe=6

log() { printf '[windows-deps] %s\n' "$*"; }

# ---------------------------------------------------------------- packages --
packages=(
    gcc-mingw-w64-x86-64-posix
    g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    wine64
    wine
    dpkg-dev
    cmake
    ninja-build
    ccache
    xz-utils
    googletest
)

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# Root installs directly; anyone else goes through sudo.
as_root=()
[[ "$(id -u)" -ne 0 ]] && as_root=(sudo)
if (( ${#missing[@]} )); then
    log "installing ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

$packages_only && exit 0
stamp="${prefix}/.vovu-windows-deps-${deps_recipe}"
if [[ -f "$stamp" ]]; then
    log "static libpng, libjpeg-turbo and Expat already in ${prefix}"
    exit 0
fi

# ----------------------------------------------------- Debian source trees --
work="${prefix}/src"
apt_dir="${work}/apt"
mkdir -p "${apt_dir}/sources.list.d" "${apt_dir}/preferences.d" \
         "${apt_dir}/state/lists/partial" "${apt_dir}/cache/archives/partial"
: > "${apt_dir}/sources.list"

# deb-src twins of the machine's Debian entries, in both of apt's formats.
src_parts="${apt_dir}/sources.list.d"
rm -f "${src_parts}"/*
for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    grep -qiE '^URIs:.*debian' "$f" || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$f" > "${src_parts}/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    grep -E '^[[:space:]]*deb[[:space:]]' "$f" | grep -i debian \
        | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >> "${apt_dir}/sources.list" || true
done

apt_opts=(
    -o "Dir::Etc::SourceList=${apt_dir}/sources.list"
    -o "Dir::Etc::SourceParts=${src_parts}"
    -o "Dir::Etc::PreferencesParts=${apt_dir}/preferences.d"
    -o "Dir::State=${apt_dir}/state"
    -o "Dir::Cache=${apt_dir}/cache"
    -o "APT::Sandbox::User=root"
)

log "reading Debian's source indices"
apt-get "${apt_opts[@]}" update -qq

# Unpacks the newest version of a source package that the mirror serves
# (an index can name a version whose files are not there yet) into
# ${work}/NAME and prints nothing.
fetch_source() {
    local name="$1" version dir
    rm -rf "${work:?}/${name}" "${work}/${name}.fetch"
    mkdir -p "${work}/${name}.fetch"
    while read -r version; do
        log "fetching ${name} ${version}"
        if (cd "${work}/${name}.fetch" \
              && apt-get "${apt_opts[@]}" source -qq "${name}=${version}" >/dev/null 2>&1); then
            dir="$(find "${work}/${name}.fetch" -mindepth 1 -maxdepth 1 -type d | head -n1)"
            mv "$dir" "${work}/${name}"
            rm -rf "${work}/${name}.fetch"
            return 0
        fi
        rm -rf "${work:?}/${name}.fetch"/*
    done < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$name" \
                 | awk '/^Version:/ { print $2 }' | sort -u -V -r)
    echo "could not fetch the Debian source package ${name}" >&2
    return 1
}

fetch_source libpng1.6
fetch_source libjpeg-turbo
fetch_source expat

# ------------------------------------------------------------- cross-build --
cross_build() {
    local name="$1"; shift
    local build="${work}/${name}-build"
    # Some source packages keep the library in a folder of its own name.
    local source="${work}/${name}"
    [[ -f "${source}/CMakeLists.txt" ]] || source="${source}/${name}"
    rm -rf "$build"
    cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DVOVU_WINDOWS_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR="${prefix}/lib" \
        -DCMAKE_INSTALL_INCLUDEDIR="${prefix}/include" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        "$@" >"${build}.configure.log" 2>&1 \
        || { cat "${build}.configure.log" >&2; return 1; }
    [[ -n "${after_configure:-}" ]] && "$after_configure" "$build"
    local locked=()
    [[ -n "$lock" ]] && locked=(flock "$lock")
    "${locked[@]}" cmake --build "$build" >"${build}.build.log" 2>&1 \
        || { tail -n 60 "${build}.build.log" >&2; return 1; }
    cmake --install "$build" >/dev/null
}

log "cross-building libpng (static)"
cross_build libpng1.6 \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=ON -DSKIP_INSTALL_PROGRAMS=ON \
    -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_FILES=ON

log "cross-building libjpeg-turbo (static)"
cross_build libjpeg-turbo \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF -DWITH_JAVA=OFF -DCMAKE_INSTALL_BINDIR="${prefix}/bin" \
    -DCMAKE_INSTALL_DOCDIR="${prefix}/share/doc/libjpeg-turbo" \
    -DCMAKE_INSTALL_MANDIR="${prefix}/share/man"

# With document types, as Debian's own libexpat1 is built: the project refuses
# them anyway, but Debian's security fixes call the DTD's accounting code
# outside its guard, so a build without it fails to link. Those patches also
# test XML_DTD as a number, which the CMake build defines empty: it is made 1.
expat_dtd_as_number() {
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$1/expat_config.h"
    grep -qx '#define XML_DTD 1' "$1/expat_config.h"
}
log "cross-building Expat (static)"
after_configure=expat_dtd_as_number cross_build expat -DEXPAT_DTD=ON \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF \
    -DCMAKE_INSTALL_BINDIR="${prefix}/bin" -DCMAKE_INSTALL_DATAROOTDIR="${prefix}/share"

# JUCE reads jpeglib.h with JPEG_INTERNALS defined, which pulls in jpegint.h;
# Debian's libjpeg62-turbo-dev installs it, upstream's install does not.
install -m 644 "${work}/libjpeg-turbo/jpegint.h" "${prefix}/include/jpegint.h"

# jpeglib's Windows configuration leaves out its typedef of boolean when the
# Windows RPC headers were read first, expecting the global one. JUCE includes
# jpeglib.h inside a namespace of its own and asks for the typedef there, so in
# C++ declare it regardless: it is the same type (unsigned char) either way.
jconfig="${prefix}/include/jconfig.h"
sed -i -E 's|^#ifndef __RPCNDR_H__(.*)$|#if !defined(__RPCNDR_H__) \|\| defined(__cplusplus)  /* C++: also inside namespaces */|' "$jconfig"
grep -q 'defined(__cplusplus)  /\* C++: also inside namespaces' "$jconfig" \
    || { echo "could not adjust ${jconfig}" >&2; exit 1; }

for lib in libpng16.a libjpeg.a libexpat.a; do
    [[ -f "${prefix}/lib/${lib}" ]] || { echo "missing ${prefix}/lib/${lib}" >&2; exit 1; }
done

rm -rf "${work}"/*-build "${work}/libpng1.6" "${work}/libjpeg-turbo" "${work}/expat"
touch "$stamp"
log "static libpng, libjpeg-turbo and Expat installed in ${prefix}"
