# Sourced by the LV2 reference-host scripts: a fresh HOME (removed at exit) and a JACK server of
# our own on the dummy backend (48 kHz, 256 frames), stopped at exit.
export JACK_DEFAULT_SERVER="ferrowin-$(basename "$0" .sh)-$$"
export JACK_NO_AUDIO_RESERVATION=1
export HOME=$(mktemp -d)
jackd_pid=
trap '[[ -n $jackd_pid ]] && { kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null; }; rm -rf "$HOME"' EXIT

start_dummy_jack()
{
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$HOME/jackd.log" 2>&1 &
    jackd_pid=$!

    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
}
