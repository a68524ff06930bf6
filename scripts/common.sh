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

# Runs a build tree's tests on a virtual display, those labelled `excluded` (a regular expression,
# may be empty) left out; other arguments go to ctest. The suites labelled `waits` (the window
# manager's, on a display of their own) spend nearly all their time waiting for that window
# manager: they run beside the others instead of holding one of their slots.
ferrowin_ctest() {
    local dir=$1 excluded=$2
    shift 2
    local log status=0 waits_pid
    log=$(mktemp)
    # The suites' tests are listed by ctest when it first reads them after a build; two ctests
    # doing that at once write one list over the other and register tests twice (run twice, side
    # by side). Listed once here, before both start.
    (cd "$dir" && ctest -N >/dev/null) || true
    (
        cd "$dir"
        ctest --output-on-failure --no-tests=ignore -L waits ${excluded:+-LE "$excluded"} "$@"
    ) >"$log" 2>&1 &
    waits_pid=$!
    (
        cd "$dir"
        xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$ROOT/scripts/with-xsettings" \
            ctest --output-on-failure --no-tests=error -j "$JOBS" -LE "${excluded:+$excluded|}waits" "$@"
    ) || status=$?
    wait "$waits_pid" || status=$?
    echo "The suites that wait for a window manager:"
    cat "$log"
    rm -f "$log"
    return "$status"
}
