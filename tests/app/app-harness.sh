# Helpers for tests that drive the application process under a virtual display.
# Source it; it defines fail, use_private_home, start_app, wait_for_window, visible_window_count
# and wait_for_exit, and kills a started app that is still running when the test ends.

app_pid=""
window_title='^Vantrel RVX Remote$'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The log and the support folder go to a throw-away home folder.
use_private_home() {
    HOME=$(mktemp -d)
    export HOME
    unset XDG_CONFIG_HOME
    trap 'stop_app; rm -rf "$HOME"' EXIT
}

start_app() {
    "$1" >"$HOME/app-stdout.txt" 2>"$HOME/app-stderr.txt" &
    app_pid=$!
}

stop_app() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
}

wait_for_window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$window_title" 2>/dev/null | head -n 1
}

visible_window_count() {
    xdotool search --onlyvisible --name "$window_title" 2>/dev/null | wc -l
}

# Waits up to 20 s for the started app to end and puts its exit code into exit_status.
exit_status=""
wait_for_exit() {
    for _ in $(seq 200); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid"
            exit_status=$?
            app_pid=""
            return 0
        fi
        sleep 0.1
    done
    return 1
}
