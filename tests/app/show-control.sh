#!/usr/bin/env bash
# Show control in the application process: the --osc-* options turn it on for the run; a port in
# use or a bad value in the settings file leaves it off with one log entry while the window still
# opens; an OSC message from a loopback sender reaches the unit, the window's controls follow it
# for the selected unit, and the change is reported to the feedback target.
# Runs inside netns-run and with-xvfb:  show-control.sh APP UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail

app=$1
unit_sim=$2
close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app-harness.sh"

use_private_home
"$close_window" --intern-atoms || fail "cannot reach the X server"
command -v oscsend >/dev/null && command -v oscdump >/dev/null || fail "oscsend and oscdump (liblo-tools) are missing"

sim_log="$HOME/unit-sim.log"
log_file="$HOME/.config/Vexa/VantrelRVXRemote/VantrelRVXRemote.log"
dump_pid=""
stop_dump() {
    if [ -n "$dump_pid" ]; then
        kill -INT "$dump_pid" 2>/dev/null
        wait "$dump_pid" 2>/dev/null
        dump_pid=""
    fi
}
trap 'stop_app; stop_sim; stop_dump; rm -rf "$HOME"' EXIT

"$unit_sim" --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left >"$sim_log" 2>&1 &
sim_pid=$!

in_log() { grep -qF -- "$1" "$log_file" 2>/dev/null; }

# close_app WHAT: the close button's request ends the app with exit code 0.
close_app() {
    "$close_window" "$wid" || fail "$1: cannot send the close request"
    wait_for_exit || fail "$1: the app did not end on the close request"
    expect_clean_exit "$1"
}

# start_with WHAT OPTIONS...: starts the app with OPTIONS and waits for its window.
start_with() {
    local what=$1
    shift
    "$app" "$@" >"$HOME/app-stdout.txt" 2>"$HOME/app-stderr.txt" &
    app_pid=$!
    wid=$(wait_for_window) || fail "$what: no window appeared"
}

# A bad value in the settings file: OSC stays off, the window opens. (On the command line the
# program refuses it before anything starts: tests/app/program-options.sh.)
settings="$HOME/.config/Vexa/VantrelRVXRemote/VantrelRVXRemote.settings"
mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="oscEnabled" val="1"/>\n  <VALUE name="oscPort" val="0"/>\n</PROPERTIES>\n' \
    >"$settings"
start_with "bad port"
wait_until 20 in_log "OSC off: OSC port 0 is not a port from 1 to 65535" || fail "bad port: no log entry"
close_app "bad port"
rm "$settings"

# The port in use: the same.
oscdump -L 9100 >/dev/null 2>&1 &
dump_pid=$!
port_taken() { ss -lun | grep -q ':9100 '; }
wait_until 20 port_taken || fail "oscdump did not take port 9100"
start_with "port in use" --osc-port 9100
wait_until 20 in_log "OSC off: cannot listen on 127.0.0.1:9100" || fail "port in use: no log entry"
close_app "port in use"
stop_dump

# On: a message mutes channel 1 of the selected unit, its toggle shows the tick, and the change
# goes to the feedback target.
oscdump -L 9101 >"$HOME/feedback.txt" 2>&1 &
dump_pid=$!
port_taken() { ss -lun | grep -q ':9101 '; }
wait_until 20 port_taken || fail "oscdump did not take port 9101"
start_with "on" --osc-port 9100 --osc-feedback 127.0.0.1:9101
wait_until 20 in_log "OSC on: listening on 127.0.0.1:9100" || fail "on: no log entry"
wait_until 30 grep -q '^10\.77\.0\.9 .*link <- status request' "$sim_log" || fail "the unit was never asked for its status"
region_has_colour "$wid" 58 225 18 20 FFFFFF && fail "toggle 1 is ticked before any mute"

oscsend 127.0.0.1 9100 /rvx/10.77.0.9/mute/1 i 1 || fail "oscsend failed"
wait_until 20 grep -q '^10\.77\.0\.9 .*link <- control state mutes 100000000000000000000000 ' "$sim_log" \
    || fail "the unit did not receive channel 1 muted: $(grep 'control state' "$sim_log")"
wait_until 20 region_has_colour "$wid" 58 225 18 20 FFFFFF || fail "toggle 1 did not follow the OSC change"
wait_until 20 grep -q '/rvx/10.77.0.9/mute/1 i 1' "$HOME/feedback.txt" || fail "no change report at the feedback target"
close_app "on"
echo "PASS: show control"
