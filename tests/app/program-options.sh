#!/usr/bin/env bash
# The program's options, read before anything starts: --help and --version print on standard
# output and end with 0; an unknown option or a bad value prints the reason on standard error and
# ends with 2. None of them opens a window, writes the log or sends a unit anything, and they
# answer the same while the program runs (they come before JUCE's single-instance check); a
# second start says on standard error that the program is already running.
# Runs inside netns-run and with-xvfb:  program-options.sh APP UNIT-SIM
set -uo pipefail

app=$1
unit_sim=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app-harness.sh"

use_private_home
sim_log="$HOME/unit-sim.log"
log_file="$HOME/.config/Vexa/VantrelRVXRemote/VantrelRVXRemote.log"
"$unit_sim" --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:09,name=Stage-Left >"$sim_log" 2>&1 &
sim_pid=$!
source "$here/../cli/simulator-wait.sh"
wait_for_simulator

# Each case: exit code | the stream that holds the answer | a line it holds (fixed text) | arguments.
# The other stream stays empty.
cases=(
    "0|out|Usage: VantrelRVXRemote [OPTION...]|--help"
    "0|out|  --web-port PORT             serve the web remote on this TCP port (turns it on)|-h"
    "0|out|  --osc-feedback HOST:PORT    a fixed target (IPv4) for replies and change messages|--help"
    "0|out|Usage: VantrelRVXRemote [OPTION...]|--web-prot 8089 --help"
    "0|out|Vantrel RVX Remote 2.02|--version"
    "0|out|Vantrel RVX Remote 2.02|--osc-port 9100 --version"
    "0|out|  --no-auto-scan              no sweeps of the program's own this run (only Scan|--help"
    "0|out|Vantrel RVX Remote 2.02|--no-auto-scan --version"
    "2|err|VantrelRVXRemote: unknown option --no-auto-scans|--no-auto-scans"
    "2|err|VantrelRVXRemote: unknown option --web-prot|--web-prot 8089"
    "2|err|VantrelRVXRemote: unknown option --osc-typo|--osc-port 9100 --osc-typo 1"
    "2|err|VantrelRVXRemote: unknown option --verbose|--verbose"
    "2|err|VantrelRVXRemote: unexpected argument 'stage'|stage"
    "2|err|VantrelRVXRemote: --web-port '0' is not a port from 1 to 65535|--web-port 0"
    "2|err|VantrelRVXRemote: --web-port '8o88' is not a port from 1 to 65535|--web-port 8o88"
    "2|err|VantrelRVXRemote: --web-bind 'example.org' is not an IPv4 address|--web-port 8089 --web-bind example.org"
    "2|err|VantrelRVXRemote: --osc-port '65536' is not a port from 1 to 65535|--osc-port 65536"
    "2|err|VantrelRVXRemote: --osc-allow 'desk' is not an IPv4 address|--osc-allow 10.77.0.5,desk"
    "2|err|VantrelRVXRemote: --osc-feedback '10.77.0.5' is not A.B.C.D:PORT|--osc-feedback 10.77.0.5"
    "2|err|VantrelRVXRemote: --osc-port needs a value|--osc-port"
    "2|err|VantrelRVXRemote: --osc-port needs a value|--osc-port --web-port 8089"
    "2|err|VantrelRVXRemote: --web-port=8089: give the value after a space (--web-port VALUE)|--web-port=8089"
    "2|err|Try 'VantrelRVXRemote --help' for the options.|--web-prot 8089"
)

# run_case CASE: runs the program with the case's arguments; fails with what differs.
run_case() {
    local code stream line arguments status out err
    IFS='|' read -r code stream line arguments <<<"$1"
    # shellcheck disable=SC2086 # the arguments are words
    timeout 20 "$app" $arguments >"$HOME/out.txt" 2>"$HOME/err.txt"
    status=$?
    out=$(cat "$HOME/out.txt")
    # A debug build's JUCE prints its version from a static initialiser, before the program runs.
    err=$(grep -vx 'JUCE v[0-9.]*' "$HOME/err.txt")
    [ "$status" -eq "$code" ] || fail "'$arguments': exit code $status, expected $code (stderr: $err)"
    if [ "$stream" = out ]; then
        grep -qxF -- "$line" <<<"$out" || fail "'$arguments': standard output lacks '$line': $out"
        [ -z "$err" ] || fail "'$arguments': standard error holds '$err'"
    else
        grep -qxF -- "$line" <<<"$err" || fail "'$arguments': standard error lacks '$line': $err"
        [ -z "$out" ] || fail "'$arguments': standard output holds '$out'"
    fi
}

# Nothing started: no window, no log, nothing asked of the unit.
nothing_started() {
    [ "$(visible_window_count)" -eq 0 ] || fail "$1: a window appeared"
    [ ! -e "$log_file" ] || fail "$1: the program started its log: $(head -c 500 "$log_file")"
    ! grep -q ' <- ' "$sim_log" || fail "$1: the unit was asked: $(grep ' <- ' "$sim_log")"
}

for c in "${cases[@]}"; do
    run_case "$c"
done
nothing_started "alone"

# While the program runs: the same answers, and a second start says why it ends at once.
start_app "$app"
wid=$(wait_for_window) || fail "no window appeared"
wait_for_count '^10\.77\.0\.9 .*discovery <- ' 1 30 || fail "the running program did not sweep"
for c in "${cases[@]}"; do
    run_case "$c"
done
run_case "0|err|VantrelRVXRemote: the program is already running; this start ends|--web-port 8089"
run_case "0|err|VantrelRVXRemote: the program is already running; this start ends|"
[ "$(visible_window_count)" -eq 1 ] || fail "a second window appeared"
kill -0 "$app_pid" 2>/dev/null || fail "the running program ended"

kill -INT "$app_pid"
wait_for_exit || fail "the program did not end on SIGINT"
expect_clean_exit "SIGINT"

echo "PASS options: ${#cases[@]} cases alone and beside the running program, and a second start"
