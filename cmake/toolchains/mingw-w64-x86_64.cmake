# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model).
#
#   cmake -S . -B build-win \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DVOVU_WINDOWS_DEPS_PREFIX=/path/to/deps
#
# VOVU_WINDOWS_DEPS_PREFIX is where tools/windows/setup-windows-deps.sh put the
# static libpng and libjpeg-turbo; the environment variable of the same name
# works too. The runtime libraries of the compiler (libgcc, libstdc++,
# winpthread) are linked statically, so every binary built here depends on
# Windows system DLLs only.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOVU_MINGW_TRIPLE x86_64-w64-mingw32)

if(NOT VOVU_WINDOWS_DEPS_PREFIX AND DEFINED ENV{VOVU_WINDOWS_DEPS_PREFIX})
    set(VOVU_WINDOWS_DEPS_PREFIX "$ENV{VOVU_WINDOWS_DEPS_PREFIX}")
endif()

# try_compile projects read this file again; hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOVU_WINDOWS_DEPS_PREFIX)

# The posix variants: std::thread, std::mutex and friends need them.
find_program(CMAKE_C_COMPILER NAMES ${VOVU_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VOVU_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VOVU_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${VOVU_MINGW_TRIPLE}-gcc-ar-posix ${VOVU_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${VOVU_MINGW_TRIPLE}-gcc-ranlib-posix ${VOVU_MINGW_TRIPLE}-ranlib REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${VOVU_MINGW_TRIPLE}-objdump)
find_program(CMAKE_STRIP NAMES ${VOVU_MINGW_TRIPLE}-strip)

set(CMAKE_FIND_ROOT_PATH "/usr/${VOVU_MINGW_TRIPLE}")
if(VOVU_WINDOWS_DEPS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VOVU_WINDOWS_DEPS_PREFIX}")
endif()

# Programs run on the build machine; libraries, headers and CMake packages
# come from the target's roots only. JUCE's package is the build machine's
# (its juceaide runs here) and is reached through JUCE_DIR below.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's mingw zlib comes as a DLL import library and a static archive:
# take the archive, so that no zlib1.dll has to travel with the binaries.
set(ZLIB_USE_STATIC_LIBS ON)

# libgcc, libstdc++ and winpthread go into each binary: no MinGW runtime DLL
# has to travel with the plug-in. -static makes the linker prefer the static
# archives of everything it pulls in (the Windows import libraries are archives
# too, so system DLLs are still imported as usual).
set(_vovu_static_runtime "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_vovu_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_vovu_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_vovu_static_runtime}")
unset(_vovu_static_runtime)

# Debian installs JUCE's CMake package under the build machine's multiarch
# library folder, which a cross-build does not search by itself.
if(NOT JUCE_DIR)
    file(GLOB _vovu_juce_configs LIST_DIRECTORIES false
        /usr/lib/*-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake
        /usr/lib/cmake/JUCE-*/JUCEConfig.cmake)
    if(_vovu_juce_configs)
        list(GET _vovu_juce_configs 0 _vovu_juce_config)
        get_filename_component(_vovu_juce_dir "${_vovu_juce_config}" DIRECTORY)
        set(JUCE_DIR "${_vovu_juce_dir}" CACHE PATH "JUCE's CMake package (the build machine's)")
    endif()
    unset(_vovu_juce_configs)
    unset(_vovu_juce_config)
    unset(_vovu_juce_dir)
endif()

# Cached object files make repeated cross-builds cheap.
find_program(VOVU_MINGW_CCACHE ccache)
if(VOVU_MINGW_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${VOVU_MINGW_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${VOVU_MINGW_CCACHE}")
endif()
