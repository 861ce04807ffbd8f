#!/usr/bin/env bash
# The web remote in a real browser (headless Chromium driven by Selenium) against the application
# and simulated units: the code screen and a wrong code, a page's toggle on the wire, a change made
# in the window on the page, two pages in step, a frozen unit said not answering and linked again
# after the thaw, the system's banner and overview, the phone's width without horizontal scrolling, the attenuation ridden by a
# finger, the phone held both ways, no console errors, and both pages once the program has stopped
# (tests/web/browser_check.py closes the window).
# RVX_WEB_SCREENSHOTS=DIR keeps the phone's screenshots there.
# Runs inside netns-run and with-xvfb:  web-remote-browser.sh APP UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail

app=$1
unit_sim=$2
close_window=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../app/app-harness.sh"

use_private_home
"$close_window" --intern-atoms || fail "cannot reach the X server"

code=24681357
port=8088
settings_dir="$HOME/.config/Vexa/VantrelRVXRemote"
mkdir -p "$settings_dir"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="webAccessCode" val="%s"/>\n</PROPERTIES>\n' "$code" \
    >"$settings_dir/VantrelRVXRemote.settings"
log_file="$settings_dir/VantrelRVXRemote.log"
# The system: Sub L is the first unit, Sub R a unit never powered (missing once the first scan is
# over); the second unit is unexpected.
cat >"$settings_dir/system.json" <<'JSON'
{"format": "vantrel-rvx-remote-system", "version": 1, "restoreOnReturn": false, "units": [
  {"mac": "00:1a:2b:3c:4d:09", "type": "RVX16", "role": "Sub L", "channels": ["Kick", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""]},
  {"mac": "00:1a:2b:3c:4d:0b", "type": "RVX16", "role": "Sub R", "channels": ["", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""]}]}
JSON
sim_log="$HOME/unit-sim.log"

# The second name holds a right-to-left override (U+202E): drawn as it asks, it would read "Balcony Left".
rlo=$(printf '\342\200\256')
"$unit_sim" --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left \
            --unit "kind=4,ip=10.77.0.10,mac=00:1a:2b:3c:4d:0a,name=Balcony ${rlo}tfeL" >"$sim_log" 2>&1 &
sim_pid=$!

"$app" --web-port "$port" >"$HOME/app-stdout.txt" 2>"$HOME/app-stderr.txt" &
app_pid=$!
wid=$(wait_for_window) || fail "no window appeared"
in_log() { grep -qF -- "$1" "$log_file" 2>/dev/null; }
wait_until 20 in_log "Web remote on: listening on 127.0.0.1:$port" || fail "the web remote did not start: $(cat "$log_file")"
for ip in 10.77.0.9 10.77.0.10; do
    wait_for_count "^${ip//./\\.} .*status request" 1 30 || fail "the link to $ip was not verified"
done

/usr/bin/python3 "$here/browser_check.py" --url "http://127.0.0.1:$port/" --code "$code" --sim-log "$sim_log" \
    --window "$wid" --close-window "$close_window" --sim-pid "$sim_pid" \
    ${RVX_WEB_SCREENSHOTS:+--screenshots "$RVX_WEB_SCREENSHOTS"} || fail "the browser check failed"

wait_for_exit || fail "the app did not end on the close request"
grep -q "$code" "$log_file" && fail "the access code is in the log"
expect_clean_exit "web remote"
echo "PASS: web remote in a browser"
