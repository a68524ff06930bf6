cmake_minimum_required(VERSION 3.22)

# Writes a ninja file that compiles each of the project's own source files alone, syntax only,
# with the flags its target has in a configured tree. The trees compile our libraries and test
# suites in batches, which lets a file that misses an include build on what a batch-mate brought:
# here every file sees only what it includes itself and its target's precompiled framework
# headers, which every build of ours has (parsing those again for each file cost several times
# the whole check).
#   cmake -DBUILD_DIR=<configured tree> -DSOURCE_DIR=<checkout> -DOUT_DIR=<folder> -P check-includes.cmake
foreach(var IN ITEMS BUILD_DIR SOURCE_DIR OUT_DIR)
    if(NOT ${var})
        message(FATAL_ERROR "check-includes.cmake: ${var} is not set")
    endif()
endforeach()

get_filename_component(BUILD_DIR "${BUILD_DIR}" REALPATH)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" REALPATH)
get_filename_component(OUT_DIR "${OUT_DIR}" ABSOLUTE)
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

function(ninja_escape out text)
    string(REPLACE "$" "$$" text "${text}")
    string(REPLACE ":" "$:" text "${text}")
    string(REPLACE " " "$ " text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(ninja "rule check\n")
string(APPEND ninja "  command = cd $dir && $flags -fsyntax-only -MD -MF $out.d $in && touch $out\n")
string(APPEND ninja "  depfile = $out.d\n  deps = gcc\n  description = Compiling $in alone\n\n")

set(checked "")
foreach(i RANGE ${last})
    string(JSON entry GET "${commands}" ${i})
    string(JSON dir GET "${entry}" directory)
    string(JSON command GET "${entry}" command)
    string(JSON file GET "${entry}" file)

    # A batch stands for the files it includes; the framework's own files and the generated ones
    # are not ours to check. A file the tree compiles alone is checked by the build itself.
    if(file MATCHES "/Unity/unity_[0-9]+_cxx\\.cxx$")
        file(STRINGS "${file}" lines REGEX "^#include \"")
        string(REGEX REPLACE "#include \"([^\"]*)\"" "\\1" sources "${lines}")
    else()
        continue()
    endif()

    # The compile command without its object and its source.
    string(REGEX REPLACE " -o [^ ]+" "" flags "${command}")
    string(REGEX REPLACE " -c [^ ]+$" "" flags "${flags}")
    string(REPLACE "$" "$$" flags "${flags}")

    foreach(source IN LISTS sources)
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
        string(FIND "${source}" "${BUILD_DIR}/" generated)
        # The product's own: under src/ in the checkout, outside the tree (the test suites are
        # built whole by every tree and shipped nowhere). A file two targets compile is checked once.
        if(NOT relative MATCHES "^src/" OR generated EQUAL 0 OR source IN_LIST checked)
            continue()
        endif()
        list(APPEND checked "${source}")
        ninja_escape(input "${source}")
        ninja_escape(stamp "${OUT_DIR}/${relative}.ok")
        string(APPEND ninja "build ${stamp}: check ${input}\n  dir = ${dir}\n  flags = ${flags}\n")
    endforeach()
endforeach()

list(LENGTH checked files)
if(files EQUAL 0)
    message(FATAL_ERROR "check-includes.cmake: no source file of ours in ${BUILD_DIR}/compile_commands.json")
endif()

file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/build.ninja.new" "${ninja}")
# An unchanged file keeps its time, so that ninja checks again only what changed.
file(COPY_FILE "${OUT_DIR}/build.ninja.new" "${OUT_DIR}/build.ninja" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_DIR}/build.ninja.new")
message(STATUS "check-includes: ${files} files")
