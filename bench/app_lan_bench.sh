#!/usr/bin/env bash
# The application process on a network where absent hosts stay silent, against 4 simulated units
# (one rvx-unit-sim: RVX16 on 10.77.0.9 and 10.77.0.10, RVX24 on 10.77.0.20 and 10.77.0.30, made
# local by routes). The window's controls are watched by x-watch-controls (the status dot, toggle
# 1 drawn enabled, the Scan Network button's look, every 2 ms). Prints
#   scan.lan_first_controllable_s  start of the process to the selected unit's dot green with its
#                                  toggles enabled
#   scan.lan_rescan_blackout_s     during a rescan started by a click on Scan Network, until the
#                                  button looks as before the click: the time the dot is not green
#                                  or the toggles are disabled
# Runs inside scripts/netns-run --lan and scripts/with-xvfb (scripts/bench app starts it so):
#   app_lan_bench.sh APP UNIT-SIM X-CLOSE-WINDOW X-WATCH-CONTROLS
# The application allows one instance on the machine: while another holds its lock, this waits
# (up to 30 min). Every other wait has a deadline; a missed one ends the run with one line saying
# what did not happen and exit code 1.
set -uo pipefail
export LC_ALL=C # a dot in $EPOCHREALTIME

if [ $# -ne 4 ]; then
    echo "usage: app_lan_bench.sh APP UNIT-SIM X-CLOSE-WINDOW X-WATCH-CONTROLS" >&2
    exit 2
fi
app=$1
unit_sim=$2
close_window=$3
watch_controls=$4
here=$(cd "$(dirname "$0")" && pwd)

window_title='^Vantrel RVX Remote$'
lock_file=/var/tmp/juceAppLock_VantrelRVXRemote
units=(kind=2,ip=10.77.0.9,mac=02:77:00:00:00:09,name=Lan-A kind=2,ip=10.77.0.10,mac=02:77:00:00:00:0a,name=Lan-B
       kind=4,ip=10.77.0.20,mac=02:77:00:00:00:14,name=Lan-C kind=4,ip=10.77.0.30,mac=02:77:00:00:00:1e,name=Lan-D)
green=32CD32
away=(670 400) # a place in the window no control covers

app_pid=""
sim_pid=""
watch_pid=""
run_home=""

fail() {
    echo "app_lan_bench: $*" >&2
    exit 1
}

stop_pid() { # PID SIGNAL
    [ -n "$1" ] || return 0
    kill "-$2" "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

cleanup() {
    stop_pid "$watch_pid" TERM
    stop_pid "$app_pid" KILL
    stop_pid "$sim_pid" INT
    [ -z "$run_home" ] || rm -rf "$run_home"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$here/../scripts/netns-run" --verify-lan 2>/dev/null && [ -n "${RVX_LAN_ADDRESS:-}" ] \
    || fail "not inside scripts/netns-run --lan; refusing to start the application"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under scripts/with-xvfb"
"$close_window" --intern-atoms || fail "cannot reach the X server"

clock() { now_us=${EPOCHREALTIME/./}; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e6 }'; }
running() { kill -0 "$1" 2>/dev/null; }

# until_true SECONDS WHAT COMMAND...: runs COMMAND every 10 ms until it succeeds.
until_true() {
    local seconds=$1 what=$2
    local deadline=$((SECONDS + seconds))
    shift 2
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "$what did not happen within $seconds s"
        [ -z "$app_pid" ] || running "$app_pid" || fail "the application exited ($what)"
        sleep 0.01
    done
}

lock_held() {
    [ -e "$lock_file" ] || return 1
    local inode
    inode=$(stat -c %i "$lock_file") || return 1
    awk -v inode="$inode" '{ split($6, id, ":"); if (id[3] == inode) found = 1 } END { exit !found }' /proc/locks
}

run_home=$(mktemp -d) || fail "cannot make a home folder"
watch_file="$run_home/watch.txt"

addresses=()
sim_args=()
for unit in "${units[@]}"; do
    address=${unit#*ip=}
    addresses+=("${address%%,*}")
    sim_args+=(--unit "$unit")
done
"$RVX_LAN_ADDRESS" local "${addresses[@]}" || fail "cannot make the units' addresses local"
"$unit_sim" --quiet "${sim_args[@]}" >"$run_home/unit-sim.txt" 2>&1 &
sim_pid=$!
listening() { [ "$(ss -Hltn 'sport = :51000' | grep -c ' 10\.77\.0\.[0-9]*:51000 ')" -ge ${#units[@]} ]; }
until_true 30 "the simulator listening on every unit's address" listening

if lock_held; then
    echo "app_lan_bench: another instance of the application holds $lock_file; waiting for it" >&2
    deadline=$((SECONDS + 1800))
    while lock_held; do
        [ $SECONDS -lt $deadline ] || fail "the application's lock stayed held for 30 min"
        sleep 1
    done
fi

# Start to the selected unit's controls usable.
clock
started=$now_us
HOME=$run_home env -u XDG_CONFIG_HOME "$app" >"$run_home/app-stdout.txt" 2>"$run_home/app-stderr.txt" &
app_pid=$!
wid=""
window_mapped() { wid=$(xdotool search --onlyvisible --name "$window_title" 2>/dev/null | head -n 1); [ -n "$wid" ]; }
until_true 20 "the main window mapped" window_mapped
"$watch_controls" "$wid" 2 >"$watch_file" 2>"$run_home/watch-stderr.txt" &
watch_pid=$!
xdotool mousemove --window "$wid" "${away[@]}"

# The first line of the watch at or after microsecond $1 that shows the controls usable.
first_usable_after() { awk -v from="$1" -v green="$green" '$1 >= from && $2 == green && $3 == 1 { print $1; exit }' "$watch_file"; }
usable=""
controls_usable() { usable=$(first_usable_after 0); [ -n "$usable" ]; }
until_true 60 "the selected unit's dot green with its toggles enabled" controls_usable
first_controllable=$(seconds_between "$started" "$usable")

# The scan has ended when the button reads Scan Network again; its look then is the reference.
button_text() { timeout 20 import -window "$wid" -crop 110x27+538+65 +repage png:- 2>/dev/null \
    | convert png:- -colorspace Gray -negate -resize 300% -threshold 60% png:- | tesseract - - --psm 7 2>/dev/null; }
scan_ended() { [[ "$(button_text)" == *Network* ]]; }
until_true 60 "the end of the first scan (Scan Network on the button)" scan_ended
until_true 20 "the controls usable after the first scan" controls_usable
reference=$(tail -n 1 "$watch_file" | awk '{ print $4 }')
[ "$(tail -n 1 "$watch_file" | awk '{ print $2, $3 }')" = "$green 1" ] \
    || fail "the controls are not usable before the rescan: $(tail -n 1 "$watch_file")"

# The rescan, clicked; the pointer leaves the button at once, so its look can return.
clock
clicked=$now_us
xdotool mousemove --window "$wid" 593 78 click 1 mousemove --window "$wid" "${away[@]}"
# The scan's end: the button looks as before the click, after it did not.
ended=""
rescan_ended() {
    ended=$(awk -v from="$clicked" -v ref="$reference" \
        '$1 >= from && $4 != ref { changed = 1 } changed && $4 == ref { print $1; exit }' "$watch_file")
    [ -n "$ended" ]
}
until_true 60 "the end of the rescan (the Scan Network button as before the click)" rescan_ended
stop_pid "$watch_pid" TERM
watch_pid=""

# Time not usable from the click to the end: each line's state holds until the next line.
blackout=$(awk -v from="$clicked" -v to="$ended" -v green="$green" '
    { t = $1 > to ? to : $1
      if (have) { start = prev > from ? prev : from; if (t > start && ! usable) dark += t - start }
      prev = $1; usable = ($2 == green && $3 == 1); have = 1 }
    END { printf "%.3f", dark / 1e6 }' "$watch_file")
echo "app_lan_bench: the rescan took $(seconds_between "$clicked" "$ended") s;" \
    "$(awk -v from="$clicked" '$1 >= from' "$watch_file" | wc -l) changes seen, $(cat "$run_home/watch-stderr.txt") in all" >&2

"$close_window" "$wid" || fail "could not send the close request"
app_gone() { ! running "$app_pid"; }
until_true 30 "the application's exit on the close request" app_gone
wait "$app_pid" 2>/dev/null
app_pid=""

echo "scan.lan_first_controllable_s $first_controllable"
echo "scan.lan_rescan_blackout_s $blackout"
