# The LV2 bundle's own build steps (Linux; see VOVU_PLUGIN_FORMATS), included
# by the top-level CMakeLists once the shared code exists, since steps after a
# target's build belong to the folder that declares the target.
if(NOT TARGET OspraneVovu_LV2)
    return()
endif()

# The LV2 client compiled into the bundle is the vendored copy of the
# framework's (third_party/juce-lv2-client, its changes listed in SOURCE): it
# answers a host's patch:Get, announces every value after a restore, takes the
# block length as hosts write it and writes valid Turtle. The module's own
# client source is taken out of the wrapper target, which only the LV2 links.
get_target_property(_vovu_lv2_client_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FILTER _vovu_lv2_client_sources EXCLUDE REGEX "/juce_audio_plugin_client_LV2\\.(cpp|mm)$")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${_vovu_lv2_client_sources}")
add_subdirectory("${PROJECT_SOURCE_DIR}/third_party/juce-lv2-client" third_party/juce-lv2-client)
target_link_libraries(OspraneVovu_LV2 PRIVATE VovuJuceLv2Client)
set_source_files_properties("${PROJECT_SOURCE_DIR}/third_party/juce-lv2-client/juce_LV2_Client.cpp"
    TARGET_DIRECTORY OspraneVovu_LV2 PROPERTIES COMPILE_OPTIONS -w)

# The framework reads its fallback URI (the product name, which is no IRI)
# before the one juce_add_plugin writes, so the shared code names it.
target_compile_definitions(OspraneVovu PUBLIC JucePlugin_LV2URI="${VOVU_LV2_URI}")
set(VOVU_LV2_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/OspraneVovu_artefacts/$<CONFIG>/LV2/${VOVU_PRODUCT_NAME}.lv2")

# The choices' scale points, once the framework's helper has written the
# Turtle, in the units the parameters take (see the step's source).
add_executable(vovu-lv2-scale-points)
vovu_target_sources(vovu-lv2-scale-points "${CMAKE_CURRENT_LIST_DIR}/ChoiceScalePoints.cpp")
add_dependencies(OspraneVovu_LV2 vovu-lv2-scale-points)
add_custom_command(TARGET OspraneVovu_LV2 POST_BUILD
    COMMAND vovu-lv2-scale-points "$<TARGET_FILE_DIR:OspraneVovu_LV2>/dsp.ttl"
    VERBATIM)

# The factory bank as the LV2's presets, after the Turtle files.
add_executable(vovu-lv2-presets)
vovu_target_sources(vovu-lv2-presets "${CMAKE_CURRENT_LIST_DIR}/Presets.cpp")
target_link_libraries(vovu-lv2-presets PRIVATE VovuShared VovuFactoryPresets VovuParameterText VovuIdentity)
add_dependencies(OspraneVovu_LV2 vovu-lv2-presets)
add_custom_command(TARGET OspraneVovu_LV2 POST_BUILD
    COMMAND vovu-lv2-presets "$<TARGET_FILE_DIR:OspraneVovu_LV2>"
    VERBATIM)

# A changed build step makes the bundle again.
set_property(TARGET OspraneVovu_LV2 APPEND PROPERTY LINK_DEPENDS
    "$<TARGET_FILE:vovu-lv2-scale-points>" "$<TARGET_FILE:vovu-lv2-presets>")
