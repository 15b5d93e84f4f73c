# Targets that link a library in which the framework's modules are already
# compiled still need the modules' headers and definitions. Linking the module
# targets themselves would compile their sources a second time, so only their
# usage requirements are copied.
set(VOVU_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_devices juce_audio_processors juce_audio_utils juce_dsp)

function(vovu_use_compiled_juce interface_target library_target)
    target_link_libraries(${interface_target} INTERFACE ${library_target})
    target_include_directories(${interface_target} INTERFACE $<TARGET_PROPERTY:${library_target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${interface_target} INTERFACE $<TARGET_PROPERTY:${library_target},COMPILE_DEFINITIONS>)
    foreach(module IN LISTS VOVU_JUCE_MODULES)
        target_include_directories(${interface_target} INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${interface_target} INTERFACE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()
