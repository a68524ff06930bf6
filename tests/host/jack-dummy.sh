# Sourced by the LV2 reference-host scripts: a fresh HOME (removed at exit) and a JACK server of
# our own on the dummy backend (48 kHz, 256 frames), stopped at exit.
export JACK_DEFAULT_SERVER="ferrowin-$(basename "$0" .sh)-$$"
export JACK_NO_AUDIO_RESERVATION=1
export HOME=$(mktemp -d)
jackd_pid=
# A script adds steps of its own (function names) to run at exit, before the server stops.
exit_steps=()
trap 'for step in "${exit_steps[@]}"; do "$step"; done; [[ -n $jackd_pid ]] && { kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null; }; rm -rf "$HOME"' EXIT

# Clients never start a server of their own: one started by a client's first look (before ours is
# up) would take our server's name and leave with that client.
export JACK_NO_START_SERVER=1

start_dummy_jack()
{
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$HOME/jackd.log" 2>&1 &
    jackd_pid=$!

    for _ in $(seq 50); do
        kill -0 "$jackd_pid" 2>/dev/null || break
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done

    cat "$HOME/jackd.log"
    echo "the dummy JACK server did not start" >&2
    return 1
}

# Runs jalv.gtk3 with the given arguments on the bundle folder for five seconds (under a virtual
# display when there is none), its output in $HOME/jalv.log; fails when it ends before that.
# jalv.gtk3, not the console jalv: only it passes the plug-in's parameter messages on.
run_jalv_gtk3()
{
    local bundle_dir=$1
    shift
    local command=(jalv.gtk3 "$@")
    [[ -z ${DISPLAY:-} ]] && command=(xvfb-run -a "${command[@]}")

    LV2_PATH="$bundle_dir" timeout 5 "${command[@]}" >"$HOME/jalv.log" 2>&1
    local rc=$?

    if [[ $rc -ne 124 ]]; then
        cat "$HOME/jalv.log"
        echo "jalv.gtk3 ended early with status $rc" >&2
        return 1
    fi
}
