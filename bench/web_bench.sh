#!/usr/bin/env bash
# The web remote against the application with 253 simulated units (one rvx-unit-sim serving
# 10.77.0.2 onwards, RVX16 and RVX24 alternately, printing each line with its time):
#   app.idle_cpu_253_pct          the application idle with every link verified and the web remote
#                                 on, no page open (the median of RVX_BENCH_IDLE_INTERVALS intervals
#                                 of RVX_BENCH_IDLE_SECONDS, as app_bench.sh measures it)
#   app.idle_cpu_253_web32_pct    the same with 32 pages' WebSockets signed in and left alone
#                                 (bench/web_idle_clients), and the difference of the two
#   web.tap_to_wire_p50_ms, web.push_p99_ms   a page in headless Chromium (bench/web_latency.py)
# Prints one "name value" line per figure; bench/README.md lists the goals.
# Runs inside scripts/netns-run and scripts/with-xvfb (scripts/bench web starts it so):
#   web_bench.sh APP UNIT-SIM X-CLOSE-WINDOW WEB-IDLE-CLIENTS
# Every wait waits for a state up to a deadline; a deadline that passes ends the run with one line
# saying what did not happen and exit code 1. Everything started is ended on every way out.
set -uo pipefail

if [ $# -ne 4 ]; then
    echo "usage: web_bench.sh APP UNIT-SIM X-CLOSE-WINDOW WEB-IDLE-CLIENTS" >&2
    exit 2
fi
app=$1
unit_sim=$2
close_window=$3
idle_clients=$4
here=$(cd "$(dirname "$0")" && pwd)

units=253
pages=32
port=8088
code=31415926
driven_ip=10.77.0.2 # the first unit: the one the page drives, given panel-flip
window_title='^Vantrel RVX Remote$'
lock_file=/var/tmp/juceAppLock_VantrelRVXRemote
idle_seconds=${RVX_BENCH_IDLE_SECONDS:-60}
idle_intervals=${RVX_BENCH_IDLE_INTERVALS:-5}
serve_deadline=30  # s, the simulator listening on every unit's address
window_deadline=20 # s, start to the window mapped
verify_deadline=90 # s, the window to every link verified and the web remote listening
exit_deadline=30   # s, the close request to the process's exit

source "$here/bench-lib.sh"

app_pid=""
sim_pid=""
clients_pid=""
run_home=""

fail() {
    echo "web_bench: $*" >&2
    exit 1
}

stop() {
    local pid=$1 signal=$2
    [ -n "$pid" ] || return 0
    kill "-$signal" "$pid" 2>/dev/null
    local deadline=$((SECONDS + 10))
    while running "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

cleanup() {
    stop "$clients_pid" TERM
    stop "$app_pid" KILL
    stop "$sim_pid" INT
    [ -z "$run_home" ] || rm -rf "$run_home"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

refuse_outside_namespace
"$close_window" --intern-atoms || fail "cannot reach the X server"
! lock_held || fail "another instance of the application holds $lock_file; it must end first"

run_home=$(mktemp -d) || fail "cannot make a home folder"
settings_dir="$run_home/.config/Vexa/VantrelRVXRemote"
mkdir -p "$settings_dir"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="webAccessCode" val="%s"/>\n</PROPERTIES>\n' "$code" \
    >"$settings_dir/VantrelRVXRemote.settings"
sim_log="$run_home/unit-sim.txt"

sim_units "$units" panel-flip
"$unit_sim" --timestamps "${unit_args[@]}" >"$sim_log" 2>&1 &
sim_pid=$!
deadline=$((SECONDS + serve_deadline))
until [ "$(listening_units)" -ge "$units" ]; do
    running "$sim_pid" || fail "the simulator ended before serving $units units: $(head -c 500 "$sim_log")"
    [ $SECONDS -lt $deadline ] || fail "the simulator did not listen on $units unit addresses within ${serve_deadline} s"
    sleep 0.05
done

HOME=$run_home env -u XDG_CONFIG_HOME "$app" --web-port "$port" >"$run_home/app-stdout.txt" 2>"$run_home/app-stderr.txt" &
app_pid=$!
app_gone() { echo "the application exited $1; its stderr: $(head -c 1000 "$run_home/app-stderr.txt" | tr '\n' ' ')"; }
deadline=$((SECONDS + window_deadline))
until ids=$(xdotool search --onlyvisible --name "$window_title" 2>/dev/null) && [ -n "$ids" ]; do
    running "$app_pid" || fail "$(app_gone "before its window appeared")"
    [ $SECONDS -lt $deadline ] || fail "the main window was not mapped within ${window_deadline} s of the start"
    sleep 0.05
done
wid=${ids%%$'\n'*}
web_listening() { grep -qF "Web remote on: listening on 127.0.0.1:$port" "$(log_file)" 2>/dev/null; }
deadline=$((SECONDS + verify_deadline))
until [ "$(verified_links)" -ge "$units" ] && web_listening; do
    running "$app_pid" || fail "$(app_gone "before every link was verified")"
    running "$sim_pid" || fail "the simulator ended before every link was verified"
    [ $SECONDS -lt $deadline ] \
        || fail "$(verified_links) of $units links verified, web remote listening: $(web_listening && echo yes || echo no), ${verify_deadline} s after the window appeared"
    sleep 0.2
done

# Idle without a page, then with the pages signed in and silent; every link stays up throughout.
links_before=$(link_failures)
measure_idle "$app_pid" "$idle_intervals" links_unchanged \
    || fail "the application ended or a link went down while idle without pages"
echo "app.idle_cpu_${units}_pct $idle_median"
echo "app.idle_cpu_${units}_pct_intervals $idle_values"
without_pages=$idle_median

clients_out="$run_home/clients.txt"
"$idle_clients" "$port" "$code" "$pages" >"$clients_out" 2>&1 &
clients_pid=$!
deadline=$((SECONDS + 20))
until grep -qx "ready $pages" "$clients_out"; do
    running "$clients_pid" || fail "the idle pages failed: $(head -c 500 "$clients_out")"
    [ $SECONDS -lt $deadline ] || fail "$pages pages were not signed in within 20 s"
    sleep 0.05
done
pages_open() { running "$clients_pid" && links_unchanged; }
measure_idle "$app_pid" "$idle_intervals" pages_open \
    || fail "a page was closed, a link went down or the application ended while idle with $pages pages: $(head -c 500 "$clients_out")"
echo "app.idle_cpu_${units}_web${pages}_pct $idle_median"
echo "app.idle_cpu_${units}_web${pages}_pct_intervals $idle_values"
echo "app.idle_cpu_${units}_web${pages}_extra_points $(awk -v a="$idle_median" -v b="$without_pages" 'BEGIN { printf "%.2f", a - b }')"
stop "$clients_pid" TERM
clients_pid=""

# A page in a browser: taps to the wire, the unit's reports to the page.
/usr/bin/python3 "$here/web_latency.py" --url "http://127.0.0.1:$port/" --code "$code" --sim-log "$sim_log" \
    --sim-pid "$sim_pid" --ip "$driven_ip" || fail "the browser's latency run failed"

"$close_window" "$wid" || fail "could not send the close request"
deadline=$((SECONDS + exit_deadline))
while running "$app_pid"; do
    [ $SECONDS -lt $deadline ] || fail "the application did not exit within ${exit_deadline} s of the close request"
    sleep 0.05
done
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application exited with code $status on the close request"
