#!/usr/bin/env bash
# Units added by address are remembered between runs: an address the settings file remembers is
# asked by the first scan, although it lies beyond the swept network, and its unit is listed and
# linked; More... > Forget unit takes it out of the file at once.
# Runs inside netns-run --lan and with-xvfb:  remembered-units.sh APP UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail

app=$1
unit_sim=$2
close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app-harness.sh"

use_private_home
"$close_window" --intern-atoms || fail "cannot reach the X server"

sim_log="$HOME/unit-sim.log"

# 10.77.1.0/24 is another subnet: the sweep of 10.77.0.0/24 never reaches it.
"$unit_sim" --unit kind=2,ip=10.77.1.9,mac=00:1a:2b:3c:4d:19,name=Remote-Rack >"$sim_log" 2>&1 &
sim_pid=$!

settings="$HOME/.config/Vexa/VantrelRVXRemote/VantrelRVXRemote.settings"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="rememberedUnits" val="10.77.1.9"/>
</PROPERTIES>
XML

start_app "$app"
wid=$(wait_for_window) || fail "no window appeared (mapped and painted)"
wait_until 60 grep -q '^10\.77\.1\.9 .*link: accepted' "$sim_log" || fail "the remembered unit was not asked and linked"
wait_for_pixel "$wid" 55 118 32CD32 60 || fail "the remembered unit's dot did not turn green"

# More... opens its menu; the second item, Forget unit, forgets the selected unit's address.
xdotool mousemove --window "$wid" 472 78 click 1
menu=$(wait_for_window_named '^menu$' 20) && [ -n "$menu" ] || fail "the More... menu did not open"
wait_until 20 painted "$menu" || fail "the More... menu was not painted"
xdotool key Down Down Return
forgotten() { grep -q '<VALUE name="rememberedUnits" val=""/>' "$settings"; }
wait_until 20 forgotten || fail "the settings file still remembers: $(grep rememberedUnits "$settings")"

"$close_window" "$wid" || fail "could not send the close request"
wait_for_exit || fail "app did not end on the close request"
expect_clean_exit "remembered units"
echo "PASS a remembered unit is asked by the first scan and forgotten from the file"
