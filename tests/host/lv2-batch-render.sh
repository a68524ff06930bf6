#!/usr/bin/env bash
# The built LV2 rendered offline as fast as the machine allows, through lilv (ferrowin_lv2_render:
# the parameters go to the plug-in with its first block, then the blocks follow one another with
# no pause and no message loop between them, as in a batch render or a bounce without the
# free-wheeling port), with "Full", "Eco" and "Live" chosen before the first block. The input is
# 10 s of stereo silence at 48 kHz with an impulse at 0.2 s (the output comes in over its first
# 0.05 s, 0.15 s with the high-pass on) and one at 9.9 s. For each quality:
#   - the latency port reports one value from the first block to the last;
#   - both impulses come out that late: what plays is what the host compensates;
#   - both come out as they do after a second of silence played at the pace of real time, which
#     gives the plug-in's own threads their time, and nothing else comes out: the quality (and
#     any setting given with it) plays from the first block, not from a later take-over;
# and "Eco" and "Live" come out at other latencies than "Full".
#   lv2-batch-render.sh RENDERER BUNDLE_DIR URI [PARAMETER_ID=VALUE | port:SYMBOL=VALUE]...
# The further arguments are settings given with the quality, and control ports set from the start
# (port:freeWheeling=1: the host renders offline and says so).
set -uo pipefail

render=$1
bundle_dir=$2
uri=$3
shift 3

settings=()
for setting in "$@"; do
    case $setting in
        port:*) settings+=(-c "${setting#port:}") ;;
        *) settings+=(-p "$uri:$setting") ;;
    esac
    settings[-1]=${settings[-1]%%=*}
    settings+=("${setting#*=}")
done

export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
cd "$HOME" || exit 1

rate=48000
frames=$((10 * rate))
first=$((rate / 5))
last=$((rate * 99 / 10))
window=8192

# Raw interleaved stereo floats in the machine's byte order, as the renderer reads them; 0.5 is
# 00 00 00 3f on a little-endian machine, which od then reads back.
[[ $(printf '\x00\x00\x00\x3f' | od -An -t f4 | tr -d ' ') == 0.5 ]] || { echo "not a little-endian machine" >&2; exit 1; }
head -c $((frames * 8)) /dev/zero >in.f32
for frame in $first $last; do
    printf '\x00\x00\x00\x3f\x00\x00\x00\x3f' | dd of=in.f32 bs=8 seek=$frame conv=notrunc status=none
done

# Per channel of the render (first file) against the reference (second file): where the largest
# sample of each impulse's window lies (frames after the impulse), its size, and the largest
# difference from the reference in each window; then the render's largest sample outside them.
measure()
{
    paste -d ' ' <(od -An -v -t f4 -w8 "$1") <(od -An -v -t f4 -w8 "$2") \
        | awk -v first=$first -v last=$last -v window=$window '
        function magnitude(x) { return x < 0 ? -x : x }
        {
            n = NR - 1
            w = n >= first && n < first + window ? 1 : (n >= last && n < last + window ? 2 : 0)
            for (c = 1; c <= 2; ++c) {
                if (w == 0) {
                    if (magnitude($c) > stray) stray = magnitude($c)
                    continue
                }
                if (magnitude($c) > peak[w, c]) { peak[w, c] = magnitude($c); at[w, c] = n - (w == 1 ? first : last) }
                if (magnitude($c - $(c + 2)) > apart[w, c]) apart[w, c] = magnitude($c - $(c + 2))
            }
        }
        END {
            for (c = 1; c <= 2; ++c)
                for (w = 1; w <= 2; ++w)
                    printf "%d %g %g ", at[w, c], peak[w, c] + 0, apart[w, c] + 0
            printf "%g\n", stray + 0
        }'
}

failed=0
fail() { echo "$quality: $*" >&2; failed=1; }
declare -A latencyOf

for entry in 0:Full 1:Eco 2:Live; do
    quality=${entry#*:}
    asked=(-p "$uri:qualityParam" "${entry%%:*}" "${settings[@]}")

    if ! "$render" "$bundle_dir" "$uri" in.f32 out.f32 "${asked[@]}" >render.log 2>&1 \
        || ! "$render" "$bundle_dir" "$uri" in.f32 reference.f32 -w 1 "${asked[@]}" >reference.log 2>&1; then
        cat render.log reference.log
        fail "the render failed"
        continue
    fi

    reported=$(sed -n 's/^latency after the first block: //p' render.log)
    latencyOf[$quality]=$reported
    grep -q "^latency after the last block: $reported\$" render.log && ! grep -q "from frame" render.log \
        || { cat render.log; fail "the reported latency changed during the render"; }
    grep -q "^latency after the last block: $reported\$" reference.log \
        || { cat reference.log; fail "the latency after a paced second of silence is another"; }

    read -r -a m < <(measure out.f32 reference.f32)
    summary=
    for c in 0 1; do
        read -r atFirst peakFirst apartFirst atLast peakLast apartLast <<<"${m[@]:$((c * 6)):6}"
        summary+="channel $((c + 1)) $atFirst / $atLast frames late, apart by $apartFirst / $apartLast; "
        awk -v p="$peakFirst" -v q="$peakLast" 'BEGIN { exit !(p > 0.1 && q > 0.1) }' \
            || fail "channel $((c + 1)): an impulse did not come out ($peakFirst at 0.2 s, $peakLast at 9.9 s)"
        [[ $atFirst == "$reported" && $atLast == "$reported" ]] \
            || fail "channel $((c + 1)): the impulses came out $atFirst (0.2 s) and $atLast (9.9 s) frames late; the latency port says $reported"
        awk -v a="$apartFirst" -v b="$apartLast" 'BEGIN { exit !(a <= 1e-6 && b <= 1e-6) }' \
            || fail "channel $((c + 1)): the impulses came out unlike after a paced warm-up, apart by up to $apartFirst (0.2 s) and $apartLast (9.9 s)"
    done
    awk -v s="${m[12]}" 'BEGIN { exit !(s <= 1e-6) }' || fail "output of up to ${m[12]} away from the impulses"
    echo "$quality: latency $reported; $summary"
done

for quality in Eco Live; do
    [[ -n ${latencyOf[$quality]:-} && ${latencyOf[$quality]} != "${latencyOf[Full]:-}" ]] \
        || fail "plays at the latency of \"Full\" (${latencyOf[Full]:-?})"
done

exit $failed
