# The LV2 bundle's own build steps (Linux; see VOVU_PLUGIN_FORMATS), included
# by the top-level CMakeLists once the shared code exists, since steps after a
# target's build belong to the folder that declares the target.
if(NOT TARGET OspraneVovu_LV2)
    return()
endif()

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
