#!/usr/bin/env bash
# Opens the plug-in's editor in jalv.gtk3, the LV2 reference host with a window, on a virtual
# display of its own: the editor must draw itself inside the host's window rather than leave it
# blank.
set -uo pipefail

bundle_dir=$(realpath "$1")
uri=$2

source "$(dirname "$0")/jack-dummy.sh"
start_dummy_jack || exit 1

# The test's own X server, so that no other test's window lies over the host's. Xvfb picks a free
# display number itself and writes it once it accepts connections: no race with other servers
# for a number, and no cookie to share (it has no access file, so local clients are let in).
xvfb_pid=
jalv_pid=
stop_display()
{
    [[ -n $jalv_pid ]] && { kill "$jalv_pid" 2>/dev/null; wait "$jalv_pid" 2>/dev/null; }
    [[ -n $xvfb_pid ]] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
}
exit_steps+=(stop_display)

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$HOME/display" 2>"$HOME/xvfb.log" &
xvfb_pid=$!

for _ in $(seq 100); do
    [[ -s $HOME/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s $HOME/display ]] || { cat "$HOME/xvfb.log"; echo "the virtual display did not start" >&2; exit 1; }

export DISPLAY=":$(tr -d '[:space:]' <"$HOME/display")"
unset XAUTHORITY

for _ in $(seq 50); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
done

# A host that could not reach the display is tried again; anything else it says counts.
for attempt in 1 2 3; do
    LV2_PATH="$bundle_dir" jalv.gtk3 "$uri" >"$HOME/jalv.log" 2>&1 &
    jalv_pid=$!

    for _ in $(seq 100); do
        xwininfo -root -tree 2>/dev/null | grep -q "Ferrowin" && break
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done

    kill -0 "$jalv_pid" 2>/dev/null && break
    wait "$jalv_pid" 2>/dev/null
    jalv_pid=
    grep -qi "open display" "$HOME/jalv.log" || break
    echo "attempt $attempt: the host could not open the display" >&2
    sleep 1
done

if [[ -z $jalv_pid ]]; then
    cat "$HOME/jalv.log"
    echo "jalv.gtk3 ended before its window could be looked at" >&2
    exit 1
fi

# The editor lifts its opening curtain after a few refreshes.
sleep 3
shot="$HOME/editor.png"
import -window root "$shot"
stop_display

[[ -f $shot ]] || { cat "$HOME/jalv.log"; echo "no capture of the screen was made" >&2; exit 1; }

# Without a window manager the host's window sits at the top left: below its menu bar lies the
# editor. A blank editor is one or two flat colours; a drawn one has text, sliders and shading,
# and is dark, where the host's own generic controls would be light.
area=(-crop 600x300+0+40 +repage)
colours=$(convert "$shot" "${area[@]}" -format %k info:)
brightness=$(convert "$shot" "${area[@]}" -colorspace Gray -format '%[fx:int(100*mean)]' info:)

echo "editor area: $colours colours, mean brightness $brightness %"

if (( colours < 50 || brightness > 40 )); then
    cat "$HOME/jalv.log"
    echo "the host's window does not show the plug-in's own editor" >&2
    exit 1
fi
