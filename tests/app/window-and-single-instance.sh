#!/usr/bin/env bash
# The application process: one fixed-size window, the log with its banner, a second start that
# ends at once saying why, and a clean exit on SIGINT and on the window's close request.
# Runs inside netns-run and with-xvfb:  window-and-single-instance.sh APP X-CLOSE-WINDOW
set -uo pipefail

app=$1
close_window=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app-harness.sh"

use_private_home
"$close_window" --intern-atoms || fail "cannot reach the X server"

start_app "$app"
wid=$(wait_for_window) || fail "no window appeared (mapped and painted)"

[ "$(visible_window_count)" -eq 1 ] || fail "expected one window"
geometry=$(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$geometry" = "690x415" ] || fail "window is $geometry, expected 690x415"

log="$HOME/.config/Vexa/VantrelRVXRemote/VantrelRVXRemote.log"
[ -f "$log" ] || fail "no log file at $log"
grep -q '^\*\{58\}'$'\r''$' "$log" || fail "log has no banner line"
grep -q "^VantrelRVXRemote v2.02$" "$log" || fail "log has no welcome text"
grep -q "^App Dir: $(dirname "$(readlink -f "$app")")"$'\r''$' "$log" || fail "log has no program folder"
grep -q "^Log started: " "$log" || fail "log has no start line"

# A second start, with options, ends by itself without a second window, and says why.
timeout 60 "$app" --osc-bind 127.0.0.1 >/dev/null 2>"$HOME/second-stderr.txt"
second=$?
[ "$second" -eq 0 ] || fail "second start exited with $second"
grep -qxF "VantrelRVXRemote: the program is already running; this start ends" "$HOME/second-stderr.txt" \
    || fail "second start said '$(cat "$HOME/second-stderr.txt")'"
[ "$(visible_window_count)" -eq 1 ] || fail "a second window appeared"
kill -0 "$app_pid" 2>/dev/null || fail "first instance died"

kill -INT "$app_pid"
wait_for_exit || fail "app did not end on SIGINT"
expect_clean_exit "SIGINT"

# The close request (what the title bar's close button sends) quits without a question.
start_app "$app"
wid=$(wait_for_window) || fail "no window on restart"
"$close_window" "$wid" || fail "could not send the close request"
wait_for_exit || fail "app did not end on the close request"
expect_clean_exit "close"

echo "PASS window, log, single instance, SIGINT and close"
