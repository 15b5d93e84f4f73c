# The parts of the build that only a 64-bit Windows target needs. The top-level
# CMakeLists includes this after the plug-in target OspraneVovu exists, when
# cross-building with cmake/toolchains/mingw-w64-x86_64.cmake (see
# tools/windows/build-windows.sh).

if(NOT (WIN32 AND MINGW))
    message(FATAL_ERROR "Windows.cmake is for the mingw-w64 Windows build")
endif()

enable_language(RC)

# --------------------------------------------------------------- images --
# Debian's JUCE compiles against the system's zlib, libpng and libjpeg instead
# of its bundled copies. Its Linux build finds them through pkg-config; for
# Windows they come from Debian's mingw zlib and the static libpng and
# libjpeg-turbo that tools/windows/setup-windows-deps.sh built. They are
# attached to the framework's module targets, so that every target compiling
# the modules (the plug-in, the project's host) gets them.
if(NOT VOVU_WINDOWS_DEPS_PREFIX)
    message(WARNING "VOVU_WINDOWS_DEPS_PREFIX is not set: libpng and libjpeg are looked for in the "
                    "mingw-w64 system folders only (tools/windows/build-windows.sh sets it up)")
endif()
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

foreach(_vovu_module juce_core juce_graphics)
    if(NOT TARGET ${_vovu_module})
        message(FATAL_ERROR "the JUCE module target ${_vovu_module} is missing")
    endif()
endforeach()
target_link_libraries(juce_core INTERFACE ZLIB::ZLIB)
target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)

# ----------------------------------------- version record and manifest --
# The framework's CMake support adds neither to a VST3 module, so they are
# compiled here with the mingw resource compiler, from the plug-in's settings.
get_target_property(VOVU_RC_COMPANY OspraneVovu JUCE_COMPANY_NAME)
get_target_property(VOVU_RC_PRODUCT OspraneVovu JUCE_PRODUCT_NAME)
get_target_property(VOVU_RC_VERSION OspraneVovu JUCE_VERSION)

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" _vovu_version_ok "${VOVU_RC_VERSION}")
if(NOT _vovu_version_ok)
    message(FATAL_ERROR "the plug-in version '${VOVU_RC_VERSION}' is not MAJOR.MINOR.PATCH")
endif()
set(VOVU_RC_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
set(VOVU_RC_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/OspraneVovu.manifest")

configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in"
               "${PROJECT_BINARY_DIR}/windows/OspraneVovu.rc" @ONLY)
target_sources(OspraneVovu_VST3 PRIVATE "${PROJECT_BINARY_DIR}/windows/OspraneVovu.rc")
set_source_files_properties("${PROJECT_BINARY_DIR}/windows/OspraneVovu.rc"
    PROPERTIES OBJECT_DEPENDS "${VOVU_RC_MANIFEST}")

# The module's file name, "Osprane Vovu.vst3", is also the name its export
# directory records; only the framework's three entry points are exported.
# Release modules ship without their symbol table.
target_link_options(OspraneVovu_VST3 PRIVATE $<$<CONFIG:Release>:-s>)
# The CLAP exports its one entry point, clap_entry, and ships stripped too.
target_link_options(OspraneVovu_CLAP PRIVATE $<$<CONFIG:Release>:-s>)

# ------------------------------------------------------------ GoogleTest --
# The host-level test is built for Windows too. Debian ships GoogleTest's
# sources (package googletest); they are compiled here for the target, and a
# small package configuration lets the tests' find_package(GTest) find them.
if(VOVU_BUILD_TESTS AND NOT TARGET GTest::gtest)
    set(VOVU_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest's sources, built for Windows test programs")
    if(NOT EXISTS "${VOVU_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "no GoogleTest sources in ${VOVU_GOOGLETEST_SOURCE_DIR} (apt-get install googletest)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${VOVU_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    foreach(_vovu_gtest gtest gtest_main)
        if(NOT TARGET GTest::${_vovu_gtest})
            add_library(GTest::${_vovu_gtest} ALIAS ${_vovu_gtest})
        endif()
    endforeach()
    file(WRITE "${PROJECT_BINARY_DIR}/googletest-config/GTestConfig.cmake"
        "# GoogleTest is compiled inside this build tree (packaging/windows/Windows.cmake).\n")
    set(GTest_DIR "${PROJECT_BINARY_DIR}/googletest-config" CACHE PATH "" FORCE)
endif()
