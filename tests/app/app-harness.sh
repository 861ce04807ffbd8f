# Helpers for tests that drive the application process under a virtual display.
# Source it. Every wait here waits for a state the application shows (a window mapped and
# painted, a colour at a place) or reports (its exit), up to a deadline that only a failure
# reaches; none waits for a fixed time.

app_pid=""
sim_pid="" # a unit simulator the test started, if any
window_title='^Vantrel RVX Remote$'
background=232326 # the main window's and the rename dialog's background

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The log and the support folder go to a throw-away home folder.
use_private_home() {
    HOME=$(mktemp -d)
    export HOME
    unset XDG_CONFIG_HOME
    trap 'stop_app; stop_sim; rm -rf "$HOME"' EXIT
}

start_app() {
    "$1" >"$HOME/app-stdout.txt" 2>"$HOME/app-stderr.txt" &
    app_pid=$!
}

stop_sim() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -INT "$sim_pid"
        wait "$sim_pid"
    fi
}

stop_app() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# The colour (RRGGBB) of one pixel of a window.
pixel() { timeout 20 import -window "$1" png:- 2>/dev/null | convert png:- -format "%[hex:p{$2,$3}]" info: 2>/dev/null; }

pixel_is() { [ "$(pixel "$1" "$2" "$3")" = "$4" ]; }

# wait_for_pixel WINDOW X Y RRGGBB SECONDS
wait_for_pixel() { wait_until "$5" pixel_is "$1" "$2" "$3" "$4"; }

# region_has_colour WINDOW X Y W H RRGGBB: some pixel of the region has exactly that colour.
# The colour list is read whole before it is searched: a grep -q that ends at the first match
# while convert still writes ends convert by SIGPIPE, and with pipefail the pipeline then fails
# although the colour is there (a region of many colours, a machine fast enough to run both at once).
region_has_colour() {
    local colours
    colours=$(timeout 20 import -window "$1" png:- 2>/dev/null \
        | convert png:- -crop "${4}x${5}+${2}+${3}" +repage -unique-colors txt:- 2>/dev/null) || return 1
    grep -qi "#$6" <<<"$colours"
}

# A window that has been painted shows more than one colour.
painted() { [ "$(timeout 20 import -window "$1" png:- 2>/dev/null | convert png:- -format %k info: 2>/dev/null)" -gt 1 ] 2>/dev/null; }

# The id of the first visible window whose name matches PATTERN, once it is mapped.
# (The whole list is read before the first id is taken: cut short, xdotool could die of SIGPIPE
# while printing a second match, and the pipeline would fail although the window is there.)
wait_for_window_named() {
    local ids
    ids=$(timeout "${2:-60}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null) || return 1
    printf '%s\n' "$ids" | head -n 1
}

# click_menu_entry MENU X Y SHOWN_US: a click at X Y of the pop-up menu MENU, found mapped at
# SHOWN_US (microseconds since the epoch). JUCE's pop-up menu takes no pick from a button released
# within 250 ms of its opening (so that the release of the click that opened it picks nothing); a
# person's click never comes that soon, a script's can on a fast machine, so the click comes no
# earlier than 300 ms after the menu was found.
click_menu_entry() {
    local now_us=${EPOCHREALTIME//[.,]/}
    local wait_us=$(( $4 + 300000 - now_us ))
    [ "$wait_us" -le 0 ] || sleep "$(awk -v us="$wait_us" 'BEGIN { printf "%.3f", us / 1e6 }')"
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

window_gone() { [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }

# The main window, once it is mapped and painted (its background at a place no control covers).
wait_for_window() {
    local wid
    wid=$(wait_for_window_named "$window_title") && [ -n "$wid" ] || return 1
    wait_for_pixel "$wid" 20 20 "$background" 60 || return 1
    echo "$wid"
}

visible_window_count() {
    xdotool search --onlyvisible --name "$window_title" 2>/dev/null | wc -l
}

# Waits up to 60 s for the started app to end and puts its exit code into exit_status.
exit_status=""
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for_exit() {
    wait_until 60 app_ended || return 1
    wait "$app_pid"
    exit_status=$?
    app_pid=""
}

# Fails when the app wrote a sanitizer report or a leak report of JUCE's own detector.
expect_no_error_reports() {
    if grep -qE 'ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|runtime error:|Leaked objects' \
        "$HOME/app-stderr.txt"; then
        fail "$1: the app reported errors: $(head -c 3000 "$HOME/app-stderr.txt")"
    fi
}

# After wait_for_exit: fails unless the app ended with 0 and without error reports. What the app
# wrote to stderr goes with a failure: a sanitizer ends the process with its own code (66 for
# ThreadSanitizer), and only its report says why.
expect_clean_exit() {
    [ "$exit_status" -eq 0 ] || fail "$1: exit code $exit_status: $(head -c 3000 "$HOME/app-stderr.txt")"
    expect_no_error_reports "$1"
}

# Clicks Rename... in window $1 until its dialog appears (one click was seen to go unanswered under a
# sanitizer on a loaded machine; a click more only meets the open dialog's modal state) and waits
# for the dialog to be painted; prints the dialog's window id, or fails with "$2: ...".
open_rename_dialog() {
    local dialog="" attempt
    for attempt in 1 2 3; do
        xdotool mousemove --window "$1" 460 150 mousemove --window "$1" 472 156 click 1
        dialog=$(wait_for_window_named '^Rename RVX Unit ' 15) && [ -n "$dialog" ] && break
    done
    [ -n "$dialog" ] || fail "$2: no rename dialog"
    wait_for_pixel "$dialog" 20 20 "$background" 30 || fail "$2: the rename dialog was not painted"
    echo "$dialog"
}

# Lines of the unit simulator's output ($sim_log) matching PATTERN, and a wait for N of them.
count() { grep -cE "$1" "$sim_log"; }
count_reaches() { [ "$(count "$1")" -ge "$2" ]; }
wait_for_count() { wait_until "$3" count_reaches "$1" "$2"; } # PATTERN N SECONDS

# A click at X Y of the main window ($wid).
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }

# Text read off a part of the main window (X Y W H), or off a whole window when only its id is given.
read_text() {
    local image="$HOME/read.png"
    if [ $# -eq 1 ]; then
        timeout 20 import -window "$1" "$image"
    else
        timeout 20 import -window "$wid" -crop "${3}x${4}+${1}+${2}" +repage "$image"
    fi
    convert "$image" -colorspace Gray -negate -resize 200% -threshold 60% "$image"
    tesseract "$image" - --psm 6 2>/dev/null
}
