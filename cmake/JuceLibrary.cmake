# Compiles the JUCE modules once into one static library, `ferrowin_juce`, that the plug-in,
# every test and every benchmark link. JUCE's module targets are INTERFACE libraries that
# carry their sources: linking them PRIVATE here compiles those sources into this library only,
# and the include paths and module settings are handed on by hand so that consumers compile
# against exactly the same configuration.

set(FERROWIN_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_formats
    juce_audio_devices
    juce_audio_processors
    juce_audio_utils)

# One set of module settings for every target: a setting that differs between translation
# units changes class layouts and breaks the one-definition rule.
set(FERROWIN_JUCE_SETTINGS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<$<PLATFORM_ID:Linux>:LINUX=1>
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

# The checking build: assertions evaluated and reported through the framework's logger, which the
# tests' main and the plug-in's entry point turn into a failure.
if(FERROWIN_ASSERTIONS)
    list(APPEND FERROWIN_JUCE_SETTINGS JUCE_LOG_ASSERTIONS=1 FERROWIN_FAIL_ON_ASSERTION=1)
endif()

add_library(ferrowin_juce STATIC)
add_library(ferrowin::juce ALIAS ferrowin_juce)

foreach(module IN LISTS FERROWIN_JUCE_MODULES)
    target_link_libraries(ferrowin_juce PRIVATE juce::${module})
    target_compile_definitions(ferrowin_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

target_compile_definitions(ferrowin_juce PUBLIC ${FERROWIN_JUCE_SETTINGS})

# The Standalone offers JACK (and PipeWire's JACK) beside ALSA. Only the audio-devices module's own
# source reads this setting (its header merely defaults it), so it is given to that one file: no
# class layout depends on it. The framework opens libjack at run time; building needs its headers.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_path(FERROWIN_JACK_INCLUDE_DIR jack/jack.h)
    if(NOT FERROWIN_JACK_INCLUDE_DIR)
        message(FATAL_ERROR "JACK's headers are missing: scripts/install-deps installs libjack-jackd2-dev")
    endif()
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp"
        TARGET_DIRECTORY ferrowin_juce
        PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK=1;JUCE_JACK_CLIENT_NAME=\"Ferrowin\"")
endif()

# Headers of the modules (and of the VST3 and LV2 SDKs that JUCE's hosting code includes),
# as system headers so that our warnings stay ours.
target_include_directories(ferrowin_juce SYSTEM PUBLIC
    "${JUCE_MODULES_DIR}"
    $<TARGET_PROPERTY:juce::juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce::juce_lilv_headers,INTERFACE_INCLUDE_DIRECTORIES>)

target_link_libraries(ferrowin_juce
    PRIVATE
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::JUCE_AUDIO_CODECS)

# The update fetch calls the network library (libcurl) itself. On Linux the framework's package
# targets bring it, with the image libraries the framework uses there (elsewhere it builds its
# own image code).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_libraries(ferrowin_juce PUBLIC
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
else()
    find_package(CURL REQUIRED)
    target_link_libraries(ferrowin_juce PUBLIC CURL::libcurl)
endif()

target_compile_features(ferrowin_juce PUBLIC cxx_std_17)
