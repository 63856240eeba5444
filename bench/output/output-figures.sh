#!/bin/sh
# output-figures.sh BENCH_PLAY ONSET WAV [PERIOD...] - the output engine at a sound server:
# for each device period, the sound server's CPU while the WAV plays once (no recorder
# attached, so the server runs at the latency the player asks for), and the time from a
# volume change and from a Stop to the sink's monitor (medians of 7, from onset's trigger).
# Needs the server of ../shared/tools/pa-null.sh: PULSE_SERVER, PULSE_CLIENTCONFIG set, and
# SERVER_PID its process.
set -eu
bench=$1 onset=$2 wav=$3
shift 3
[ $# -gt 0 ] || set -- 768
: "${SERVER_PID:?the sound server's process id}"
export SDL_AUDIODRIVER=pulseaudio
pidfile=$(mktemp)
trap 'rm -f "$pidfile"' EXIT
serverNs() { cat /proc/"$SERVER_PID"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "NA") }'; }
field() { tr ' ' '\n' | sed -n "s/^$1=//p"; }
for period in "$@"; do
    before=$(serverNs)
    "$bench" "$wav" --period "$period" >/dev/null 2>&1
    server=$((($(serverNs) - before) / 1000000))
    volume=$(for i in 1 2 3 4 5 6 7; do
        "$onset" -t 0.6 -c "kill -USR1 \$(cat $pidfile)" -- \
            "$bench" "$wav" --period "$period" --control volume --pidfile "$pidfile" |
            field onset_trig_ms
    done | median)
    stop=$(for i in 1 2 3 4 5 6 7; do
        "$onset" -t 0.6 -c "kill -USR1 \$(cat $pidfile)" -- \
            "$bench" "$wav" --period "$period" --control stop --pidfile "$pidfile" |
            awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
                   printf "%.1f\n", v["onset_lo_ms"] + v["sound_ms"] - v["trig_ms"] }'
    done | median)
    echo "period=$period server_cpu_ms=$server volume_to_sound_ms=$volume stop_to_silence_ms=$stop"
done
