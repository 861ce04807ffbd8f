#!/usr/bin/env bash
# rvx-remote.exe under Wine against the Linux unit simulator: every command once, checked on what
# the tool prints and on what the units received, the exit codes a show script relies on, the
# presets kept in the roaming application data folder, and `watch` ended by Ctrl-C.
# Runs inside scripts/netns-run:   rvx-remote.sh RVX-REMOTE.EXE UNIT-SIM
set -uo pipefail
export LC_ALL=C
remote_exe=$1
unit_sim=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env"

[ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ] || { echo "not inside scripts/netns-run" >&2; exit 1; }

work=$(mktemp -d) || exit 1
sim_log=$work/unit-sim.log
sim_pid=""
watch_pid=""
stop() { [ -z "$1" ] || { kill -INT "$1" 2>/dev/null; wait "$1"; }; }
trap 'stop "$watch_pid"; stop "$sim_pid"; wine_server_end; rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

wine_server_here || { echo "FAIL Wine's session does not list this namespace's addresses"; exit 1; }
rm -rf "$wine_program_folder"

"$unit_sim" \
    --unit kind=2,ip=10.77.0.10,mac=00:1a:2b:3c:4d:0a,name=Stage-Right \
    --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left,mutes=101,attenuation=60 \
    --unit kind=4,ip=10.77.0.2,mac=00:1a:2b:3c:4d:02,name=Monitor-Desk \
    >"$sim_log" 2>&1 &
sim_pid=$!
source "$here/../cli/simulator-wait.sh"
wait_for_simulator

# run EXIT ARGUMENTS...: runs the tool; its output, without Windows' carriage returns, joined by
# '|' in $out, and what the units printed meanwhile in $received.
out=""
received=""
run() {
    local expected=$1 before status
    shift
    before=$(wc -l <"$sim_log")
    "$wine" "$remote_exe" "$@" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    out=$(tr -d '\r' <"$work/out" | tr '\n' '|')
    received=$(tail -n +$((before + 1)) "$sim_log")
    [ "$status" -eq "$expected" ] || fail "$*: exit code $status, expected $expected: $(tr -d '\r' <"$work/err")"
}
expect_out() { grep -qE -- "$1" <<<"$out" || fail "$2: printed '$out'"; }
expect_received() { grep -qE -- "$1" <<<"$received" || fail "$2: the units received '$received'"; }
expect_not_received() { ! grep -qE -- "$1" <<<"$received" || fail "$2: the units received '$received'"; }
json() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($1) else 1)" "$work/out" \
    || fail "$2: printed '$out'"; }

run 0 scan
expect_out '^RVX16 +10\.77\.0\.9 +00:1a:2b:3c:4d:09 +ok +Stage-Left\|RVX16 +10\.77\.0\.10 .*Stage-Right\|RVX24 +10\.77\.0\.2 .*Monitor-Desk\|$' "scan"
run 0 scan --json
json '[u["ip"] for u in d["units"]] == ["10.77.0.9", "10.77.0.10", "10.77.0.2"]' "scan --json"

run 0 status 10.77.0.9
expect_out '\|muted: 1 3\|attenuation: -30\.0 dB\|$' "status"
expect_not_received 'control state' "status"
run 0 mute 10.77.0.10 2,16
expect_out '\|muted: 2 16\|attenuation: 0\.0 dB\|$' "mute"
expect_received '^10\.77\.0\.10 .*link <- control state mutes 010000000000000100000000 attenuation 0 ' "mute"
run 0 attenuate 10.77.0.10 -20.3 --json
json 'd["muted"] == [2, 16] and d["attenuationDb"] == -20.5' "attenuate --json"
expect_received '^10\.77\.0\.10 .*link <- control state mutes 010000000000000100000000 attenuation 41 ' "attenuate"
run 0 unmute 10.77.0.2 all
expect_received '^10\.77\.0\.2 .*link <- control state mutes 000000000000000000000000 attenuation 0 ' "unmute all"
run 0 identify 10.77.0.9
expect_out 'identify: sent' "identify"
expect_received '^10\.77\.0\.9 .*discovery <- identify' "identify"
run 0 rename 10.77.0.10 "Stage Right" --json
json 'd["unit"]["name"] == "Stage Right" and d["previousName"] == "Stage-Right"' "rename"
expect_received "^10\\.77\\.0\\.10 .*set user name 'Stage Right'" "rename"

# The exit codes: a bad argument sends nothing, a silent address is 3.
run 2 mute 10.77.0.9 25
expect_not_received 'control state' "mute of channel 25"
run 3 status 10.77.0.99

# Presets live in the roaming folder: saved, listed, and recalled after the unit changed.
run 0 preset save Doors
expect_out '^saved "Doors": 3 units in .*\\presets\\Doors\.json\|' "preset save"
preset_file=$wine_program_folder/presets/Doors.json
python3 -c "import json, sys; p = json.load(open(sys.argv[1])); sys.exit(0 if [u['ip'] for u in p['units']] == ['10.77.0.9', '10.77.0.10', '10.77.0.2'] else 1)" \
    "$preset_file" || fail "preset save: no preset with the three units at $preset_file"
run 0 preset list
expect_out '^Doors +3 units\|$' "preset list"
run 0 unmute 10.77.0.9 1
run 0 preset recall Doors
expect_out '^recalled "Doors": 3 of 3 units sent and confirmed\|' "preset recall"
expect_received '^10\.77\.0\.9 .*link <- control state mutes 101000000000000000000000 attenuation 60 ' "preset recall"
run 6 preset recall Nowhere

# watch prints the state, then a change made elsewhere, and ends with 0 on Ctrl-C.
: >"$work/watch"
"$wine" "$remote_exe" watch 10.77.0.9 </dev/null >>"$work/watch" 2>"$work/watch-err" &
watch_pid=$!
watch_shows() { grep -qE -- "$1" <<<"$(tr -d '\r' <"$work/watch" | tr '\n' '|')"; }
wait_watch() {
    local deadline=$((SECONDS + 30))
    until watch_shows "$1"; do
        kill -0 "$watch_pid" 2>/dev/null && [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
wait_watch 'attenuation: -30\.0 dB\|' || fail "watch printed no state: $(cat "$work/watch" "$work/watch-err")"
run 0 mute 10.77.0.9 5
wait_watch 'attenuation: -30\.0 dB\|muted: 1 3 5 ' || fail "watch printed no change: $(tr -d '\r' <"$work/watch")"
kill -INT "$watch_pid"
wait "$watch_pid"
watch_status=$?
watch_pid=""
[ "$watch_status" -eq 0 ] || fail "watch ended with $watch_status on Ctrl-C"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "PASS rvx-remote.exe under Wine: every command, exit codes, presets in the roaming folder, watch"
