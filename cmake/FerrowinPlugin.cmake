# The plug-in itself: VST3, LV2 and Standalone (and the Audio Unit on Apple). The shared code
# target holds only the entry point; everything else comes from the libraries above.

set(FERROWIN_DEFAULT_FORMATS VST3 LV2 Standalone)
if(APPLE)
    list(APPEND FERROWIN_DEFAULT_FORMATS AU)
endif()
# A checking tree builds only the formats its host tests load.
set(FERROWIN_FORMATS "${FERROWIN_DEFAULT_FORMATS}" CACHE STRING "The plug-in formats to build")

set(FERROWIN_LV2_URI "https://example.com/sarnivo/ferrowin")

juce_add_plugin(Ferrowin
    COMPANY_NAME "Sarnivo"
    COMPANY_WEBSITE "https://example.com/sarnivo"
    COMPANY_EMAIL "mailto:support@example.com"
    PRODUCT_NAME "Ferrowin"
    PLUGIN_NAME "Ferrowin"
    DESCRIPTION "Three-band equaliser"
    PLUGIN_MANUFACTURER_CODE Srnv
    PLUGIN_CODE Frwn
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx EQ
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${FERROWIN_LV2_URI}"
    FORMATS ${FERROWIN_FORMATS})

target_sources(Ferrowin PRIVATE "${PROJECT_SOURCE_DIR}/src/plugin/PluginEntry.cpp")

# The LV2 manifest helper constructs the plug-in at build time: give it a fresh settings folder.
if(TARGET juce_lv2_helper)
    target_sources(juce_lv2_helper PRIVATE "${PROJECT_SOURCE_DIR}/cmake/Lv2HelperSettingsFolder.cpp")
endif()

# The Standalone is the framework's with a window of our own, which watches its audio device (a
# line above the editor while none runs, the device opened again once it is back).
if(TARGET Ferrowin_Standalone)
    target_sources(Ferrowin_Standalone PRIVATE "${PROJECT_SOURCE_DIR}/src/plugin/StandaloneAudioStatus.cpp")
    target_compile_definitions(Ferrowin_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    target_include_directories(Ferrowin_Standalone PRIVATE "${PROJECT_SOURCE_DIR}/src")
endif()

# In the sanitizer trees the sanitizer's runtime lives in the host executable that loads the
# plug-in (a test): the module leaves the runtime's symbols to it.
if(FERROWIN_FUZZ OR FERROWIN_SANITIZE OR FERROWIN_TSAN)
    foreach(kind IN ITEMS VST3 LV2)
        if(TARGET Ferrowin_${kind})
            target_link_options(Ferrowin_${kind} PRIVATE "-Wl,-z,undefs")
        endif()
    endforeach()
endif()

# Debian's JUCE reads the LV2 URI from this macro only.
target_compile_definitions(Ferrowin PUBLIC "JucePlugin_LV2URI=\"${FERROWIN_LV2_URI}\"")

target_link_libraries(Ferrowin PRIVATE ferrowin_ui ferrowin_core)

# The wrappers compile against the module headers of the shared JUCE library.
foreach(kind IN LISTS FERROWIN_FORMATS)
    if(TARGET Ferrowin_${kind})
        target_link_libraries(Ferrowin_${kind} PRIVATE ferrowin_juce)
    endif()
endforeach()

# The framework's LV2 manifest gives parameters no units or scales and numbers the scale points
# of stepped parameters 0..1: completed from the parameters themselves, right after the
# framework's helper has written it (build steps of a target run in the order they were added).
if(TARGET Ferrowin_LV2)
    add_executable(ferrowin_lv2_manifest "${PROJECT_SOURCE_DIR}/src/plugin/Lv2ManifestCompletion.cpp")
    target_link_libraries(ferrowin_lv2_manifest PRIVATE ferrowin_core)
    add_dependencies(Ferrowin_LV2 ferrowin_lv2_manifest)
    add_custom_command(TARGET Ferrowin_LV2 POST_BUILD
        COMMAND ferrowin_lv2_manifest "$<TARGET_FILE_DIR:Ferrowin_LV2>/dsp.ttl"
        VERBATIM)
endif()
