#!/usr/bin/env bash
# rvx-remote watch against a simulated unit: it prints the unit's state as status does, then one
# line per change made by another controller (rvx-remote mute, attenuate and unmute from here),
# each as soon as it is written; it tells a lost link once on stderr and keeps watching; it tells
# on stderr when the unit stops answering (the simulator's process stopped) and when it answers
# again (continued), on the same link; SIGINT and
# SIGTERM end it with exit code 0; with --json every line is one JSON document. It never sends the
# unit a control state itself. Its exit codes before the first state are checked with the other
# commands' (rvx-remote-commands.sh).
# Runs inside scripts/netns-run:   rvx-remote-watch.sh RVX-REMOTE UNIT-SIM
set -uo pipefail
export LC_ALL=C
remote=$1
unit_sim=$2

[ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ] || { echo "not inside scripts/netns-run" >&2; exit 1; }

HOME=$(mktemp -d) || exit 1 # the program's log goes here
export HOME
unset XDG_CONFIG_HOME
sim_log=$HOME/unit-sim.log
sim_pid=""
watch_pid=""
stop() { [ -z "$1" ] || { kill -INT "$1" 2>/dev/null; wait "$1"; }; }
trap 'stop "$watch_pid"; stop "$sim_pid"; rm -rf "$HOME"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A name that would forge a state line if printed as it is.
forged=$'Desk\nmuted: none'
"$unit_sim" --unit "kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=$forged,mutes=101,attenuation=60" \
    >"$sim_log" 2>&1 &
sim_pid=$!
source "$(dirname "$0")/simulator-wait.sh"
wait_for_simulator

# Waits until `check` succeeds, at most 15 s (a change shows within about a second); false when
# it does not or the watch ended.
wait_until() {
    local deadline=$((SECONDS + 15))
    until "$@"; do
        kill -0 "$watch_pid" 2>/dev/null || return 1
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
# Whether file $1, its lines joined by '|', matches the extended regex $2.
matches() { grep -qE -- "$2" <<<"$(tr '\n' '|' <"$1")"; }
# Another controller changes the unit: rvx-remote with these arguments. Whether it confirms its
# change is rvx-remote-commands.sh's to check; here what counts is what the watch shows, and that
# the unit received the change (counted below).
change() {
    "$remote" "$@" </dev/null >/dev/null 2>&1
    changes=$((changes + 1))
}
control_states() { grep -c 'link <- control state' "$sim_log"; }
# Whether process $1 runs (a zombie, ended but not yet waited for, does not).
# The command's own lines on stderr (a debug build's log also goes there), and whether they are
# exactly TEXT.
own_lines() { grep '^rvx-remote: ' "$1" || true; }
told() { [ "$(own_lines "$1")" = "$2" ]; }
running() { [ -e "/proc/$1/stat" ] && ! grep -q ') Z ' "/proc/$1/stat" 2>/dev/null; }
# Ends the watch with signal $1; it must exit with 0, at once.
interrupt() {
    kill -"$1" "$watch_pid"
    local deadline=$((SECONDS + 15))
    # Judged only while it still runs: a process that is ending may look running for a moment.
    while running "$watch_pid"; do
        if [ $SECONDS -ge $deadline ]; then
            fail "SIG$1 did not end the watch"
            kill -KILL "$watch_pid"
            break
        fi
        sleep 0.05
    done
    wait "$watch_pid"
    local status=$?
    watch_pid=""
    [ "$status" -eq 0 ] || fail "SIG$1 ended the watch with exit code $status"
}
changes=0

# ---- text ----
"$remote" watch 10.77.0.9 >"$HOME/text.out" 2>"$HOME/text.err" &
watch_pid=$!
# Joined by '|': the unit's line with its name filtered, then status's two state lines.
first='^RVX16 +10\.77\.0\.9 +00:1a:2b:3c:4d:09 +ok +Desk\?muted: none\|muted: 1 3\|attenuation: -30\.0 dB\|'
expected=$first
lost='rvx-remote: the link to 10.77.0.9 was lost; reconnecting'
hung=$'rvx-remote: 10.77.0.9 is not answering\nrvx-remote: 10.77.0.9 answers again'
# Each step: what another controller does, and the line the watch then prints.
while IFS='|' read -r arguments line; do
    if [ "$arguments" = lose-link ]; then
        # The unit drops its links, as when it restarts; the change after it may come before or
        # after the watch's link is verified again, and shows once either way.
        kill -USR1 "$sim_pid"
        wait_until told "$HOME/text.err" "$lost" \
            || fail "the lost link was not told on stderr: $(cat "$HOME/text.err")"
        continue
    fi
    if [ "$arguments" = hang ]; then
        # The unit's process stops (a hung unit): its link stands for seconds, but the watch says
        # at once (about 4 s after its last reply) that it is not answering, and when it answers.
        kill -STOP "$sim_pid"
        wait_until told "$HOME/text.err" "$lost"$'\nrvx-remote: 10.77.0.9 is not answering' \
            || fail "the hung unit was not told on stderr: $(cat "$HOME/text.err")"
        kill -CONT "$sim_pid"
        wait_until told "$HOME/text.err" "$lost"$'\n'"$hung" \
            || fail "the unit answering again was not told on stderr: $(cat "$HOME/text.err")"
        continue
    fi
    if [ "$arguments" != first ]; then
        IFS=';' read -r -a args <<<"$arguments"
        change "${args[@]}"
        expected="$expected$line\\|"
    fi
    wait_until matches "$HOME/text.out" "$expected\$" \
        || fail "after '$arguments' the watch printed '$(tr '\n' '|' <"$HOME/text.out")', not '$expected'"
done <<'STEPS'
first|
mute;10.77.0.9;2|muted: 1 2 3  attenuation: -30\.0 dB
attenuate;10.77.0.9;-10|muted: 1 2 3  attenuation: -10\.0 dB
lose-link|
unmute;10.77.0.9;1|muted: 2 3  attenuation: -10\.0 dB
hang|
mute;10.77.0.9;16|muted: 2 3 16  attenuation: -10\.0 dB
STEPS
interrupt INT
matches "$HOME/text.out" "$expected\$" || fail "the text watch ended with '$(tr '\n' '|' <"$HOME/text.out")'"
[ "$(own_lines "$HOME/text.err")" = "$lost"$'\n'"$hung" ] \
    || fail "stderr holds more than the one lost link and the one hang (which cost no link): $(cat "$HOME/text.err")"
[ "$failures" -gt 0 ] || echo "ok   watch: the first state, three changes, a lost link, another change, a hang, SIGINT"

# ---- JSON ----
failed_before=$failures
"$remote" watch 10.77.0.9 --json >"$HOME/json.out" 2>"$HOME/json.err" &
watch_pid=$!
line_count() { [ "$(wc -l <"$HOME/json.out")" -ge "$1" ]; }
wait_until line_count 1 || fail "no first state with --json"
change mute 10.77.0.9 all
wait_until line_count 2 || fail "the change did not show with --json: $(cat "$HOME/json.out")"
interrupt TERM
python3 - "$HOME/json.out" "$forged" <<'PY' || fail "the --json lines are not the states expected: $(cat "$HOME/json.out")"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
assert lines[-1] == "", "the last line has no line end"
documents = [json.loads(line) for line in lines[:-1]]
unit = {"type": "RVX16", "name": sys.argv[2], "ip": "10.77.0.9", "mac": "00:1a:2b:3c:4d:09", "needsUpdate": False}
assert documents == [
    {"unit": unit, "channels": 16, "muted": [2, 3, 16], "attenuationDb": -10.0},
    {"unit": unit, "channels": 16, "muted": list(range(1, 17)), "attenuationDb": -10.0},
], documents
PY
[ -z "$(own_lines "$HOME/json.err")" ] || fail "stderr with --json: $(cat "$HOME/json.err")"
[ "$failures" -gt "$failed_before" ] || echo "ok   watch --json: one document per line, SIGTERM"

# ---- a name given elsewhere ----
# Another controller renames the unit, which then restarts: once the watch's link is verified
# again, the unit's record is read again and the watch prints its new name.
failed_before=$failures
"$remote" watch 10.77.0.9 >"$HOME/name.out" 2>"$HOME/name.err" &
watch_pid=$!
text_lines() { [ "$(wc -l <"$HOME/name.out")" -ge "$1" ]; }
wait_until text_lines 3 || fail "no first state before the rename: $(cat "$HOME/name.out")"
"$remote" rename 10.77.0.9 FOH-Left </dev/null >/dev/null 2>&1 || fail "the rename from elsewhere failed"
kill -USR1 "$sim_pid"
wait_until matches "$HOME/name.out" '\|name: FOH-Left\|$' \
    || fail "the watch did not print the new name: '$(tr '\n' '|' <"$HOME/name.out")'"
interrupt INT
[ "$failures" -gt "$failed_before" ] || echo "ok   watch: a name given elsewhere shows once the link is verified again"

# Every control state the unit received came from a change made here, none from a watch.
[ "$(control_states)" -eq "$changes" ] || fail "$(control_states) control states received for $changes changes"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all rvx-remote watch cases pass"
