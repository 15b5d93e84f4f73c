# The CLAP build of the plug-in: clap-juce-extensions' wrapper on top of the
# shared code (OspraneVovu), so the framework's modules are not compiled again.
# Everything comes from third_party/ (clap-juce-extensions with the clap
# headers and clap-helpers it pins); configuring downloads nothing.
#
# The extension's own top-level CMakeLists expects its submodules inside it,
# so its targets are declared here the same way, over the copies beside it.

# The plug-in's CLAP id. Hosts store it in sessions: it never changes.
set(VOVU_CLAP_ID "com.corvainaudio.osprane-vovu")

set(VOVU_CLAP_JUCE_EXTENSIONS_DIR "${PROJECT_SOURCE_DIR}/third_party/clap-juce-extensions")

# No downloads, tests or examples from the vendored projects.
set(FETCHCONTENT_FULLY_DISCONNECTED ON)
set(CLAP_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(CLAP_HELPERS_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(CLAP_HELPERS_DOWNLOAD_DEPENDENCIES OFF CACHE BOOL "" FORCE)
set(CLAP_JUCE_EXTENSIONS_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)

add_subdirectory("${PROJECT_SOURCE_DIR}/third_party/clap" third_party/clap EXCLUDE_FROM_ALL)
add_subdirectory("${PROJECT_SOURCE_DIR}/third_party/clap-helpers" third_party/clap-helpers EXCLUDE_FROM_ALL)

add_library(clap_juce_extensions STATIC "${VOVU_CLAP_JUCE_EXTENSIONS_DIR}/src/extensions/clap-juce-extensions.cpp")
target_include_directories(clap_juce_extensions PUBLIC "${VOVU_CLAP_JUCE_EXTENSIONS_DIR}/include")
target_compile_definitions(clap_juce_extensions PUBLIC HAS_CLAP_JUCE_EXTENSIONS=1)
target_link_libraries(clap_juce_extensions PUBLIC clap-core clap-helpers)
set_target_properties(clap_juce_extensions PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)

add_library(clap_juce_sources INTERFACE)
set_property(TARGET clap_juce_sources PROPERTY CXX_STANDARD ${CMAKE_CXX_STANDARD})
set_property(TARGET clap_juce_sources PROPERTY CLAP_JUCE_SOURCE_DIR "${VOVU_CLAP_JUCE_EXTENSIONS_DIR}")
target_sources(clap_juce_sources INTERFACE "${VOVU_CLAP_JUCE_EXTENSIONS_DIR}/src/wrapper/clap-juce-wrapper.cpp")
target_include_directories(clap_juce_sources INTERFACE "${VOVU_CLAP_JUCE_EXTENSIONS_DIR}/include")

# Their headers are system headers to the project's own files.
set_target_properties(clap clap-helpers clap_juce_extensions clap_juce_sources PROPERTIES SYSTEM TRUE)

include("${VOVU_CLAP_JUCE_EXTENSIONS_DIR}/cmake/ClapTargetHelpers.cmake")

# Division and Character (and the switches) are reported on their own index
# ranges and flagged stepped; the continuous parameters stay on 0..1, as in
# the VST3, so automation means the same in both formats.
#
# The factory bank is offered through a preset-discovery factory of the
# project's own (ClapPresetDiscovery.cpp), which the wrapper hands out through
# its custom-factory hook; the plug-in loads each preset through the
# preset-load extension it implements.
clap_juce_extensions_plugin(TARGET OspraneVovu
    CLAP_ID "${VOVU_CLAP_ID}"
    CLAP_FEATURES audio-effect delay stereo
    CLAP_USE_JUCE_PARAMETER_RANGES DISCRETE
    CLAP_SUPPORTS_CUSTOM_FACTORY 1)
vovu_target_sources(OspraneVovu_CLAP "${CMAKE_CURRENT_LIST_DIR}/ClapPresetDiscovery.cpp")
target_link_libraries(OspraneVovu_CLAP PRIVATE VovuFactoryPresets VovuIdentity)

# The wrapper and the extension are not the project's code to fix.
set_source_files_properties(
    "${VOVU_CLAP_JUCE_EXTENSIONS_DIR}/src/wrapper/clap-juce-wrapper.cpp"
    "${VOVU_CLAP_JUCE_EXTENSIONS_DIR}/src/extensions/clap-juce-extensions.cpp"
    TARGET_DIRECTORY OspraneVovu_CLAP clap_juce_extensions
    PROPERTIES COMPILE_OPTIONS -w)

# The built file, "Osprane Vovu.clap".
set(VOVU_CLAP_FILE "${CMAKE_CURRENT_BINARY_DIR}/OspraneVovu_artefacts/$<CONFIG>/CLAP/${VOVU_PRODUCT_NAME}.clap")
