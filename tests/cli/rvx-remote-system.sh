#!/usr/bin/env bash
# rvx-remote's system commands against simulated units: the system file as each edit leaves it
# (and the refusals, with their exit codes), keep and restore on the state file and the unit's
# wire, a swap that gives a missing unit's role and state to another, and watch --system printing
# an alert per change until SIGINT.
# Runs inside scripts/netns-run:   rvx-remote-system.sh RVX-REMOTE UNIT-SIM
set -uo pipefail
export LC_ALL=C
remote=$1
unit_sim=$2

[ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ] || { echo "not inside scripts/netns-run" >&2; exit 1; }

HOME=$(mktemp -d) || exit 1 # the program's log, system and state files go here
export HOME
unset XDG_CONFIG_HOME
sim_log=$HOME/unit-sim.log
sim_pid=""
watch_pid=""
stop() { [ -z "$1" ] || { kill -INT "$1" 2>/dev/null; wait "$1"; }; }
trap 'stop "$watch_pid"; stop "$sim_pid"; rm -rf "$HOME"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
folder=$HOME/.config/Vexa/VantrelRVXRemote
left=00:1a:2b:3c:4d:09
right=00:1a:2b:3c:4d:0a
gone=00:1a:2b:3c:4d:99 # never powered

"$unit_sim" \
    --unit kind=2,ip=10.77.0.9,mac=$left,name=Left,mutes=101,attenuation=24 \
    --unit kind=2,ip=10.77.0.10,mac=$right,name=Right \
    >"$sim_log" 2>&1 &
sim_pid=$!
source "$(dirname "$0")/simulator-wait.sh"
wait_for_simulator

# Runs rvx-remote with the arguments after EXIT and CHECK; CHECK is a Python expression on the
# --json document d (when the arguments hold --json) or the text t, on the system file as s and
# the state file as k (None when missing).
run() {
    local expected=$1 check=$2
    shift 2
    local out status
    out=$("$remote" "$@" 2>"$HOME/err")
    status=$?
    [ "$status" -eq "$expected" ] || { fail "$* ended with $status, not $expected: $(cat "$HOME/err")"; return; }
    python3 - "$out" "$folder" "$check" <<'PY' || fail "$*: $check does not hold for: $out"
import json, os, sys
out, folder, check = sys.argv[1:]
def read(name):
    path = os.path.join(folder, name)
    return json.load(open(path)) if os.path.exists(path) else None
d = json.loads(out) if out.startswith("{") else None
t = out
s = read("system.json")
k = read("states.json")
def unit(mac):
    return next((u for u in s["units"] if u["mac"] == mac), None)
def known(mac):
    return next((u for u in k["units"] if u["mac"] == mac), None)
muted = lambda state: [i + 1 for i, m in enumerate(state["mutes"]) if m]
sys.exit(0 if eval(check) else 1)
PY
}

# ---- editing the system ----
run 0 't.endswith("0 units, restoreOnReturn off") and s is None' system list
run 0 '[u["mac"] for u in d["units"]] == [s_ for s_ in ["'$left'", "'$right'"]] and unit("'$left'")["role"] == ""' \
    system adopt --json
run 0 'unit("'$left'")["role"] == "Sub L" and "Sub L" in t' system role "00-1A-2B-3C-4D-09" "Sub L"
run 9 'unit("'$right'")["role"] == ""' system role $right "Sub L"          # in use
run 9 'unit("'$gone'") is None' system role $gone "Front"                   # not in the system
run 2 'unit("'$left'")["role"] == "Sub L"' system role $left $'Sub\nL'
run 2 'True' system role 10.77.0.9 "Sub L"
run 0 'unit("'$left'")["channels"][2] == "Kick" and "channels: 3 Kick" in t' system channel $left 3 Kick
run 9 'True' system channel $left 17 Kick                                    # an RVX16 has 16
run 0 'd["restoreOnReturn"] is False and d["units"][0]["role"] == "Sub L"' system list --json
[ "$failures" -gt 0 ] || echo "ok   system adopt, role, channel and list, and their refusals"

# ---- keep and restore ----
failed_before=$failures
run 0 'muted(known("'$left'")) == [1, 3] and known("'$left'")["attenuationDb"] == -12.0' keep 10.77.0.9
"$remote" mute 10.77.0.9 5,6 >/dev/null 2>&1 || fail "mute did not change the unit"
controls_before=$(grep -c 'link <- control state' "$sim_log")
run 0 'd["muted"] == [1, 3] and d["attenuationDb"] == -12.0' restore 10.77.0.9 --json
[ "$(grep -c 'link <- control state' "$sim_log")" -eq $((controls_before + 1)) ] \
    || fail "restore did not send exactly one control state"
run 9 'True' restore 10.77.0.10                                              # nothing known
[ "$failures" -gt "$failed_before" ] || echo "ok   keep writes the known state, restore sends it back"

# ---- a swap ----
failed_before=$failures
python3 - "$folder" "$gone" <<'PY'
import json, os, sys
folder, gone = sys.argv[1:]
system = json.load(open(os.path.join(folder, "system.json")))
system["units"] = [u for u in system["units"] if u["mac"] != "00:1a:2b:3c:4d:0a"]
system["units"].append({"mac": gone, "type": "RVX16", "role": "Sub R", "channels": ["Low"] + [""] * 15})
json.dump(system, open(os.path.join(folder, "system.json"), "w"))
states = json.load(open(os.path.join(folder, "states.json")))
states["units"].append({"mac": gone, "type": "RVX16", "mutes": [i == 1 for i in range(24)], "attenuationDb": -10.0})
json.dump(states, open(os.path.join(folder, "states.json"), "w"))
PY
run 9 'unit("'$left'")["role"] == "Sub L"' system replace "Sub L" $right     # Sub L's unit answers
run 3 'unit("'$gone'") is not None' system replace "Sub R" 00:1a:2b:3c:4d:77  # no such unit here
run 0 'unit("'$gone'") is None and unit("'$right'")["role"] == "Sub R" and unit("'$right'")["channels"][0] == "Low" and d["sent"]["muted"] == [2] and d["sent"]["attenuationDb"] == -10.0 and muted(known("'$right'")) == [2]' \
    system replace "Sub R" $right --json
run 0 'unit("'$right'") is None' system forget $right
[ "$failures" -gt "$failed_before" ] || echo "ok   system replace gives the role, its names and its state to the new unit; forget"

# ---- watch --system ----
failed_before=$failures
python3 - "$folder" "$gone" <<'PY'
import json, os, sys
folder, gone = sys.argv[1:]
system = json.load(open(os.path.join(folder, "system.json")))
system["units"].append({"mac": gone, "type": "RVX16", "role": "Sub R", "channels": [""] * 16})
json.dump(system, open(os.path.join(folder, "system.json"), "w"))
PY
"$remote" watch --system --json >"$HOME/watch.out" 2>"$HOME/watch.err" &
watch_pid=$!
deadline=$((SECONDS + 20))
until grep -q '"state": *"missing"' "$HOME/watch.out" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
kill -INT "$watch_pid"
wait "$watch_pid"
status=$?
watch_pid=""
[ "$status" -eq 0 ] || fail "SIGINT ended watch --system with $status: $(cat "$HOME/watch.err")"
python3 - "$HOME/watch.out" "$gone" <<'PY' || fail "watch --system printed: $(cat "$HOME/watch.out")"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
assert lines[-1] == ""
alerts = [json.loads(line) for line in lines[:-1]]
assert [(a["role"], a["mac"], a["state"], a["was"]) for a in alerts] == [("Sub R", sys.argv[2], "missing", "linking")], alerts
assert alerts[0]["text"] == "Sub R (" + sys.argv[2] + ") missing"
PY
run 2 'True' watch --system 10.77.0.9
[ "$failures" -gt "$failed_before" ] || echo "ok   watch --system: one document per alert, SIGINT"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
