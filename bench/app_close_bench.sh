#!/usr/bin/env bash
# How long the application takes to end after its window's close request while it waits for the
# network, on a network where absent hosts stay silent (every probe of an absent address waits for
# its 2.5 s time-out). Prints, each the worst of 3 runs, from the close request to the exit:
#   app.close_during_scan_s    the request sent 1 s into the first scan's first pass
#   app.close_during_rename_s  the request sent while a rename of a unit switched off waits
# Runs inside scripts/netns-run --lan and scripts/with-xvfb (scripts/bench app starts it so):
#   app_close_bench.sh APP UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail
export LC_ALL=C # a dot in $EPOCHREALTIME

if [ $# -ne 3 ]; then
    echo "usage: app_close_bench.sh APP UNIT-SIM X-CLOSE-WINDOW" >&2
    exit 2
fi
app=$1 unit_sim=$2 close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/app/app-harness.sh"

"$here/../scripts/netns-run" --verify-lan 2>/dev/null && [ -n "${RVX_LAN_ADDRESS:-}" ] \
    || fail "not inside scripts/netns-run --lan; refusing to start the application"
use_private_home
"$close_window" --intern-atoms || fail "cannot reach the X server"

clock() { now_us=${EPOCHREALTIME/./}; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e6 }'; }
worst() { printf '%s\n' "$@" | sort -g | tail -n 1; }

# close_and_time: sends the close request and prints the seconds until the process has ended.
close_and_time() {
    local sent
    clock
    sent=$now_us
    "$close_window" "$wid" || fail "could not send the close request"
    until app_ended; do sleep 0.002; done
    clock
    seconds_between "$sent" "$now_us"
    wait "$app_pid" 2>/dev/null
    app_pid=""
}

"$RVX_LAN_ADDRESS" local 10.77.0.9 || fail "cannot make 10.77.0.9 local"
"$unit_sim" --quiet --unit kind=2,ip=10.77.0.9,mac=02:77:00:00:00:09,name=Lan-A >"$HOME/unit-sim.txt" 2>&1 &
sim_pid=$!

scan_times=() rename_times=()
for run in 1 2 3; do
    # During the first pass: every absent address of 10.77.0.0/24 is still being probed.
    start_app "$app"
    wid=$(wait_for_window) || fail "run $run: no window appeared"
    sleep 1 # into the first pass, which starts as the window opens and lasts 2.5 s here
    scan_times+=("$(close_and_time)")

    # During a rename of the unit, switched off once it is listed and linked (and on again for the
    # next run).
    [ $run -eq 1 ] || "$RVX_LAN_ADDRESS" local 10.77.0.9 || fail "cannot make 10.77.0.9 local"
    start_app "$app"
    wid=$(wait_for_window) || fail "run $run: no window appeared"
    wait_for_pixel "$wid" 55 118 32CD32 60 || fail "run $run: the unit's dot did not turn green"
    "$RVX_LAN_ADDRESS" absent 10.77.0.9 || fail "cannot make 10.77.0.9 absent"
    dialog=$(open_rename_dialog "$wid" "run $run") || exit 1
    xdotool mousemove --window "$dialog" 200 64 click 1
    wait_until 20 region_has_colour "$dialog" 43 50 357 29 616164 || fail "run $run: the name field did not take the focus"
    xdotool key ctrl+a
    xdotool type --delay 20 "Renamed"
    xdotool key Return
    wait_until 20 window_gone '^Rename RVX Unit ' || fail "run $run: the rename dialog did not close"
    rename_times+=("$(close_and_time)")
done

echo "app.close_during_scan_s $(worst "${scan_times[@]}")"
echo "app.close_during_rename_s $(worst "${rename_times[@]}")"
echo "app_close_bench: during the scan ${scan_times[*]} s, during the rename ${rename_times[*]} s" >&2
