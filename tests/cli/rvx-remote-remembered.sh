#!/usr/bin/env bash
# rvx-remote sweeps as the program does: its scan, preset save and preset recall also ask the
# addresses the program remembers (its settings file), which lie beyond the swept network, and it
# never writes that file. A unit's name that holds a line break cannot forge a line of the output.
# Runs inside scripts/netns-run --lan, where 10.77.1.0/24 is another subnet, never swept:
#   rvx-remote-remembered.sh RVX-REMOTE UNIT-SIM
set -uo pipefail
export LC_ALL=C
remote=$1
unit_sim=$2

[ -n "${RVX_LAN_ADDRESS:-}" ] || { echo "not inside scripts/netns-run --lan" >&2; exit 1; }

HOME=$(mktemp -d) || exit 1 # the program's settings file, log and presets go here
export HOME
unset XDG_CONFIG_HOME
sim_log=$HOME/unit-sim.log
sim_pid=""
trap '[ -z "$sim_pid" ] || { kill -INT "$sim_pid"; wait "$sim_pid"; }; rm -rf "$HOME"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A name that would read as a second unit's line if printed as it is.
forged=$'Evil\nRVX24  10.77.0.99  ok'
"$RVX_LAN_ADDRESS" local 10.77.0.9
"$unit_sim" \
    --unit "kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=$forged" \
    --unit kind=4,ip=10.77.1.9,mac=00:1a:2b:3c:4d:19,name=Remote-Rack,mutes=1,attenuation=41 \
    --unit kind=2,ip=10.77.1.10,mac=00:1a:2b:3c:4d:1a,name=Not-Remembered \
    >"$sim_log" 2>&1 &
sim_pid=$!
source "$(dirname "$0")/simulator-wait.sh"
wait_for_simulator

# The program's settings file as it writes it, hand-edited: text that is no address is skipped.
settings=$HOME/.config/Vexa/VantrelRVXRemote/VantrelRVXRemote.settings
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="rememberedUnits" val="10.77.1.9, not-an-address"/>
</PROPERTIES>
XML
cp -p "$settings" "$HOME/settings.before"

# Runs rvx-remote with the arguments; its exit code, stdout and stderr in $status, $HOME/out, $HOME/err.
run() {
    "$remote" "$@" >"$HOME/out" 2>"$HOME/err"
    status=$?
}
# The lines unit $1 printed since line $2 of the simulator's log.
received_since() { tail -n +"$(($2 + 1))" "$sim_log" | awk -v ip="$1" '$1 == ip'; }

# scan: the remembered unit is listed, in the program's order, and the forged name stays on its line.
run scan
expected=$(printf '%s\n' \
    'RVX16  10.77.0.9        00:1a:2b:3c:4d:09  ok      Evil?RVX24  10.77.0.99  ok' \
    'RVX24  10.77.1.9        00:1a:2b:3c:4d:19  ok      Remote-Rack')
[ "$status" -eq 0 ] || fail "scan: exit code $status; stderr: $(cat "$HOME/err")"
[ "$(cat "$HOME/out")" = "$expected" ] || fail "scan printed '$(cat "$HOME/out")', not '$expected'"

# With --json the name is the unit's own (the document escapes it).
run scan --json
python3 - "$HOME/out" "$forged" <<'PY' || fail "scan --json: $(cat "$HOME/out")"
import json, sys
d = json.load(open(sys.argv[1]))
assert [(u["ip"], u["name"]) for u in d["units"]] == [("10.77.0.9", sys.argv[2]), ("10.77.1.9", "Remote-Rack")], d
PY

# preset save keeps the remembered unit's state; its text lines keep the forged name on one line.
run preset save Show
[ "$status" -eq 0 ] || fail "preset save: exit code $status; stderr: $(cat "$HOME/err")"
grep -q '^RVX24  10\.77\.1\.9 .*Remote-Rack$' "$HOME/out" || fail "preset save did not save the remembered unit: $(cat "$HOME/out")"
grep -q '^RVX16  10\.77\.0\.9 .*Evil?RVX24  10\.77\.0\.99  ok$' "$HOME/out" || fail "preset save printed the name as is: $(cat "$HOME/out")"
grep -q '^RVX24  10\.77\.0\.99' "$HOME/out" && fail "a unit's name forged a line: $(cat "$HOME/out")"
python3 - "$HOME/.config/Vexa/VantrelRVXRemote/presets/Show.json" <<'PY' || fail "the preset file does not hold the remembered unit"
import json, sys
p = json.load(open(sys.argv[1]))
remote = [u for u in p["units"] if u["ip"] == "10.77.1.9"]
assert len(remote) == 1 and remote[0]["mutes"][0] and remote[0]["attenuationDb"] == -20.5, p
PY

# preset recall reaches the remembered unit and sends it its stored state.
before=$(wc -l <"$sim_log")
run preset recall Show --json
[ "$status" -eq 0 ] || fail "preset recall: exit code $status; stderr: $(cat "$HOME/err")"
python3 - "$HOME/out" <<'PY' || fail "preset recall --json: $(cat "$HOME/out")"
import json, sys
d = json.load(open(sys.argv[1]))
assert [(u["ip"], u["presence"], u["sent"], u["confirmed"]) for u in d["units"]] == [
    ("10.77.0.9", "linked", True, True), ("10.77.1.9", "linked", True, True)], d
PY
grep -q 'control state' <<<"$(received_since 10.77.1.9 "$before")" || fail "the remembered unit was not sent its state"
grep -q ' <- ' <<<"$(received_since 10.77.1.10 0)" && fail "an address neither swept nor remembered was asked"

# The settings file is only read.
cmp -s "$settings" "$HOME/settings.before" || fail "rvx-remote changed the settings file"
[ "$(stat -c %Y "$settings")" = "$(stat -c %Y "$HOME/settings.before")" ] || fail "rvx-remote wrote the settings file"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "PASS rvx-remote asks the remembered units, never writes the settings file, and keeps names on their line"
