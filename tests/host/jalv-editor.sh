#!/usr/bin/env bash
# Opens the plug-in's editor in jalv.gtk3, the LV2 reference host with a window, under a virtual
# display: the editor must draw itself inside the host's window rather than leave it blank.
set -uo pipefail

bundle_dir=$(realpath "$1")
uri=$2

source "$(dirname "$0")/jack-dummy.sh"
start_dummy_jack || exit 1

export LV2_PATH="$bundle_dir" FERROWIN_URI="$uri" FERROWIN_SHOT="$HOME/editor.png"

xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    jalv.gtk3 "$FERROWIN_URI" >"$HOME/jalv.log" 2>&1 &
    jalv_pid=$!

    for _ in $(seq 100); do
        xwininfo -root -tree 2>/dev/null | grep -q "Ferrowin" && break
        sleep 0.1
    done

    # The editor lifts its opening curtain after a few refreshes.
    sleep 3
    import -window root "$FERROWIN_SHOT"
    kill "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
    true'

[[ -f $FERROWIN_SHOT ]] || { cat "$HOME/jalv.log"; echo "no capture of the screen was made" >&2; exit 1; }

# Without a window manager the host's window sits at the top left: below its menu bar lies the
# editor. A blank editor is one or two flat colours; a drawn one has text, sliders and shading,
# and is dark, where the host's own generic controls would be light.
area=(-crop 600x300+0+40 +repage)
colours=$(convert "$FERROWIN_SHOT" "${area[@]}" -format %k info:)
brightness=$(convert "$FERROWIN_SHOT" "${area[@]}" -colorspace Gray -format '%[fx:int(100*mean)]' info:)

echo "editor area: $colours colours, mean brightness $brightness %"

if (( colours < 50 || brightness > 40 )); then
    cat "$HOME/jalv.log"
    echo "the host's window does not show the plug-in's own editor" >&2
    exit 1
fi
