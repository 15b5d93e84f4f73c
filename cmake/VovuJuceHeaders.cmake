# How the project's own code meets the framework.
#
# The framework's modules are compiled once, inside the plug-in's shared code
# (OspraneVovu). The project's layers (engine, update notice, editor) are
# object libraries that see only the headers of the modules they name, as
# system headers, so the framework's warnings stay out of the build log; their
# objects are linked into the shared code.

# The framework settings of every target that compiles or includes the modules.
add_library(VovuJuceConfig INTERFACE)
target_compile_definitions(VovuJuceConfig INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(VovuJuceConfig INTERFACE juce::juce_recommended_config_flags)

set(VOVU_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_audio_utils juce_dsp)

# The framework's own headers are system headers wherever they are included.
foreach(_vovu_module IN LISTS VOVU_JUCE_MODULES ITEMS juce_audio_plugin_client juce_vst3_headers)
    if(TARGET ${_vovu_module})
        set_target_properties(${_vovu_module} PROPERTIES SYSTEM TRUE)
    endif()
endforeach()

# vovu_add_layer(TARGET MODULES module... SOURCES file...)
# An object library of the project's sources that may include the headers of
# the listed modules (each module's own dependencies must be listed too).
function(vovu_add_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "MODULES;SOURCES")
    add_library(${target} OBJECT)
    vovu_target_sources(${target} ${arg_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC VovuJuceConfig)
    foreach(module IN LISTS arg_MODULES)
        target_include_directories(${target} SYSTEM PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PUBLIC $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()

# Targets that link a library in which the framework's modules are already
# compiled still need the modules' headers and definitions. Linking the module
# targets themselves would compile their sources a second time, so only their
# usage requirements are copied.
function(vovu_use_compiled_juce interface_target library_target)
    target_link_libraries(${interface_target} INTERFACE ${library_target})
    target_include_directories(${interface_target} INTERFACE $<TARGET_PROPERTY:${library_target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${interface_target} INTERFACE $<TARGET_PROPERTY:${library_target},COMPILE_DEFINITIONS>)
    foreach(module IN LISTS VOVU_JUCE_MODULES)
        target_include_directories(${interface_target} SYSTEM INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${interface_target} INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

# vovu_quiet_framework_sources(TARGET)
# The framework's module sources compiled by TARGET (and the targets of its
# directory) build without warnings: they are not the project's to fix, and
# would bury its own lines in the build log.
function(vovu_quiet_framework_sources target)
    file(GLOB _vovu_framework_sources "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
    set_property(SOURCE ${_vovu_framework_sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -w)
    vovu_framework_sanitizer_exceptions(${target})
endfunction()

# vovu_framework_sanitizer_exceptions(TARGET)
# In the sanitizer build, the framework's module sources compiled by TARGET
# skip one check: its FLAC reader left-shifts negative samples, which C++20
# defines and every compiler does as meant. The project's own code keeps it.
function(vovu_framework_sanitizer_exceptions target)
    if(VOVU_SANITIZE)
        file(GLOB _vovu_framework_sources "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
        set_property(SOURCE ${_vovu_framework_sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=shift-base)
    endif()
endfunction()
