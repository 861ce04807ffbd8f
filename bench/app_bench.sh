#!/usr/bin/env bash
# The application process against N simulated units (one rvx-unit-sim serving 10.77.0.2
# onwards, RVX16 and RVX24 alternately): its start to the main window, and with every link
# verified its idle CPU, its threads, its resident memory and its close; with --remote, then
# rvx-remote mute against one unit (cli_bench.sh). Prints one "name value" line per figure;
# bench/README.md lists the goals. Each N runs twice: as the program ships, then with its state
# sync off (RVX_BENCH_STATE_SYNC=off, which only a benchmark build takes: no regular status reads,
# no read before a change), which adds app.idle_cpu_N_unsynced_pct beside app.idle_cpu_N_pct: what keeping every
# unit's state current costs at idle.
# With --floor, the toolkit's floor (bench/idle_floor_app.cpp: an empty JUCE window of the main
# window's size) runs under the same display for the whole run, and its CPU is read over the same
# intervals as the application's: app.idle_cpu_floor_pct (the median of all of its intervals), and
# for each N app.idle_cpu_N_above_floor_points, the median of the application's CPU less the
# floor's, interval by interval. Read side by side, the two share whatever the machine's speed
# does meanwhile; a floor measured minutes before the application can move with it by more than
# the goals are wide.
# With --reference as well (bench/heartbeat_reference: the heartbeats alone, one thread), the run
# with 253 units then starts the reference against the same simulator and units, and reads the
# application (with the floor beside it) and the reference in turn, RVX_BENCH_REFERENCE_PAIRS (5)
# pairs of RVX_BENCH_REFERENCE_SECONDS (20 s) each, both programs running throughout:
# app.idle_cpu_253_reference_pct (the reference's CPU) and app.idle_cpu_253_above_reference_points
# (the application less the floor less the reference, pair by pair), each the median of the pairs
# and followed by NAME_runs with the pairs' values in order. These read each process's threads' run
# time in nanoseconds (cpu_ns), the other idle figures clock ticks.
# Idle CPU is the median of RVX_BENCH_IDLE_INTERVALS (default 5) back-to-back intervals of
# RVX_BENCH_IDLE_SECONDS (default 60) each; the values of the intervals follow as
# NAME_intervals v1,v2,... The unsynced runs take one interval of that length.
# Runs inside scripts/netns-run and scripts/with-xvfb (scripts/bench app starts it so):
#   app_bench.sh APP UNIT-SIM X-CLOSE-WINDOW [--remote RVX-REMOTE] [--floor FLOOR-APP]
#                [--reference HEARTBEAT-REFERENCE] [N...]
#   (N from 1 to 253; default 4 253)
# Every wait waits for a state up to a deadline; a deadline that passes ends the run with one
# line saying what did not happen and exit code 1. The application and the simulator are ended
# and the private home folder removed on every way out.
set -uo pipefail
export LC_ALL=C # a dot in $EPOCHREALTIME

if [ $# -lt 3 ]; then
    echo "usage: app_bench.sh APP UNIT-SIM X-CLOSE-WINDOW [N...]" >&2
    exit 2
fi
app=$1
unit_sim=$2
close_window=$3
shift 3
remote=""
if [ "${1:-}" = --remote ]; then
    remote=${2:?--remote needs the path of rvx-remote}
    shift 2
fi
floor_app=""
if [ "${1:-}" = --floor ]; then
    floor_app=${2:?--floor needs the path of the floor program}
    shift 2
fi
reference=""
if [ "${1:-}" = --reference ]; then
    reference=${2:?--reference needs the path of the heartbeat reference}
    shift 2
fi
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(4 253)

window_title='^Vantrel RVX Remote$'
floor_window_title='^RVX idle floor$'
lock_file=/var/tmp/juceAppLock_VantrelRVXRemote
idle_seconds=${RVX_BENCH_IDLE_SECONDS:-60}
idle_intervals=${RVX_BENCH_IDLE_INTERVALS:-5}
reference_seconds=${RVX_BENCH_REFERENCE_SECONDS:-20}
reference_pairs=${RVX_BENCH_REFERENCE_PAIRS:-5}
reference_units=253 # the reference is read beside the application with this many units
window_deadline=20  # s, start to the window mapped
serve_deadline=30   # s, the simulator listening on every unit's address
verify_deadline=90  # s, the window to every link verified
exit_deadline=30    # s, the close request to the process's exit

source "$(dirname "$0")/bench-lib.sh"

app_pid=""
sim_pid=""
floor_pid=""
reference_pid=""
run_home=""

fail() {
    echo "app_bench: $*" >&2
    exit 1
}

stop_app() {
    if [ -n "$app_pid" ]; then
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        app_pid=""
    fi
}

stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill -INT "$sim_pid" 2>/dev/null
        local deadline=$((SECONDS + 10))
        while running "$sim_pid" && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
        kill -KILL "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
        sim_pid=""
    fi
}

stop_floor() {
    if [ -n "$floor_pid" ]; then
        kill -KILL "$floor_pid" 2>/dev/null
        wait "$floor_pid" 2>/dev/null
        floor_pid=""
    fi
}

stop_reference() {
    if [ -n "$reference_pid" ]; then
        kill -TERM "$reference_pid" 2>/dev/null
        wait "$reference_pid" 2>/dev/null
        reference_pid=""
    fi
}

cleanup() {
    stop_reference
    stop_floor
    stop_app
    stop_sim
    [ -z "$run_home" ] || rm -rf "$run_home"
    run_home=""
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

refuse_outside_namespace
[[ "$idle_seconds" =~ ^[0-9]+([.][0-9]+)?$ ]] && awk -v s="$idle_seconds" 'BEGIN { exit !(s > 0) }' \
    || fail "RVX_BENCH_IDLE_SECONDS '$idle_seconds' is not a positive number of seconds"
[[ "$idle_intervals" =~ ^[0-9]+$ ]] && [ "$idle_intervals" -ge 1 ] \
    || fail "RVX_BENCH_IDLE_INTERVALS '$idle_intervals' is not a positive whole number"
[[ "$reference_seconds" =~ ^[0-9]+([.][0-9]+)?$ ]] && awk -v s="$reference_seconds" 'BEGIN { exit !(s > 0) }' \
    || fail "RVX_BENCH_REFERENCE_SECONDS '$reference_seconds' is not a positive number of seconds"
[[ "$reference_pairs" =~ ^[0-9]+$ ]] && [ "$reference_pairs" -ge 1 ] \
    || fail "RVX_BENCH_REFERENCE_PAIRS '$reference_pairs' is not a positive whole number"
[ -z "$reference" ] || [ -n "$floor_app" ] || fail "--reference needs --floor: the figure is read above the floor"
# The unsynced runs need the switch; a program built as it ships would measure its own sync twice.
grep -qa RVX_BENCH_STATE_SYNC "$app" \
    || fail "$app is not a benchmark build (-DRVX_BENCH_SWITCHES=ON): it ignores RVX_BENCH_STATE_SYNC"
for n in "${counts[@]}"; do
    if ! [[ "$n" =~ ^[0-9]+$ ]] || [ "$n" -lt 1 ] || [ "$n" -gt 253 ]; then
        fail "unit count '$n' is not from 1 to 253"
    fi
done

# A bare X server has no WM_PROTOCOLS atoms until someone makes them; without them the
# application never listens for the close request.
"$close_window" --intern-atoms || fail "cannot reach the X server"

# Threads of the process now.
thread_count() { awk '/^Threads:/ { print $2 }' "/proc/$1/status"; }

app_gone_reason() {
    wait "$app_pid" 2>/dev/null
    local status=$?
    app_pid=""
    echo "the application exited (code $status) $1; its stderr: $(head -c 1000 "$run_home/app-stderr.txt" | tr '\n' ' ')"
}

start_to_window_worst=""

# The application's CPU and then the reference's over one interval of $reference_seconds each;
# the floor's is read over the application's. Sets pair_app, pair_floor and pair_reference (percent
# of one core).
measure_pair() {
    local t0 t1 app_before app_after floor_before floor_after reference_before reference_after
    clock
    t0=$now_us
    app_before=$(cpu_ns "$app_pid") && floor_before=$(cpu_ns "$floor_pid") || return 1
    sleep "$reference_seconds"
    app_after=$(cpu_ns "$app_pid") && floor_after=$(cpu_ns "$floor_pid") || return 1
    clock
    t1=$now_us
    pair_app=$(percent_of_core_ns $((app_after - app_before)) "$t0" "$t1")
    pair_floor=$(percent_of_core_ns $((floor_after - floor_before)) "$t0" "$t1")

    clock
    t0=$now_us
    reference_before=$(cpu_ns "$reference_pid") || return 1
    sleep "$reference_seconds"
    reference_after=$(cpu_ns "$reference_pid") || return 1
    clock
    t1=$now_us
    pair_reference=$(percent_of_core_ns $((reference_after - reference_before)) "$t0" "$t1")
}

# With the links of N units idle: the reference started against the same simulator and units
# (unit_args), every unit answering it, then $reference_pairs pairs; sets reference_figures to the
# two figures' lines.
measure_above_reference() {
    local n=$1
    "$reference" "${unit_args[@]}" >"$run_home/reference.txt" 2>&1 &
    reference_pid=$!
    local deadline=$((SECONDS + serve_deadline))
    until grep -qs '^answering ' "$run_home/reference.txt"; do
        running "$reference_pid" || fail "the reference ended before every unit answered it: $(head -c 500 "$run_home/reference.txt")"
        [ $SECONDS -lt $deadline ] || fail "not every unit answered the reference within ${serve_deadline} s"
        sleep 0.05
    done

    local pair references=() above=()
    for ((pair = 0; pair < reference_pairs; ++pair)); do
        measure_pair || fail "a process ended while the reference was read ($n units)"
        running "$app_pid" || fail "$(app_gone_reason "beside the reference")"
        running "$reference_pid" || fail "the reference ended beside the application: $(head -c 500 "$run_home/reference.txt")"
        links_unchanged || fail "a link went down beside the reference ($n units): the links were not idle"
        references+=("$pair_reference")
        above+=("$(awk -v a="$pair_app" -v f="$pair_floor" -v r="$pair_reference" 'BEGIN { printf "%.3f", a - f - r }')")
    done
    stop_reference

    reference_figures="app.idle_cpu_${n}_reference_pct $(printf '%s\n' "${references[@]}" | median)
app.idle_cpu_${n}_reference_pct_runs $(IFS=,; echo "${references[*]}")
app.idle_cpu_${n}_above_reference_points $(printf '%s\n' "${above[@]}" | median)
app.idle_cpu_${n}_above_reference_points_runs $(IFS=,; echo "${above[*]}")"
}

# One run: N units served, the application started, its window, every link verified, then the
# idle CPU, the memory and the close. With "unsynced" the application runs with its state sync off
# and only its idle CPU is printed.
measure() {
    local n=$1
    local mode=${2:-}
    local sync_env=()
    [ "$mode" != unsynced ] || sync_env=(RVX_BENCH_STATE_SYNC=off)
    # The unsynced interval is the application's alone: measure_idle reads no floor beside it.
    [ "$mode" != unsynced ] || local beside_pid=""
    run_home=$(mktemp -d) || fail "cannot make a home folder"

    sim_units "$n"
    "$unit_sim" --quiet "${unit_args[@]}" >"$run_home/unit-sim.txt" 2>&1 &
    sim_pid=$!
    local deadline=$((SECONDS + serve_deadline))
    until [ "$(listening_units)" -ge "$n" ]; do
        running "$sim_pid" || fail "the simulator ended before serving $n units: $(head -c 500 "$run_home/unit-sim.txt")"
        [ $SECONDS -lt $deadline ] || fail "the simulator did not listen on $n unit addresses within ${serve_deadline} s"
        sleep 0.05
    done

    ! lock_held || fail "another instance of the application holds $lock_file; it must end first"

    # Start to the main window mapped.
    local started ids mapped
    clock
    started=$now_us
    HOME=$run_home env -u XDG_CONFIG_HOME "${sync_env[@]}" "$app" >"$run_home/app-stdout.txt" 2>"$run_home/app-stderr.txt" &
    app_pid=$!
    while :; do
        ids=$(xdotool search --onlyvisible --name "$window_title" 2>/dev/null)
        clock
        [ -z "$ids" ] || break
        running "$app_pid" || fail "$(app_gone_reason "before its window appeared")"
        [ $((now_us - started)) -lt $((window_deadline * 1000000)) ] \
            || fail "the main window was not mapped within ${window_deadline} s of the start ($n units)"
        sleep 0.01
    done
    mapped=$now_us
    local wid
    wid=$(printf '%s\n' "$ids" | head -n 1)
    local start_to_window
    start_to_window=$(seconds_between "$started" "$mapped")
    if [ "$mode" = unsynced ]; then
        : # the start-up figure is the program's as it ships
    elif [ -z "$start_to_window_worst" ] || awk -v a="$start_to_window" -v b="$start_to_window_worst" 'BEGIN { exit !(a > b) }'; then
        start_to_window_worst=$start_to_window
    fi

    # Every link verified.
    deadline=$((SECONDS + verify_deadline))
    until [ "$(verified_links)" -ge "$n" ]; do
        running "$app_pid" || fail "$(app_gone_reason "before every link was verified")"
        running "$sim_pid" || fail "the simulator ended before every link was verified"
        [ $SECONDS -lt $deadline ] \
            || fail "only $(verified_links) of $n links were verified ${verify_deadline} s after the window appeared"
        sleep 0.2
    done

    # Idle CPU, every link staying up throughout; then the threads, still idle.
    local intervals=$idle_intervals
    [ "$mode" != unsynced ] || intervals=1
    links_before=$(link_failures)
    if ! measure_idle "$app_pid" "$intervals" links_unchanged; then
        running "$app_pid" || fail "$(app_gone_reason "during the idle intervals")"
        [ -z "$floor_pid" ] || running "$floor_pid" || fail "the floor program exited during the idle intervals"
        fail "a link went down during the idle intervals ($n units): the links were not idle"
    fi
    local threads
    threads=$(thread_count "$app_pid") || fail "cannot read the application's threads"

    local rss_kib
    rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status") || fail "cannot read the application's memory"

    # Against what the heartbeats alone cost; printed after the run's other figures.
    reference_figures=""
    [ -z "$reference" ] || [ "$mode" = unsynced ] || [ "$n" -ne "$reference_units" ] || measure_above_reference "$n"

    # The close request (what a window manager's close button sends) to the process's exit.
    local asked exited status
    clock
    asked=$now_us
    "$close_window" "$wid" || fail "could not send the close request"
    while running "$app_pid"; do
        clock
        [ $((now_us - asked)) -lt $((exit_deadline * 1000000)) ] \
            || fail "the application did not exit within ${exit_deadline} s of the close request ($n units)"
        sleep 0.005
    done
    clock
    exited=$now_us
    wait "$app_pid"
    status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the application exited with code $status on the close request ($n units)"

    if [ "$mode" = unsynced ]; then
        echo "app.idle_cpu_${n}_unsynced_pct $idle_median"
    else
        echo "app.idle_cpu_${n}_pct $idle_median"
        echo "app.idle_cpu_${n}_pct_intervals $idle_values"
        if [ -n "$floor_pid" ]; then
            floor_intervals+=${floor_intervals:+,}$beside_values
            echo "app.idle_cpu_${n}_above_floor_points $(tr , '\n' <<<"$above_values" | median)"
            echo "app.idle_cpu_${n}_above_floor_points_intervals $above_values"
            echo "app.idle_cpu_${n}_floor_pct_intervals $beside_values"
        fi
        echo "app.threads_${n} $threads"
        echo "app.rss_${n}_mib $(awk -v k="$rss_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
        echo "app.close_${n}_s $(seconds_between "$asked" "$exited")"
        [ -z "$reference_figures" ] || echo "$reference_figures"
    fi

    stop_sim
    rm -rf "$run_home"
    run_home=""
}

# The toolkit's floor: the empty window started and mapped, read beside the application from then
# on (beside_pid); at the end ended by SIGINT, on which a JUCE program quits cleanly with code 0.
floor_intervals=""
start_floor() {
    local started ids
    clock
    started=$now_us
    "$floor_app" >/dev/null 2>&1 &
    floor_pid=$!
    while :; do
        ids=$(xdotool search --onlyvisible --name "$floor_window_title" 2>/dev/null)
        [ -z "$ids" ] || break
        running "$floor_pid" || fail "the floor program exited before its window appeared"
        clock
        [ $((now_us - started)) -lt $((window_deadline * 1000000)) ] \
            || fail "the floor program's window was not mapped within ${window_deadline} s of the start"
        sleep 0.01
    done
    beside_pid=$floor_pid
}

end_floor() {
    beside_pid=""
    kill -INT "$floor_pid"
    local deadline=$((SECONDS + exit_deadline))
    while running "$floor_pid"; do
        [ $SECONDS -lt $deadline ] || fail "the floor program did not exit within ${exit_deadline} s of SIGINT"
        sleep 0.01
    done
    wait "$floor_pid"
    local status=$?
    floor_pid=""
    [ "$status" -eq 0 ] || fail "the floor program exited with code $status on SIGINT"
    echo "app.idle_cpu_floor_pct $(tr , '\n' <<<"$floor_intervals" | median)"
    echo "app.idle_cpu_floor_pct_intervals $floor_intervals"
}

[ -z "$floor_app" ] || start_floor
for n in "${counts[@]}"; do
    measure "$n"
    measure "$n" unsynced
done
[ -z "$floor_app" ] || end_floor
echo "app.start_to_window_s $start_to_window_worst"
[ -z "$remote" ] || "$(dirname "$0")/cli_bench.sh" "$remote" "$unit_sim" || exit 1
