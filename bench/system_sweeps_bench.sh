#!/usr/bin/env bash
# What the program's own sweeps cost at idle: the application against 253 simulated units
# (10.77.0.2 onwards), every link verified, its CPU over one whole period of RVX_BENCH_SWEEP_SECONDS
# (120 s: the late period, or four of the early ones, which run during the first 10 minutes) with
# its automatic sweeps off (--no-auto-scan), then on, each in a run of its own, where absent
# hosts stay silent (scripts/netns-run --lan). Prints
#   system.auto_scan_off_pct      the application's CPU, sweeps off, in percent of one core
#   system.auto_scan_on_pct       the same, sweeps on
#   system.auto_scan_idle_points  on less off
# Runs inside scripts/netns-run --lan and scripts/with-xvfb (scripts/bench system starts it so):
#   system_sweeps_bench.sh APP UNIT-SIM X-CLOSE-WINDOW
set -uo pipefail
export LC_ALL=C

app=$1
unit_sim=$2
close_window=$3
units=253
period=${RVX_BENCH_SWEEP_SECONDS:-120}
lock_file=/var/tmp/juceAppLock_VantrelRVXRemote
window_title='^Vantrel RVX Remote$'
source "$(dirname "$0")/bench-lib.sh"

app_pid=""
sim_pid=""
run_home=""
fail() { echo "system_sweeps_bench: $*" >&2; exit 1; }
stop_app() {
    [ -z "$app_pid" ] || { kill -KILL "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=""; }
}
cleanup() {
    stop_app
    [ -z "$sim_pid" ] || { kill -INT "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; }
    [ -z "$run_home" ] || rm -rf "$run_home"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

here=$(cd "$(dirname "$0")" && pwd)
"$here/../scripts/netns-run" --verify-lan 2>/dev/null && [ -n "${RVX_LAN_ADDRESS:-}" ] \
    || fail "not inside scripts/netns-run --lan; refusing to start the application"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under scripts/with-xvfb"
"$close_window" --intern-atoms || fail "cannot reach the X server"
sim_home=$(mktemp -d)
sim_units "$units"
# The units' addresses local; every other address of the swept network stays silent.
addresses=()
for ((i = 2; i < 2 + units; ++i)); do addresses+=("10.77.0.$i"); done
"$RVX_LAN_ADDRESS" local "${addresses[@]}" || fail "cannot make the units' addresses local"
"$unit_sim" --quiet "${unit_args[@]}" >"$sim_home/unit-sim.txt" 2>&1 &
sim_pid=$!
deadline=$((SECONDS + 30))
until [ "$(listening_units)" -ge "$units" ]; do
    [ $SECONDS -lt $deadline ] || fail "the simulator did not serve $units units within 30 s"
    sleep 0.05
done

# One run of the application: its CPU over the period once every link is verified.
run_once() {
    run_home=$(mktemp -d)
    ! lock_held || fail "another instance of the application holds $lock_file"
    HOME=$run_home env -u XDG_CONFIG_HOME "$app" "$@" >"$run_home/app-stdout.txt" 2>"$run_home/app-stderr.txt" &
    app_pid=$!
    local deadline=$((SECONDS + 90))
    until [ "$(verified_links)" -ge "$units" ]; do
        running "$app_pid" || fail "the application ended before every link was verified"
        [ $SECONDS -lt $deadline ] || fail "only $(verified_links) of $units links verified within 90 s"
        sleep 0.2
    done
    links_before=$(link_failures)
    local before after t0 t1
    clock; t0=$now_us
    before=$(cpu_ns "$app_pid") || fail "cannot read the application's CPU"
    sleep "$period"
    after=$(cpu_ns "$app_pid") || fail "cannot read the application's CPU"
    clock; t1=$now_us
    links_unchanged || fail "a link went down during the period: the links were not idle"
    run_pct=$(percent_of_core_ns $((after - before)) "$t0" "$t1")
    stop_app
    rm -rf "$run_home"
    run_home=""
}

run_once --no-auto-scan
off=$run_pct
echo "system.auto_scan_off_pct $off"
run_once
on=$run_pct
echo "system.auto_scan_on_pct $on"
echo "system.auto_scan_idle_points $(awk -v a="$on" -v b="$off" 'BEGIN { printf "%.3f", a - b }')"
rm -rf "$sim_home"
