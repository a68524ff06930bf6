#!/usr/bin/env bash
# A fresh instance in jalv.gtk3 (the console jalv passes no parameter messages), no state given:
# the plug-in must announce the value of each of its 36 parameters to the host, in the
# parameter's own unit (an LV2 host reads nothing back and shows what it last heard).
set -uo pipefail

bundle_dir=$1
uri=$2

source "$(dirname "$0")/jack-dummy.sh"
start_dummy_jack || exit 1

run_jalv_gtk3 "$bundle_dir" -d "$uri" || exit 1

# Each "patch:property <uri:id> ;" is followed by "patch:value "<number>"^^xsd:float ."
announced=$(grep -o "patch:property <$uri:[A-Za-z]*Param>" "$HOME/jalv.log" | sort -u | wc -l)
value_of() { grep -A1 "patch:property <$uri:$1>" "$HOME/jalv.log" | grep -o 'patch:value "[^"]*"' | tail -n 1; }

failed=0
[[ $announced -eq 36 ]] || { echo "$announced of 36 parameters announced" >&2; failed=1; }

for expected in 'lowBandFreqParam patch:value "85.0"' 'lowBandGainParam patch:value "0.0"' \
                'outSatDriveParam patch:value "6.0"' 'modeParam patch:value "1.0"' 'autoGainParam patch:value "1.0"'; do
    id=${expected%% *}
    got=$(value_of "$id")
    [[ "$id $got" == "$expected" ]] || { echo "$id: got '$got', expected '${expected#* }'" >&2; failed=1; }
done

[[ $failed -eq 0 ]] || { grep -A1 "patch:property" "$HOME/jalv.log" | head -80; exit 1; }
echo "36 parameters announced; LOW Freq 85 Hz, LOW Gain 0 dB, OUT Drive 6 dB, Mode 1 (Stereo), Auto Gain 1 (On)"
