#!/usr/bin/env bash
# Programs through LV2's reference tools: lv2info lists the 42 presets of the built bundle, and
# jalv.gtk3 (the console jalv passes no parameter messages) restores a state that selects program
# 11; the plug-in must then tell the host the values of that preset (mode "Sum": 2 of 0..6).
set -uo pipefail

bundle_dir=$1
uri=$2

source "$(dirname "$0")/jack-dummy.sh"

# The preset names follow the line "Presets:", one a line, up to a blank line.
presets=$(LV2_PATH="$bundle_dir" lv2info "$uri" | sed -n '/Presets:/,/^\s*$/p' | sed '1d;/^\s*$/d' | wc -l)
if [[ $presets -ne 42 ]]; then
    echo "lv2info lists $presets presets, expected 42" >&2
    exit 1
fi

mkdir "$HOME/state"
cat >"$HOME/state/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	state:state [
		<$uri:Program> "11"^^xsd:int
	] .
TTL

start_dummy_jack || exit 1

run_jalv_gtk3 "$bundle_dir" -d -l "$HOME/state" "$uri" || exit 1

# "patch:property <uri:modeParam> ;" followed by "patch:value "2.0"^^xsd:float ." (LV2 hosts see
# stepped parameters as their whole numbers)
if ! grep -A1 "patch:property <$uri:modeParam>" "$HOME/jalv.log" | grep -q 'patch:value "2.0"'; then
    grep -A1 "patch:property" "$HOME/jalv.log" | head -80
    echo "the plug-in did not report program 11's mode" >&2
    exit 1
fi

echo "42 presets; program 11 reported mode Sum"
