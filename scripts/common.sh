# Shared by the scripts: the build folder and the build itself.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${FERROWIN_BUILD_DIR:-"$ROOT/build"}
JOBS=${FERROWIN_JOBS:-$(nproc)}

# juce_core stamps __DATE__ into its objects, and the precompiled headers need the rest: without
# this sloppiness ccache never hits.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$ROOT"

ferrowin_build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

ferrowin_artefacts() {
    echo "$BUILD_DIR/Ferrowin_artefacts/Release"
}
