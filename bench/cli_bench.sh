#!/usr/bin/env bash
# rvx-remote mute against one simulated unit (RVX16 on 10.77.0.2): the start of the process to its
# exit, through the unit's record, the link verified by its first heartbeat (1 s after connect),
# the status report, the change and the confirming report. Prints "cli.mute_s S", the slowest of
# RUNS runs (default 5); bench/README.md has the goal.
# Runs inside scripts/netns-run (scripts/bench cli and scripts/bench app start it so):
#   cli_bench.sh RVX-REMOTE UNIT-SIM [RUNS]
# A run that fails or a simulator that does not serve within 20 s ends the benchmark with one
# line saying so and exit code 1.
set -uo pipefail
export LC_ALL=C # a dot in $EPOCHREALTIME

if [ $# -lt 2 ]; then
    echo "usage: cli_bench.sh RVX-REMOTE UNIT-SIM [RUNS]" >&2
    exit 2
fi
remote=$1
unit_sim=$2
runs=${3:-5}

fail() {
    echo "cli_bench: $*" >&2
    exit 1
}

[ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ] || fail "not inside scripts/netns-run; refusing to run"

run_home=$(mktemp -d) || fail "cannot make a home folder"
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill -INT "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -rf "$run_home"
}
trap cleanup EXIT

"$unit_sim" --unit kind=2,ip=10.77.0.2,mac=02:77:00:00:00:02,name=Bench-Cli >"$run_home/unit-sim.txt" 2>&1 &
sim_pid=$!
deadline=$((SECONDS + 20))
until grep -q '^rvx-unit-sim: serving' "$run_home/unit-sim.txt"; do
    kill -0 "$sim_pid" 2>/dev/null || fail "the simulator ended: $(head -c 500 "$run_home/unit-sim.txt")"
    [ $SECONDS -lt $deadline ] || fail "the simulator did not serve within 20 s"
    sleep 0.05
done

slowest=0
for ((run = 1; run <= runs; ++run)); do
    started=${EPOCHREALTIME/./}
    HOME=$run_home env -u XDG_CONFIG_HOME "$remote" mute 10.77.0.2 1 >"$run_home/out.txt" 2>&1
    status=$?
    ended=${EPOCHREALTIME/./}
    [ "$status" -eq 0 ] || fail "rvx-remote mute exited with code $status: $(head -c 500 "$run_home/out.txt")"
    [ $((ended - started)) -le "$slowest" ] || slowest=$((ended - started))
done
echo "cli.mute_s $(awk -v us="$slowest" 'BEGIN { printf "%.3f", us / 1e6 }')"
