#!/usr/bin/env bash
# The Windows build of the application under Wine, against the Linux unit simulator: its options
# answer on the streams given and in the console it was started from, its window appears with its
# title and is painted, a second start says it is already running, the simulated units are linked
# and the first one selected, a click on a toggle puts the right control state on the wire, the
# log is in the roaming application data folder, and a close request ends the program with 0.
# Runs inside scripts/netns-run and scripts/with-xvfb:
#   application.sh VANTRELRVXREMOTE.EXE UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail

app_exe=$1
unit_sim=$2
close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../app/app-harness.sh"
source "$here/../../scripts/wine-env"

use_private_home
trap 'stop_app; stop_sim; wine_server_end; rm -rf "$HOME"' EXIT
"$close_window" --intern-atoms || fail "cannot reach the X server"
wine_server_here || fail "Wine's session does not list this namespace's addresses"
rm -rf "$wine_program_folder"

# The options: --help and a refusal on the streams given, a refusal ending with 2 before anything
# starts (the log stays unwritten); and from a console (cmd.exe on a terminal of its own), the
# text reaches that console.
without_cr() { tr -d '\r' <"$1"; }
"$wine" "$app_exe" --help >"$HOME/out.txt" 2>"$HOME/err.txt"
status=$?
[ "$status" -eq 0 ] && without_cr "$HOME/out.txt" | grep -qx 'Usage: VantrelRVXRemote \[OPTION...\]' && [ ! -s "$HOME/err.txt" ] \
    || fail "--help: exit code $status, printed '$(head -c 300 "$HOME/out.txt")' and '$(head -c 300 "$HOME/err.txt")'"
"$wine" "$app_exe" --web-prot 8089 >"$HOME/out.txt" 2>"$HOME/err.txt"
status=$?
[ "$status" -eq 2 ] && without_cr "$HOME/err.txt" | grep -qx 'VantrelRVXRemote: unknown option --web-prot' && [ ! -s "$HOME/out.txt" ] \
    || fail "--web-prot: exit code $status, printed '$(head -c 300 "$HOME/err.txt")'"
[ ! -e "$wine_program_folder/VantrelRVXRemote.log" ] || fail "a refused start wrote the log"
# The console draws the text with cursor movements: compared without them and without spaces.
windows_exe="Z:$(readlink -f "$app_exe" | tr '/' '\\')"
timeout 60 script -qec "'$wine' cmd /c '$windows_exe --version'" /dev/null >"$HOME/console.txt" 2>&1
shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$HOME/console.txt" | tr -d ' \r\n')
[[ "$shown" == *"VantrelRVXRemote2.02"* ]] || fail "--version from a console showed '$shown'"

sim_log=$HOME/unit-sim.log
"$unit_sim" \
    --unit kind=2,ip=10.77.0.10,mac=00:1a:2b:3c:4d:0a,name=Stage-Right \
    --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left,mutes=1010000000000001,attenuation=60 \
    >"$sim_log" 2>&1 &
sim_pid=$!

"$wine" "$app_exe" >"$HOME/app-stdout.txt" 2>"$HOME/app-stderr.txt" &
app_pid=$!

wid=$(wait_for_window) || fail "no window titled 'Vantrel RVX Remote' appeared (mapped and painted)"

# A second start ends at once and says why.
"$wine" "$app_exe" >"$HOME/out.txt" 2>"$HOME/err.txt"
status=$?
[ "$status" -eq 0 ] && without_cr "$HOME/err.txt" | grep -qx 'VantrelRVXRemote: the program is already running; this start ends' \
    || fail "a second start: exit code $status, printed '$(head -c 300 "$HOME/err.txt")'"

# Both units are linked; the first entry (10.77.0.9, numeric order) is selected and asked for its
# status, whose report ticks toggle 1 (the window repaints what changes).
wait_for_count 'link: accepted' 2 60 || fail "expected a link to each of the 2 units"
wait_for_count '^10\.77\.0\.9 .*status request' 1 30 || fail "no status request to the selected unit"
wait_until 30 region_has_colour "$wid" 58 225 18 20 FFFFFF || fail "the status report did not tick toggle 1"

# The list shows the selected unit, and its pop-up both units in order.
list_text=""
list_shows_selection() { list_text=$(read_text 40 103 608 29); echo "$list_text" | grep -qE 'Stage.?Left.*10\.77\.0\.9'; }
wait_until 20 list_shows_selection || fail "the list shows '$list_text'"
# Wine's pop-up is a window of its own, below the list; it is read off the screen.
menu_text=""
menu_lists_both() {
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    menu_text=$(timeout 20 import -window root -crop "608x70+$((X + 40))+$((Y + 130))" +repage png:- \
        | convert png:- -colorspace Gray -negate -resize 200% -threshold 60% png:- | tesseract - - --psm 6 2>/dev/null)
    [ "$(echo "$menu_text" | grep -oE '10\.77\.0\.[0-9]+' | tr '\n' ' ')" = "10.77.0.9 10.77.0.10 " ]
}
click 344 117
wait_until 20 menu_lists_both || fail "the unit list's pop-up shows: $menu_text"
xdotool key Escape
menu_closed() { ! menu_lists_both; }
wait_until 20 menu_closed || fail "the unit list's pop-up did not close on Escape"

# A click on toggle 2 sends the unit's state with channel 2 added, once.
control_states='^10\.77\.0\.9 .*link <- control state'
click 125 235
wait_for_count "$control_states" 1 20 || fail "toggle 2 sent no control state"
grep -E "$control_states" "$sim_log" | head -n 1 | grep -qF "mutes 111000000000000100000000 attenuation 60 " \
    || fail "toggle 2 sent '$(grep -E "$control_states" "$sim_log" | head -n 1)'"
[ "$(count '^10\.77\.0\.10 .*control state')" -eq 0 ] || fail "a control state went to the unit not selected"

# The log is in the roaming application data folder.
log_file=$wine_program_folder/VantrelRVXRemote.log
[ -f "$log_file" ] || fail "no log at $log_file"
grep -q 'App Dir: [A-Z]:\\' "$log_file" || fail "the log names no Windows program folder: $(head -c 500 "$log_file")"
grep -q 'TCP communication manager started' "$log_file" || fail "the log holds no start-up entry"

# A close request ends the program with 0 and closes its links.
"$close_window" "$wid" || fail "could not send the close request"
wait_for_exit || fail "the program did not end on the close request"
[ "$exit_status" -eq 0 ] || fail "exit code $exit_status: $(head -c 2000 "$HOME/app-stderr.txt")"
wait_for_count 'link: closed' 2 20 || fail "links left open: $(count 'link: closed') of 2 closed"

echo "PASS under Wine: options, console, window, second start, units linked and listed, toggle's control state, log folder, close"
