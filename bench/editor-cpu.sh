#!/usr/bin/env bash
# The open editor's share of a core at 25 frames a second, display and analyser on, audio
# playing: process CPU time with the editor open minus the same span with it closed, at the
# interface scales 1.0 and 1.5, under a virtual display.
#     bench/editor-cpu.sh [build dir, default build] [extra options for ferrowin_editor_cpu]
set -euo pipefail
BUILD=${1:-build}
shift || true
ninja -C "$BUILD" ferrowin_editor_cpu >/dev/null
for scale in 1.0 1.5; do
  xvfb-run -a -s "-screen 0 1600x1200x24" "$BUILD/bench/ferrowin_editor_cpu" --scale "$scale" "$@"
done
