#!/usr/bin/env bash
# Quitting while the rename dialog is open, by SIGINT and by the main window's close request:
# the dialog ends as cancelled, the process exits with 0 without a sanitizer or leak report, and
# the unit is not renamed.
# Runs inside netns-run and with-xvfb:  quit-with-rename-open.sh APP UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail

app=$1
unit_sim=$2
close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app-harness.sh"

use_private_home
"$close_window" --intern-atoms || fail "cannot reach the X server"

for quit in SIGINT close; do
    sim_log="$HOME/unit-sim-$quit.log"
    "$unit_sim" --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left >"$sim_log" 2>&1 &
    sim_pid=$!

    start_app "$app"
    wid=$(wait_for_window) || fail "$quit: no window appeared"
    # The unit is listed and its link verified: the dot is green, Rename... is enabled.
    wait_for_pixel "$wid" 55 118 32CD32 60 || fail "$quit: the unit's dot did not turn green"

    dialog=$(open_rename_dialog "$wid" "$quit") || exit 1

    case $quit in
        SIGINT) kill -INT "$app_pid" ;;
        close) "$close_window" "$wid" || fail "could not send the close request" ;;
    esac
    wait_for_exit || fail "$quit: the app did not end while the rename dialog was open"
    expect_clean_exit "$quit"
    stop_sim
    grep -q 'set user name' "$sim_log" && fail "$quit renamed the unit: $(grep 'set user name' "$sim_log")"
done

echo "PASS SIGINT and close with the rename dialog open"
