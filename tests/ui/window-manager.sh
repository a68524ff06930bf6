#!/usr/bin/env bash
# Runs a test program on a virtual display of its own that a window manager (openbox) runs, so
# that windows get frames, stacking and the keyboard focus as on a desktop.
#   window-manager.sh <program> [arguments...]
# Exits 77 (skipped) when no window manager is installed.
set -uo pipefail

if ! command -v openbox >/dev/null; then
    echo "openbox is not installed (scripts/install-deps installs it): skipped"
    exit 77
fi

if [[ -z ${FERROWIN_WM_DISPLAY_READY:-} ]]; then
    FERROWIN_WM_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$0" "$@"
fi

export HOME=${HOME:-/tmp}
config=$(mktemp -d)
trap 'kill $wm_pid 2>/dev/null; wait $wm_pid 2>/dev/null; rm -rf "$config"' EXIT

# No session, no menus, no autostart: the window manager alone, with its defaults.
XDG_CONFIG_HOME=$config openbox --sm-disable >"$config/openbox.log" 2>&1 &
wm_pid=$!

for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wm_pid" 2>/dev/null || { cat "$config/openbox.log"; echo "openbox ended early" >&2; exit 1; }
    sleep 0.1
done

"$@"
