#!/usr/bin/env bash
# rvx-remote against simulated units: every command, every exit code and every --json document,
# checked on what the tool prints, on what the unit at the address received meanwhile and, for the
# preset commands, on the preset files.
# Runs inside scripts/netns-run:   rvx-remote-commands.sh RVX-REMOTE UNIT-SIM
set -uo pipefail
export LC_ALL=C
remote=$1
unit_sim=$2

[ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ] || { echo "not inside scripts/netns-run" >&2; exit 1; }

HOME=$(mktemp -d) || exit 1 # the program's log and presets go here
export HOME
unset XDG_CONFIG_HOME
sim_log=$HOME/unit-sim.log
sim_pid=""
trap '[ -z "$sim_pid" ] || { kill -INT "$sim_pid"; wait "$sim_pid"; }; rm -rf "$HOME"' EXIT

# Listed in this order by a scan: RVX16 by address, then the RVX24; the HX640 is never listed.
"$unit_sim" \
    --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left,mutes=101,attenuation=60 \
    --unit kind=2,ip=10.77.0.10,mac=00:1a:2b:3c:4d:0a,name=Stage-Right \
    --unit kind=2,ip=10.77.0.11,mac=00:1a:2b:3c:4d:0b,name=Wrong-Mac,wrong-mac \
    --unit kind=2,ip=10.77.0.12,mac=00:1a:2b:3c:4d:0c,name=No-Status,no-status \
    --unit kind=2,ip=10.77.0.13,mac=00:1a:2b:3c:4d:0d,name=Ignores-Changes,ignore-control \
    --unit kind=4,ip=10.77.0.2,mac=00:1a:2b:3c:4d:02,name=Monitor-Desk,update-flag \
    --unit kind=3,ip=10.77.0.7,mac=00:1a:2b:3c:4d:07,name=Amp-Rack \
    >"$sim_log" 2>&1 &
sim_pid=$!
source "$(dirname "$0")/simulator-wait.sh"
wait_for_simulator

# Preset files as the program writes them (Preset.h), and one that is not JSON.
presets=$HOME/.config/Vexa/VantrelRVXRemote/presets
mkdir -p "$presets"
broken='{"format": "vantrel-rvx-remote-preset", "version": 1,'
printf '%s' "$broken" >"$presets/Broken.json"
#   write_preset NAME MAC/TYPE/MUTED-CHANNELS/DB...   (channels separated by commas, or none)
write_preset() {
    python3 - "$presets" "$@" <<'PY'
import json, sys
folder, name, *units = sys.argv[1:]
entries = []
for unit in units:
    mac, kind, muted, db = unit.split("/")
    channels = [int(c) for c in muted.split(",") if c]
    entries.append({"mac": mac, "type": kind, "name": "Unit-" + mac[-2:], "ip": "10.77.0." + str(int(mac[-2:], 16)),
                    "mutes": [c in channels for c in range(1, 25)], "attenuationDb": float(db)})
with open(f"{folder}/{name}.json", "w") as out:
    json.dump({"format": "vantrel-rvx-remote-preset", "version": 1, "name": name, "units": entries}, out)
PY
}
# Linked, here but not linked (wrong-mac), absent.
write_preset Three 00:1a:2b:3c:4d:09/RVX16/2/-10 00:1a:2b:3c:4d:0b/RVX16/1/0 00:1a:2b:3c:4d:99/RVX16//0
write_preset Ignored 00:1a:2b:3c:4d:0d/RVX16/5/0 # the unit keeps its state (ignore-control)
write_preset Gone 00:1a:2b:3c:4d:98/RVX24/1/0
write_preset Partial 00:1a:2b:3c:4d:0a/RVX16/3/-5 00:1a:2b:3c:4d:97/RVX16//0 # linked, absent

scan_text='^RVX16 +10\.77\.0\.9 +00:1a:2b:3c:4d:09 +ok +Stage-Left\|RVX16 +10\.77\.0\.10 .*\|RVX16 +10\.77\.0\.11 .*\|RVX16 +10\.77\.0\.12 .*\|RVX16 +10\.77\.0\.13 .*\|RVX24 +10\.77\.0\.2 +00:1a:2b:3c:4d:02 +update +Monitor-Desk\|$'
scan_json='[u["ip"] for u in d["units"]] == ["10.77.0.9", "10.77.0.10", "10.77.0.11", "10.77.0.12", "10.77.0.13", "10.77.0.2"] and d["units"][-1] == {"type": "RVX24", "name": "Monitor-Desk", "ip": "10.77.0.2", "mac": "00:1a:2b:3c:4d:02", "needsUpdate": True}'
stage_left='{"type": "RVX16", "name": "Stage-Left", "ip": "10.77.0.9", "mac": "00:1a:2b:3c:4d:09", "needsUpdate": False}'
state=' attenuation' # what follows a control state's mute digits
cs='link <- control state mutes'
all16=1111111111111111

# One row per run, in order (the units keep their state between rows, the presets folder its files):
#   EXIT | STDOUT | RECEIVED | ARGUMENTS
# STDOUT: an extended regex on the output with its lines joined by '|', or "json:" and a Python
# expression on the document d, the stored preset p(NAME) and a preset file's text raw(NAME).
# RECEIVED: an extended regex on the lines the unit at the row's address (the second argument, or
# "@ADDRESS " in front, "@*" for every unit) printed during the run, joined by '|', or "!" and one
# that must not match; "-" checks nothing. ARGUMENTS are split on ';'. No run may send a unit more
# than one control state. A run that ends with 0 prints nothing on stderr but the units a save
# leaves out.
cases=$(cat <<ROWS
0|$scan_text|-|scan
0|json:$scan_json|-|scan;--json
0|^RVX16 +10\.77\.0\.9 .* Stage-Left\|muted: 1 3\|attenuation: -30\.0 dB\|\$|!control state|status;10.77.0.9
0|json:d == {"unit": $stage_left, "channels": 16, "muted": [1, 3], "attenuationDb": -30.0}|status request|status;10.77.0.9;--json
0|\|muted: 2 16\|attenuation: 0\.0 dB\|\$|$cs 010000000000000100000000$state 0 |mute;10.77.0.10;2,16
0|json:d["muted"] == [2] and d["attenuationDb"] == 0|$cs 010000000000000000000000$state 0 |unmute;10.77.0.10;16;--json
0|\|muted: 2\|attenuation: -20\.5 dB\|\$|$cs 010000000000000000000000$state 41 |attenuate;10.77.0.10;-20.3
0|json:d["attenuationDb"] == -0.5|$cs 010000000000000000000000$state 1 |attenuate;10.77.0.10;-0.3;--json
0|\|attenuation: -127\.5 dB\|\$|$cs 010000000000000000000000$state 255 |attenuate;10.77.0.10;-127.4
0|\|muted: 2\|attenuation: -5\.0 dB\|\$|$cs 010000000000000000000000$state 10 |attenuate;10.77.0.10;5
0|\|muted: 2\|attenuation: -20\.5 dB\|\$|$cs 010000000000000000000000$state 41 |attenuate;10.77.0.10;20,5 dB
0|json:d["attenuationDb"] == -0.5|$cs 010000000000000000000000$state 1 |attenuate;10.77.0.10;0.5;--json
0|\|muted: 2\|attenuation: -20\.0 dB\|\$|$cs 010000000000000000000000$state 40 |attenuate;10.77.0.10;-20.25
0|\|muted: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\|attenuation: -20\.0 dB|$cs ${all16}00000000$state 40 |mute;10.77.0.10;all
0|json:d["muted"] == [] and d["attenuationDb"] == -20.0 and d["channels"] == 16|$cs 000000000000000000000000$state 40 |unmute;10.77.0.10;all;--json
0|^RVX24 .*\|muted: 24\|attenuation: 0\.0 dB\|\$|$cs 000000000000000000000001$state 0 |mute;10.77.0.2;24
0|json:d["attenuationDb"] == -127.5|$cs 000000000000000000000001$state 255 |attenuate;10.77.0.2;-127.5;--json
0|^RVX16 +10\.77\.0\.9 .*\|identify: sent\|\$|discovery <- identify|identify;10.77.0.9
0|json:d["unit"]["name"] == "Stage Right" and d["previousName"] == "Stage-Right"|set user name 'Stage Right'|rename;10.77.0.10;Stage Right;--json
0|Stage Right\|renamed from: Stage Right\|\$|!set user name|rename;10.77.0.10;Stage Right
0|rvx-remote scan|-|scan;--help
0|rvx-remote status IP|-|status;--help
0|rvx-remote mute IP CH|-|mute;--help
0|rvx-remote unmute IP CH|-|unmute;--help
0|rvx-remote attenuate IP DB|-|attenuate;--help
0|rvx-remote identify IP|-|identify;--help
0|rvx-remote rename IP NAME|-|rename;--help
0|rvx-remote watch IP \[--system\] \[--json\]|-|watch;--help
0|^usage: rvx-remote|-|--help
2|^\$|-|
2|^\$|-|frobnicate
2|^\$|-|status
2|^\$|-|status;10.77.0.300
2|^\$|-|status;10.77.0.9;10.77.0.10
2|^\$|-|status;10.77.0.9;--verbose
2|^\$|-|watch
2|^\$|-|watch;10.77.0.300;--json
2|^\$|!status request|watch;10.77.0.9;--replace
2|^\$|!control state|mute;10.77.0.9;0
2|^\$|!control state|mute;10.77.0.9;25
2|^\$|!control state|mute;10.77.0.9;1,,2
2|^\$|!control state|mute;10.77.0.9;17;--json
2|^\$|!control state|attenuate;10.77.0.9;-128
2|^\$|!control state|attenuate;10.77.0.9;-1e1
2|^\$|!set user name|rename;10.77.0.9;Stage/Left
0|renamed from: Stage-Left\|\$|set user name 'Stage_Left.2-of 29 characters'|rename;10.77.0.9;Stage_Left.2-of 29 characters
2|^\$|!set user name|rename;10.77.0.9;A-name-of-thirty-characters-xy
0|^saved "Doors": 4 units in .*/presets/Doors\.json\|RVX16 +10\.77\.0\.9 +00:1a:2b:3c:4d:09 +Stage_Left\.2-of 29 characters\|  muted 1 3, attenuation -30\.0 dB\|RVX16 +10\.77\.0\.10 .*\|RVX16 +10\.77\.0\.13 .*\|RVX24 +10\.77\.0\.2 .*\|  muted 24, attenuation -127\.5 dB\|\$|@10.77.0.9 !control state|preset;save;Doors
7|json:d["exitCode"] == 7 and p("Doors")["format"] == "vantrel-rvx-remote-preset" and p("Doors")["version"] == 1 and [u["ip"] for u in p("Doors")["units"]] == ["10.77.0.9", "10.77.0.10", "10.77.0.13", "10.77.0.2"] and p("Doors")["units"][0]["mutes"][:4] == [True, False, True, False] and p("Doors")["units"][0]["attenuationDb"] == -30|@* !discover|preset;save;Doors;--json
0|\|muted: 1 2 3\|attenuation: -30\.0 dB\|\$|-|mute;10.77.0.9;2
0|json:d["replaced"] and d["units"][0]["muted"] == [1, 2, 3] and p("Doors")["units"][0]["mutes"][:4] == [True, True, True, False] and [(u["ip"], u["reason"]) for u in d["leftOut"]] == [("10.77.0.11", "link not verified within 5 s"), ("10.77.0.12", "no status report within 3 s")]|@10.77.0.13 !control state|preset;save;Doors;--replace;--json
0|\|muted: 1 3\|attenuation: -30\.0 dB\|\$|-|unmute;10.77.0.9;2
0|^recalled "Doors": 4 of 4 units sent and confirmed\|RVX16 +10\.77\.0\.9 .*\|  here and linked: sent muted 1 2 3, attenuation -30\.0 dB, confirmed\||@10.77.0.9 $cs 111000000000000000000000$state 60 |preset;recall;Doors
0|json:[u["muted"] for u in d["units"]] == [[1, 2, 3], [], [], [24]] and all(u["sent"] and u["confirmed"] for u in d["units"])|@10.77.0.2 $cs 000000000000000000000001$state 255 |preset;recall;Doors;--json
4|^recalled "Three": 1 of 3 units sent and confirmed\|RVX16 +10\.77\.0\.9 .*\|  here and linked: sent muted 2, attenuation -10\.0 dB, confirmed\|RVX16 +10\.77\.0\.11 +00:1a:2b:3c:4d:0b .*\|  here, not linked: nothing sent \(link not verified within 5 s\)\|RVX16 +10\.77\.0\.153 +00:1a:2b:3c:4d:99 .*\|  absent: nothing sent\|\$|@10.77.0.9 $cs 010000000000000000000000$state 20 |preset;recall;Three
4|json:[(u["presence"], u["sent"], u["confirmed"]) for u in d["units"]] == [("linked", True, True), ("notLinked", False, False), ("absent", False, False)] and d["exitCode"] == 4 and "10.77.0.11" in d["error"]|@10.77.0.11 !control state|preset;recall;Three;--json
5|json:d["exitCode"] == 5 and d["units"][0]["sent"] and not d["units"][0]["confirmed"] and d["units"][0]["reason"] == "reports muted none, attenuation 0.0 dB"|@10.77.0.13 $cs 000010000000000000000000$state 0 .*not applied|preset;recall;Ignored;--json
3|json:d["exitCode"] == 3 and d["units"][0]["presence"] == "absent"|@* !control state|preset;recall;Gone;--json
8|^recalled "Partial": 1 of 2 units sent and confirmed\|RVX16 +10\.77\.0\.10 +00:1a:2b:3c:4d:0a .*\|  here and linked: sent muted 3, attenuation -5\.0 dB, confirmed\|RVX16 +10\.77\.0\.151 +00:1a:2b:3c:4d:97 .*\|  absent: nothing sent\|\$|@10.77.0.10 $cs 001000000000000000000000$state 10 |preset;recall;Partial
8|json:d["exitCode"] == 8 and "00:1a:2b:3c:4d:97" in d["error"] and [(u["presence"], u["sent"], u["confirmed"]) for u in d["units"]] == [("linked", True, True), ("absent", False, False)]|@10.77.0.10 $cs 001000000000000000000000$state 10 |preset;recall;Partial;--json
6|^\$|@* !discover|preset;recall;Broken
6|json:d["exitCode"] == 6 and "not JSON" in d["error"] and raw("Broken") == '$broken'|@* !discover|preset;recall;Broken;--json
6|json:d["exitCode"] == 6 and "Nowhere" in d["error"]|@* !discover|preset;recall;Nowhere;--json
0|^Broken +unreadable: not JSON .*\|Doors +4 units\|Gone +1 unit\|Ignored +1 unit\|Partial +2 units\|Three +3 units\|\$|-|preset;list
0|json:[(e["name"], e["readable"], e.get("unitCount")) for e in d["presets"]] == [("Broken", False, None), ("Doors", True, 4), ("Gone", True, 1), ("Ignored", True, 1), ("Partial", True, 2), ("Three", True, 3)] and "not JSON" in d["presets"][0]["reason"]|-|preset;list;--json
0|rvx-remote preset list|-|preset;list;--help
0|rvx-remote preset save NAME \[--replace\]|-|preset;save;--help
0|rvx-remote preset recall NAME|-|preset;recall;--help
0|rvx-remote preset save NAME|-|preset;--help
2|^\$|-|preset
2|^\$|-|preset;frob
2|^\$|-|preset;list;--replace
2|^\$|-|preset;recall
2|^\$|@* !discover|preset;save;.hidden
2|^\$|@* !discover|preset;save;Doors;Extra
3|^\$|-|status;10.77.0.20
3|json:d["exitCode"] == 3 and "Vantrel HX640" in d["error"]|!link|status;10.77.0.7;--json
4|^\$|!control state|mute;10.77.0.11;1
5|^\$|status request not answered|status;10.77.0.12
3|^\$|-|watch;10.77.0.20
3|json:d["exitCode"] == 3 and "Vantrel HX640" in d["error"]|!link|watch;10.77.0.7;--json
4|json:d["exitCode"] == 4 and "10.77.0.11" in d["error"]|!control state|watch;10.77.0.11;--json
5|^\$|status request not answered|watch;10.77.0.12
5|json:d["exitCode"] == 5 and d["error"].endswith("sent, not confirmed")|$cs 100000000000000000000000$state 0 .*not applied|mute;10.77.0.13;1;--json
ROWS
)

failures=0
fail() { echo "FAIL $row: $*"; failures=$((failures + 1)); }

# Lines the unit at $1 (every unit for '*') printed after line $2 of the simulator's log, joined by '|'.
received_since() { tail -n +"$(($2 + 1))" "$sim_log" | awk -v ip="$1" 'ip == "*" || $1 == ip' | tr '\n' '|'; }

while IFS= read -r row; do
    code=${row%%|*}
    arguments=${row##*|}
    # The patterns may hold '\|' (a literal bar: the joined lines' separator), so the two
    # patterns are what lies between the first field and the last two.
    expected=${row#*|}
    expected=${expected%|*|*}
    received=${row%|*}
    received=${received##*|}
    IFS=';' read -r -a args <<<"$arguments"
    address=${args[1]:-}
    if [[ "$received" == @* ]]; then
        address=${received%% *}
        address=${address#@}
        received=${received#* }
    fi

    before=$(wc -l <"$sim_log")
    failed_before=$failures
    "$remote" "${args[@]}" >"$HOME/out" 2>"$HOME/err"
    status=$?
    out=$(tr '\n' '|' <"$HOME/out")
    errors=$(grep '^rvx-remote: ' "$HOME/err" | grep -vc '^rvx-remote: left out of the preset: ')

    [ "$status" -eq "$code" ] || fail "exit code $status, expected $code; stderr: $(head -c 400 "$HOME/err")"
    if [ "$code" -eq 0 ]; then
        [ "$errors" -eq 0 ] || fail "an error on stderr: $(cat "$HOME/err")"
    else
        [ "$errors" -eq 1 ] || fail "expected one 'rvx-remote: ' line on stderr, got $errors"
        if [ "$code" -eq 2 ]; then
            grep -q '^usage: rvx-remote' "$HOME/err" || fail "no usage on stderr"
        fi
    fi
    if [[ "$expected" == json:* ]]; then
        python3 -m json.tool "$HOME/out" >/dev/null 2>&1 || fail "stdout is not one JSON document: $out"
        python3 -c "import json, sys; d = json.load(open(sys.argv[1])); raw = lambda n: open(f'{sys.argv[2]}/{n}.json').read()
p = lambda n: json.loads(raw(n)); sys.exit(0 if (${expected#json:}) else 1)" \
            "$HOME/out" "$presets" 2>/dev/null || fail "the document does not hold ${expected#json:}: $out"
    elif ! grep -qE -- "$expected" <<<"$out"; then
        fail "stdout '$out' does not match '$expected'"
    fi

    if [[ "$received" == '!'* ]]; then
        ! grep -qE -- "${received#!}" <<<"$(received_since "$address" "$before")" \
            || fail "the unit received what it must not: $(received_since "$address" "$before")"
    elif [ "$received" != - ]; then
        # The identify request is written and not answered: the unit may print it a moment later.
        deadline=$((SECONDS + 10))
        until grep -qE -- "$received" <<<"$(received_since "$address" "$before")"; do
            [ $SECONDS -lt $deadline ] || { fail "the unit did not receive '$received': $(received_since "$address" "$before")"; break; }
            sleep 0.05
        done
    fi
    # One control state per change; the unit that ignores control states reports the change
    # reverted, which is answered by exactly one re-send.
    most=1
    [ "$address" != 10.77.0.13 ] || most=2
    [ "$(received_since "$address" "$before" | grep -o "$cs" | wc -l)" -le $most ] || fail "more than $most control state(s) sent"
    [ "$failures" -gt "$failed_before" ] || echo "ok   $row"
done <<<"$cases"

# Files that must not hurt, in a presets folder of their own: nested far deeper than the JSON
# parser can recurse, and larger than any preset. Listed as unreadable with the reason; a recall
# sends nothing; the files stay as they are.
row="unsafe preset files"
failed_before=$failures
unsafe=$HOME/unsafe/.config/Vexa/VantrelRVXRemote/presets
mkdir -p "$unsafe"
python3 - "$unsafe" <<'PY'
import sys
folder = sys.argv[1]
open(f"{folder}/Deep.json", "w").write('{"format":' + "[" * 100000)
open(f"{folder}/Huge.json", "w").write('{"format": "vantrel-rvx-remote-preset", "version": 1, "name": "Huge", "units": []}' + " " * (1024 * 1024))
PY
sums=$(cd "$unsafe" && md5sum Deep.json Huge.json)
HOME=$HOME/unsafe "$remote" preset list >"$HOME/out" 2>"$HOME/err"
status=$?
[ "$status" -eq 0 ] || fail "preset list: exit code $status; stderr: $(head -c 400 "$HOME/err")"
grep -qE '^Deep +unreadable: .*nested deeper than 32 levels' "$HOME/out" || fail "Deep is not listed as too deep: $(cat "$HOME/out")"
grep -qE '^Huge +unreadable: .*larger than 1 MiB' "$HOME/out" || fail "Huge is not listed as too large: $(cat "$HOME/out")"
before=$(wc -l <"$sim_log")
HOME=$HOME/unsafe "$remote" preset recall Deep >"$HOME/out" 2>"$HOME/err"
status=$?
[ "$status" -eq 6 ] || fail "preset recall Deep: exit code $status, expected 6; stderr: $(head -c 400 "$HOME/err")"
! grep -q discover <<<"$(received_since '*' "$before")" || fail "preset recall Deep swept"
[ "$(cd "$unsafe" && md5sum Deep.json Huge.json)" = "$sums" ] || fail "the files changed"
[ "$failures" -gt "$failed_before" ] || echo "ok   $row"

# A typed attenuation the window's knob box refuses: exit 2, the reason on stderr, nothing sent.
while IFS='|' read -r typed reason; do
    row="attenuate '$typed'"
    failed_before=$failures
    before=$(wc -l <"$sim_log")
    "$remote" attenuate 10.77.0.9 "$typed" >"$HOME/out" 2>"$HOME/err"
    status=$?
    [ "$status" -eq 2 ] || fail "exit code $status, expected 2; stderr: $(head -c 400 "$HOME/err")"
    grep -qxF -- "rvx-remote: '$typed' is not an attenuation such as 20 or -20.5 dB: $reason" "$HOME/err" \
        || fail "the reason is not on stderr: $(head -c 400 "$HOME/err")"
    [ ! -s "$HOME/out" ] || fail "stdout: $(cat "$HOME/out")"
    ! grep -q discover <<<"$(received_since '*' "$before")" || fail "a unit was asked: $(received_since '*' "$before")"
    [ "$failures" -gt "$failed_before" ] || echo "ok   $row"
done <<'ROWS'
abc|not a number
-|not a number
+5|no + sign (20 and -20 both mean -20 dB)
- 20|no space after the - sign
-+5|one - sign at most
-200|at most 127.5 dB
127.6|at most 127.5 dB
-12 dBx|nothing but dB after the number
20 dB dB|nothing but dB after the number
1.2.3|nothing but dB after the number
NaN|not a number
ROWS

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all rvx-remote cases pass"
