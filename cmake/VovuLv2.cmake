# The LV2 build of the shared code (Linux only; see VOVU_PLUGIN_FORMATS).
if(TARGET OspraneVovu_LV2)
    # The framework reads its fallback URI (the product name, which is no IRI)
    # before the one juce_add_plugin writes, so the shared code names it.
    target_compile_definitions(OspraneVovu PUBLIC JucePlugin_LV2URI="${VOVU_LV2_URI}")
    set(VOVU_LV2_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/OspraneVovu_artefacts/$<CONFIG>/LV2/${VOVU_PRODUCT_NAME}.lv2")

    # The choices' scale points, once the framework's helper has written the
    # Turtle, in the units the parameters take (see the tool's source).
    add_executable(vovu-lv2-scale-points)
    vovu_target_sources(vovu-lv2-scale-points tools/lv2/ChoiceScalePoints.cpp)
    add_dependencies(OspraneVovu_LV2 vovu-lv2-scale-points)
    add_custom_command(TARGET OspraneVovu_LV2 POST_BUILD
        COMMAND vovu-lv2-scale-points "$<TARGET_FILE_DIR:OspraneVovu_LV2>/dsp.ttl"
        VERBATIM)
endif()
