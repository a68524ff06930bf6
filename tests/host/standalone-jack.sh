#!/usr/bin/env bash
# Runs the built Standalone on JACK's dummy backend (under a virtual display when there is none):
# JACK must be its device, its ports connected to the server's, and the device's callbacks must
# keep coming; with the server gone (at start or mid-session) it must say that no device runs,
# above the editor, and run again each time the server is back, however quickly. SIGTERM ends it.
#   standalone-jack.sh <Standalone binary> [folder for screenshots]
set -uo pipefail

if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$0" "$@"
fi

app=$1
shots=${2:-}

source "$(dirname "$0")/jack-dummy.sh"
start_dummy_jack || exit 1

# The framework's Standalone keeps its device choice here: JACK, the server's own ports.
mkdir -p "$HOME/.config"
cat >"$HOME/.config/Ferrowin.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufSize="256"/>
  </VALUE>
</PROPERTIES>
XML

app_pid=
stop_app() { [[ -n $app_pid ]] && { kill -TERM "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=; }; }
exit_steps+=(stop_app)

report=$HOME/standalone-report.txt

# Waits (at most 15 s) until the running Standalone's report matches the pattern.
wait_for_report()
{
    local pattern=$1

    for _ in $(seq 150); do
        kill -0 "$app_pid" 2>/dev/null || { cat "$HOME/standalone.log"; echo "the Standalone ended early" >&2; return 1; }
        grep -q "$pattern" "$report" 2>/dev/null && return 0
        sleep 0.1
    done

    cat "$HOME/standalone.log" "$report" 2>/dev/null
    echo "the Standalone never reported \"$pattern\"" >&2
    return 1
}

# Starts the Standalone; waits until its report matches the pattern.
start_app_and_wait_for()
{
    local pattern=$1
    rm -f "$report"
    FERROWIN_STANDALONE_REPORT=$report FERROWIN_STANDALONE_OPEN_SETTINGS=${open_settings:-0} \
        "$app" >"$HOME/standalone.log" 2>&1 &
    app_pid=$!
    wait_for_report "$pattern"
}

callbacks() { sed -n 's/.*callbacks=\([0-9]*\).*/\1/p' "$report"; }

# Waits (at most 15 s) until the device's callbacks keep coming: more than 100 in a second.
wait_for_flowing_callbacks()
{
    local when=$1 first second

    for _ in $(seq 15); do
        first=$(callbacks)
        sleep 1
        second=$(callbacks)
        (( ${second:-0} > ${first:-0} + 100 )) && { echo "device callbacks $when: $first, a second later $second"; return 0; }
    done

    cat "$HOME/standalone.log" "$report" "$HOME/jackd.log" 2>/dev/null
    jack_lsp -c 2>&1
    echo "the device's callbacks do not come again $when" >&2
    return 1
}

open_settings=${shots:+1} start_app_and_wait_for "type=JACK device=system running=1 line=0" || exit 1
[[ -n $shots ]] && { sleep 1; import -window root "$shots/standalone-settings.png"; }

# Audio flows: the callbacks go on, and the Standalone's ports are wired to the server's.
first=$(callbacks)
sleep 1
second=$(callbacks)
echo "device callbacks: $first, a second later $second"
(( second > first + 100 )) || { echo "the device's callbacks do not keep coming" >&2; exit 1; }

jack_lsp -c >"$HOME/connections.txt"
cat "$HOME/connections.txt"
grep -A3 "^Ferrowin:" "$HOME/connections.txt" | grep -q "system:playback" \
    || { echo "the Standalone's outputs are not connected to the server's playback ports" >&2; exit 1; }

# The server stops mid-session: the line shows above the editor, the whole top bar stays in
# sight, and once the server is back the device runs again by itself.
kill "$jackd_pid" 2>/dev/null
wait "$jackd_pid" 2>/dev/null
jackd_pid=
wait_for_report "running=0 line=1 topbar=visible" || exit 1
[[ -n $shots ]] && { sleep 1; import -window root "$shots/standalone-server-stopped.png"; }

start_dummy_jack || exit 1
wait_for_report "type=JACK device=system running=1 line=0 topbar=visible" || exit 1
wait_for_flowing_callbacks "after the server came back" || exit 1

# The server restarted within a second, twice: the Standalone, held still meanwhile, finds its
# device stopped while the server lists it all along, and opens it again each time.
for restart in 1 2; do
    kill -STOP "$app_pid"
    kill "$jackd_pid" 2>/dev/null
    wait "$jackd_pid" 2>/dev/null
    jackd_pid=
    start_dummy_jack || exit 1
    kill -CONT "$app_pid"
    wait_for_flowing_callbacks "after quick restart $restart" || exit 1
done
stop_app

# With no server at start the device cannot open: the window says so, above the editor.
kill "$jackd_pid" 2>/dev/null
wait "$jackd_pid" 2>/dev/null
jackd_pid=
start_app_and_wait_for "running=0 line=1 topbar=visible" || exit 1
[[ -n $shots ]] && { sleep 1; import -window root "$shots/standalone-no-device.png"; }
stop_app
echo "the Standalone ran on JACK, reported the missing device above its editor and took the server back"
