#!/usr/bin/env bash
# The operator's workflows on the application process against simulated units, driven by clicks
# and keys at the controls' positions and checked at the units' side: the first scan and its
# sorted list, one link per listed unit, the status dot, the status report on the controls, the
# control states of a toggle, Mute All, Unmute All and a typed attenuation, Identify, Rename...,
# the selection of a 24-channel unit, a dropped link and its return, and a clean close.
# Runs inside netns-run and with-xvfb:  operator-workflows.sh APP UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail

app=$1
unit_sim=$2
close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app-harness.sh"

use_private_home
"$close_window" --intern-atoms || fail "cannot reach the X server"

sim_log="$HOME/unit-sim.log"

# Two RVX16 (the second listed first: numeric address order), one RVX24 (listed last: kinds
# first) and a unit of another kind, which must not be listed.
"$unit_sim" \
    --unit kind=2,ip=10.77.0.10,mac=00:1a:2b:3c:4d:0a,name=Stage-Right \
    --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left,mutes=1010000000000001,attenuation=60 \
    --unit kind=4,ip=10.77.0.2,mac=00:1a:2b:3c:4d:02,name=Monitor-Desk \
    --unit kind=3,ip=10.77.0.30,mac=00:1a:2b:3c:4d:1e,name=Amp-Rack \
    >"$sim_log" 2>&1 &
sim_pid=$!


# wait_for_count PATTERN N SECONDS: until the simulator has printed N lines matching PATTERN.

# The status dot's colour.
dot() { pixel "$wid" 55 118; }
green=32CD32
orange=FF8C00

# expect_control_state MUTES CODE WHAT: exactly one control state arrives at 10.77.0.9, with these
# 24 mute digits and this attenuation code.
control_states='10\.77\.0\.9 .*link <- control state'
expect_control_state() {
    local before=$1 expected="mutes $2 attenuation $3 "
    wait_for_count "$control_states" $((before + 1)) 20 || fail "$4: no control state arrived"
    sleep 0.3 # a bounded look for a second one, which must not come
    [ "$(count "$control_states")" -eq $((before + 1)) ] || fail "$4: more than one control state"
    grep -E "$control_states" "$sim_log" | tail -n 1 | grep -qF "$expected" \
        || fail "$4: sent '$(grep -E "$control_states" "$sim_log" | tail -n 1)', expected '$expected'"
}

start_app "$app"
wid=$(wait_for_window) || fail "no window appeared (mapped and painted)"

# The first scan lists the units and starts one link per listed unit; the first entry is selected.
wait_for_count 'link: accepted' 3 60 || fail "expected a link to each of the 3 listed units"
for ip in 10.77.0.9 10.77.0.10 10.77.0.2; do
    [ "$(count "^$ip .*link: accepted")" -eq 1 ] || fail "expected one link to $ip"
done
[ "$(count '^10\.77\.0\.30 .*discover')" -ge 1 ] || fail "the unit of another kind was not asked"

# The selected unit's link verifies: the dot turns green and a status request goes out.
wait_for_pixel "$wid" 55 118 $green 30 || fail "the status dot did not turn green (it is $(dot))"
wait_for_count '^10\.77\.0\.9 .*status request' 1 20 || fail "no status request to the selected unit"

# The operator picks 10.77.0.9, the list's first entry: a click on its row of the pop-up, where
# every entry shows its own unit's link dot (all three links are verified by now).
# (Each unit is asked for its status once its link is verified.)
for ip in 10.77.0.9 10.77.0.10 10.77.0.2; do
    wait_for_count "^${ip//./\\.} .*status request" 1 30 || fail "the link to $ip was not verified"
done
click 344 117
menu=$(wait_for_window_named '^menu$' 20) && [ -n "$menu" ] || fail "the unit list did not open"
menu_shown_us=${EPOCHREALTIME//[.,]/}
wait_until 20 painted "$menu" || fail "the unit list was not painted"
wait_until 20 region_has_colour "$menu" 8 0 16 100 $green || fail "the pop-up's entries show no green link dot"
region_has_colour "$menu" 8 0 16 100 $orange && fail "a pop-up entry shows an orange dot although every link is verified"
click_menu_entry "$menu" 200 16 "$menu_shown_us"
wait_until 20 window_gone '^menu$' || fail "the unit list did not close on the click"

# The status report (channels 1, 3 and 16 muted, -30 dB) reaches the controls: toggle 1 shows its
# tick. A click on toggle 2 then sends the report back with channel 2 added.
wait_until 20 region_has_colour "$wid" 58 225 18 20 FFFFFF || fail "the status report did not tick toggle 1"
before=$(count "$control_states")
click 125 235
expect_control_state "$before" 111000000000000100000000 60 "toggle 2"

before=$(count "$control_states")
click 95 371
expect_control_state "$before" 111111111111111100000000 60 "Mute All on a 16-channel unit"

before=$(count "$control_states")
click 216 371
expect_control_state "$before" 000000000000000000000000 60 "Unmute All"

# A click on the knob's value opens its box with the value selected (in the highlight colour). A
# text the box refuses sends nothing (it once sent 0 dB); the value typed next is the one change.
before=$(count "$control_states")
click 601 300
wait_until 20 region_has_colour "$wid" 569 287 65 27 1C4D7F || fail "the knob's value box did not open"
xdotool type --delay 40 -- "abc"
xdotool key Return
click 601 300
wait_until 20 region_has_colour "$wid" 569 287 65 27 1C4D7F || fail "the knob's value box did not open again"
xdotool type --delay 40 -- "-12.5"
xdotool key Return
expect_control_state "$before" 000000000000000000000000 25 "a value typed into the knob's box"

# Identify and Rename... send their requests; the new name shows in the list.
click 593 156
wait_for_count '^10\.77\.0\.9 .*identify' 1 20 || fail "Identify sent nothing"

click 472 156
dialog=$(wait_for_window_named '^Rename RVX Unit  \[ IP:10\.77\.0\.9 \]$') && [ -n "$dialog" ] \
    || fail "no rename dialog with the unit's address in its title"
wait_for_pixel "$dialog" 20 20 "$background" 20 || fail "the rename dialog was not painted"
# Without a window manager the new window is not activated, so the field cannot hold the focus
# it asks for; a click into it gives it the focus (its outline turns to the focused colour).
# Whether that click keeps the name selected depends on when it comes, so Ctrl+A selects it.
xdotool mousemove --window "$dialog" 200 64 click 1
wait_until 20 region_has_colour "$dialog" 43 50 357 29 616164 || fail "the name field did not take the focus"
xdotool key ctrl+a
xdotool type --delay 40 "FOH Left" # replaces the selected name
xdotool key Return
wait_for_count "^10\.77\.0\.9 .*set user name 'FOH Left'" 1 20 || fail "Rename sent no set user name"
list_shows_new_name() { read_text 40 103 608 29 | grep -qE 'FOH Left'; }
wait_until 20 list_shows_new_name || fail "the list shows '$(read_text 40 103 608 29)' after the rename"

# The list, in order: the RVX16 units by numeric address, then the RVX24; not the other kind.
menu_listed=""
menu_lists_three() { menu_listed=$(read_text "$menu"); [ "$(echo "$menu_listed" | grep -oE '10\.77\.0\.[0-9]+' | wc -l)" -ge 3 ]; }
click 344 117
menu=$(wait_for_window_named '^menu$' 20) && [ -n "$menu" ] || fail "the unit list did not open"
wait_until 20 menu_lists_three || fail "the unit list shows: $menu_listed"
xdotool key Escape
wait_until 20 window_gone '^menu$' || fail "the unit list did not close on Escape"
order=$(echo "$menu_listed" | grep -oE '10\.77\.0\.[0-9]+' | tr '\n' ' ')
[ "$order" = "10.77.0.9 10.77.0.10 10.77.0.2 " ] || fail "list order is '$order': $menu_listed"
echo "$menu_listed" | grep -qE 'Stage.?Right' && echo "$menu_listed" | grep -qE 'Monitor.?Desk' \
    || fail "the list does not show the unit names: $menu_listed"
echo "$menu_listed" | grep -qE 'Amp' && fail "the unit of another kind is listed: $menu_listed"

# Selecting the RVX24 asks it for its status and shows toggles 17 to 24.
row3_spread() { timeout 20 import -window "$wid" -crop 465x20+55+303 +repage png:- | convert png:- -format '%[fx:standard_deviation]' info:; }
row3_shown() { [ "$(row3_spread)" != "0" ]; }
[ "$(row3_spread)" = "0" ] || fail "toggles 17 to 24 show for a 16-channel unit"
click 344 117
menu=$(wait_for_window_named '^menu$' 20) && [ -n "$menu" ] || fail "the unit list did not open again"
wait_until 20 painted "$menu" || fail "the unit list was not painted"
xdotool key Down Down Return
wait_for_count '^10\.77\.0\.2 .*status request' 1 20 || fail "selecting the RVX24 sent it no status request"
wait_until 20 row3_shown || fail "toggles 17 to 24 are not shown for the RVX24"
click 95 371
wait_for_count '^10\.77\.0\.2 .*control state mutes 111111111111111111111111 attenuation 0 ' 1 20 \
    || fail "Mute All on the RVX24 did not send 24 mutes"

# The selected unit drops its link: the dot turns orange, and green again after the reconnect.
wait_for_pixel "$wid" 55 118 $green 30 || fail "the RVX24's dot is not green"
kill -USR1 "$sim_pid"
wait_for_pixel "$wid" 55 118 $orange 30 || fail "the dot did not turn orange when the link dropped"
wait_for_pixel "$wid" 55 118 $green 60 || fail "the dot did not turn green again after the reconnect"

# Closing the window ends the process with 0 and leaves no link open.
accepted=$(count 'link: accepted')
"$close_window" "$wid" || fail "could not send the close request"
wait_for_exit || fail "app did not end on the close request"
expect_clean_exit "close"
wait_for_count 'link: closed' "$accepted" 20 || fail "links left open: $accepted accepted, $(count 'link: closed') closed"

echo "PASS list, links, dot, status report, control states, identify, rename, RVX24, reconnect, close"
