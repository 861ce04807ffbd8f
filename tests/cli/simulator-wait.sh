# Sourced by the command-line tests: waits up to 20 s for the unit simulator started in the
# background as $sim_pid, writing to $sim_log, to serve; ends the test when it does not.
wait_for_simulator() {
    local deadline=$((SECONDS + 20))
    until grep -q '^rvx-unit-sim: serving' "$sim_log"; do
        kill -0 "$sim_pid" 2>/dev/null || { echo "FAIL the simulator ended: $(cat "$sim_log")"; exit 1; }
        [ $SECONDS -lt $deadline ] || { echo "FAIL the simulator did not serve within 20 s"; exit 1; }
        sleep 0.05
    done
}
