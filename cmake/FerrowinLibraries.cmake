# The plug-in's code, in static libraries by subsystem. Sources are found by folder, so adding
# a file to a folder is enough.
#
#   ferrowin_dsp       filter design, audio engine, spectrum analyser and the platform layer
#                      (FFT, vector routines, locks): plain C++ on juce_core, no GUI code,
#                      testable and measurable alone
#   ferrowin_core      parameters, presets, settings, processors, host glue
#   ferrowin_analysis  learning, reference curves and files, smart-operation fitting
#   ferrowin_ui        editor frame, product editor, overlays, smart-operations panel
#   ferrowin_binary_data embedded images, fonts, help documents and factory presets
#
# core, analysis and ui refer to each other (the processor creates its editor and its learn
# controller; both talk back to the processor), which CMake resolves among static libraries.

function(ferrowin_glob out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp"
            "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# The framework's headers are most of the compile time of every file that includes them: each
# library and test suite parses the ones it uses once, into a precompiled header of its own.
option(FERROWIN_PRECOMPILED_HEADERS "Precompile the framework's headers for each library and test suite" ON)

#   ferrowin_precompile(<target> <header>...)   e.g. <juce_core/juce_core.h>
function(ferrowin_precompile target)
    if(FERROWIN_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# Most of a file's compile time is code generation for the framework's and GoogleTest's inline
# code, repeated in every file: our own libraries and test suites compile their files in batches
# (one translation unit per batch). Not the framework target (its module files are batches of
# their own already) nor the plug-in wrappers. A file that cannot share a batch says why where it
# is left out (SKIP_UNITY_BUILD_INCLUSION).
option(FERROWIN_UNITY_BUILD "Compile our own libraries and test suites in batches of files" ON)
set(FERROWIN_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch in the libraries and test suites")

#   ferrowin_unity(<target>)
function(ferrowin_unity target)
    if(FERROWIN_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE ${FERROWIN_UNITY_BATCH_SIZE})
        # A class of a batched file that derives from one in an anonymous namespace is no fault
        # here: the batch is one translation unit, not a header shared by several.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

function(ferrowin_add_library name)
    set(sources ${ARGN})
    if(NOT sources)
        # A subsystem whose folder is still empty.
        set(sources "${CMAKE_BINARY_DIR}/empty_${name}.cpp")
        file(WRITE "${sources}" "")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    ferrowin_unity(${name})
endfunction()

# The analyser is fed by the audio engine, so it lives with the DSP code.
set(FERROWIN_DSP_ANALYSIS_FILES
    "${PROJECT_SOURCE_DIR}/src/analysis/FftAnalyser.cpp"
    "${PROJECT_SOURCE_DIR}/src/analysis/FftAnalyser.h"
    "${PROJECT_SOURCE_DIR}/src/analysis/FrequencyGrids.cpp"
    "${PROJECT_SOURCE_DIR}/src/analysis/FrequencyGrids.h")

ferrowin_glob(dsp_sources dsp platform)
foreach(f IN LISTS FERROWIN_DSP_ANALYSIS_FILES)
    if(EXISTS "${f}")
        list(APPEND dsp_sources "${f}")
    endif()
endforeach()
ferrowin_add_library(ferrowin_dsp ${dsp_sources})
# These instantiate their class whole, while other files instantiate the members they define:
# in one batch the two would instantiate those members twice, which clang rejects.
foreach(f IN ITEMS dsp/design/EQFilterNetwork.cpp dsp/design/LiveEngine.cpp dsp/engine/EQEngine.cpp
                   dsp/engine/NetworkSaturation.cpp)
    set_source_files_properties("${PROJECT_SOURCE_DIR}/src/${f}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
# The engine's loops exist in a portable and a wide (AVX2 + FMA) form that round as their code
# says (src/platform/InstructionForms.h): the compiler must not fuse products and sums on its own.
target_compile_options(ferrowin_dsp PRIVATE -ffp-contract=off)
ferrowin_precompile(ferrowin_dsp <juce_core/juce_core.h>)
target_link_libraries(ferrowin_dsp PUBLIC ferrowin_juce ${FFTW3_THREADS_LIBRARY} ${FFTW3F_THREADS_LIBRARY} PkgConfig::FFTW3)

file(GLOB_RECURSE resource_data CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/resources/data/*")
list(APPEND resource_data
    "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"
    "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf"
    "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf")
juce_add_binary_data(ferrowin_binary_data
    HEADER_NAME FerrowinBinaryData.h
    NAMESPACE FerrowinBinaryData
    SOURCES ${resource_data})
set_target_properties(ferrowin_binary_data PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE 7.0.5 regenerates the embedded data only when the list of files changes, not when a file's
# content does: make the generating command depend on the files themselves.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_ferrowin_binary_data/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${resource_data})

ferrowin_glob(core_sources core)
ferrowin_glob(analysis_sources analysis)
list(REMOVE_ITEM analysis_sources ${FERROWIN_DSP_ANALYSIS_FILES})
ferrowin_glob(ui_sources ui resources)

ferrowin_add_library(ferrowin_core ${core_sources})
ferrowin_add_library(ferrowin_analysis ${analysis_sources})
ferrowin_add_library(ferrowin_ui ${ui_sources})
# Defines a macro the Vorbis header must see first, so it cannot follow other files in a batch.
set_source_files_properties("${PROJECT_SOURCE_DIR}/src/analysis/DecodedAudioReaders.cpp"
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
ferrowin_precompile(ferrowin_core <juce_audio_processors/juce_audio_processors.h>)
ferrowin_precompile(ferrowin_analysis <juce_audio_formats/juce_audio_formats.h> <juce_gui_basics/juce_gui_basics.h>)
ferrowin_precompile(ferrowin_ui <juce_audio_utils/juce_audio_utils.h> <juce_gui_extra/juce_gui_extra.h>)

target_link_libraries(ferrowin_core PUBLIC ferrowin_dsp ferrowin_binary_data ferrowin_analysis ferrowin_ui)
target_link_libraries(ferrowin_analysis PUBLIC ferrowin_dsp ferrowin_core)
target_link_libraries(ferrowin_ui PUBLIC ferrowin_core ferrowin_analysis ferrowin_binary_data)
# The clipboard is read through a display connection of the plug-in's own (ClipboardReader).
if(UNIX AND NOT APPLE)
    find_package(X11 REQUIRED)
    target_link_libraries(ferrowin_ui PUBLIC X11::X11)
    # Looks at the framework's own display connection, which only the framework's X11 declarations
    # reach: they must come before the framework's headers, so neither the precompiled header nor
    # a batch.
    set_source_files_properties("${PROJECT_SOURCE_DIR}/src/ui/frame/WindowEventWake.cpp" PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON
        SKIP_UNITY_BUILD_INCLUSION ON
        COMPILE_DEFINITIONS JUCE_GUI_BASICS_INCLUDE_XHEADERS=1)
endif()
