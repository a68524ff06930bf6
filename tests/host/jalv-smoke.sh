#!/usr/bin/env bash
# Runs the built LV2 bundle in jalv, the LV2 reference host, on JACK's dummy backend for a few
# seconds: the plug-in must instantiate, run its audio callback and still be alive at the end.
set -uo pipefail

bundle_dir=$1
uri=$2

source "$(dirname "$0")/jack-dummy.sh"
start_dummy_jack || exit 1

LV2_PATH="$bundle_dir" timeout 4 jalv -i "$uri" >"$HOME/jalv.log" 2>&1
rc=$?
cat "$HOME/jalv.log"

if [[ $rc -ne 124 ]]; then
    echo "jalv ended early with status $rc" >&2
    exit 1
fi

grep -q "Plugin:.*$uri" "$HOME/jalv.log" || { echo "jalv did not load the plug-in" >&2; exit 1; }
