# Shared by the benchmarks that run the application against simulated units (app_bench.sh,
# web_bench.sh): the units, the application's log, its idle CPU. Source it after setting
# idle_seconds and lock_file; run_home is the run's home folder.
export LC_ALL=C # a dot in $EPOCHREALTIME
clock_ticks=$(getconf CLK_TCK)

# The application sweeps every /24 of the machine's interfaces: it may run only where the only
# interface is the namespace's loopback with 10.77.0.1/24 (scripts/netns-run), under a virtual
# display (scripts/with-xvfb). Ends the run through the script's fail otherwise.
refuse_outside_namespace() {
    [ "$(ip -o link show | awk -F': ' '{print $2}')" = lo ] \
        || fail "not inside scripts/netns-run (interfaces other than lo); refusing to start the application"
    ip -o -4 addr show dev lo | grep -q ' 10\.77\.0\.1/24 ' \
        || fail "10.77.0.1/24 is not on lo: not inside scripts/netns-run; refusing to start the application"
    [ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under scripts/with-xvfb"
}

# True while PID exists and has not yet exited (a zombie has exited).
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# Microseconds since the epoch, without starting a process: now_us=...
clock() { now_us=${EPOCHREALTIME/./}; }
# Seconds from microseconds A to B, to the millisecond.
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e6 }'; }

# Another instance holds the machine-wide single-instance lock: a new start would end at once.
lock_held() {
    [ -e "$lock_file" ] || return 1
    local inode
    inode=$(stat -c %i "$lock_file") || return 1
    awk -v inode="$inode" '{ split($6, id, ":"); if (id[3] == inode) found = 1 } END { exit !found }' /proc/locks
}

# Sum of utime and stime of the whole process, in clock ticks.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat") || return 1
    stat=${stat##*) }
    local fields
    read -r -a fields <<<"$stat"
    echo $((fields[11] + fields[12]))
}

# CPU time of the whole process in nanoseconds: the run time of each of its threads as the
# scheduler counts it (/proc/PID/task/TID/schedstat), summed; finer than cpu_ticks' clock ticks,
# which are a twentieth of a point in a 20 s interval. A thread that ended is no longer counted.
cpu_ns() {
    local total=0 file run
    [ -d "/proc/$1/task" ] || return 1
    for file in /proc/"$1"/task/*/schedstat; do
        { read -r run _ <"$file"; } 2>/dev/null && total=$((total + run))
    done
    echo "$total"
}

# NS nanoseconds of CPU time over the interval from microsecond A to B, in percent of one core.
percent_of_core_ns() {
    awk -v ns="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.3f", 100 * ns / 1e9 / ((b - a) / 1e6) }'
}

# The median of the numbers on stdin, to two decimals.
median() {
    sort -g | awk '{ v[NR] = $1 }
        END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Idle CPU of PID in percent of one core: the median of COUNT back-to-back intervals of
# $idle_seconds, nothing of this script running during an interval but the sleep. After each
# interval CHECK (a command) must succeed. Sets idle_median and idle_values (comma-separated).
# With beside_pid set, that process's CPU is read over the same intervals too, and beside_values
# (its own) and above_values (PID's less its own, interval by interval) are set as well.
measure_idle() {
    local pid=$1 count=$2 check=$3
    local values=() beside=() above=() i ticks_before ticks_after beside_before beside_after t0 t1
    for ((i = 0; i < count; ++i)); do
        clock
        t0=$now_us
        ticks_before=$(cpu_ticks "$pid") || return 1
        [ -z "${beside_pid:-}" ] || beside_before=$(cpu_ticks "$beside_pid") || return 1
        sleep "$idle_seconds"
        ticks_after=$(cpu_ticks "$pid") || return 1
        [ -z "${beside_pid:-}" ] || beside_after=$(cpu_ticks "$beside_pid") || return 1
        clock
        t1=$now_us
        "$check" || return 1
        values+=("$(percent_of_core $((ticks_after - ticks_before)) "$t0" "$t1")")
        if [ -n "${beside_pid:-}" ]; then
            beside+=("$(percent_of_core $((beside_after - beside_before)) "$t0" "$t1")")
            above+=("$(awk -v a="${values[-1]}" -v b="${beside[-1]}" 'BEGIN { printf "%.2f", a - b }')")
        fi
    done
    idle_values=$(IFS=,; echo "${values[*]}")
    idle_median=$(printf '%s\n' "${values[@]}" | median)
    beside_values=$(IFS=,; echo "${beside[*]}")
    above_values=$(IFS=,; echo "${above[*]}")
}

# TICKS of CPU time over the interval from microsecond A to B, in percent of one core.
percent_of_core() {
    awk -v ticks="$1" -v hz="$clock_ticks" -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", 100 * ticks / hz / ((b - a) / 1e6) }'
}

# The simulator's arguments for N units from 10.77.0.2 on, RVX16 and RVX24 alternately, named
# Bench-001 onwards: unit_args=(...). EXTRA (optional) is added to the first unit's settings.
sim_units() {
    local n=$1 extra=${2:-} i
    unit_args=()
    for ((i = 1; i <= n; ++i)); do
        local kind=2
        ((i % 2 == 0)) && kind=4
        local settings
        printf -v settings 'kind=%d,ip=10.77.0.%d,mac=02:77:00:00:%02x:%02x,name=Bench-%03d' \
            "$kind" $((i + 1)) $((i >> 8)) $((i & 255)) "$i"
        [ $i -ne 1 ] || [ -z "$extra" ] || settings+=",$extra"
        unit_args+=(--unit "$settings")
    done
}

listening_units() { ss -Hltn 'sport = :51000' 2>/dev/null | grep -c ' 10\.77\.0\.[0-9]*:51000 '; }

log_file() { echo "$run_home/.config/Vexa/VantrelRVXRemote/VantrelRVXRemote.log"; }

# Distinct addresses whose link the log reports verified.
verified_links() {
    grep -aoE '\] Link 10\.77\.0\.[0-9]+ \([^)]*\): verified' "$(log_file)" 2>/dev/null \
        | awk '{ print $3 }' | sort -u | wc -l
}

# Entries that say a link went down or its unit could not be reached.
link_failures() { grep -acE '\] Link 10\.77\.0\.[0-9]+ \(.*\): (lost|unreachable)' "$(log_file)" 2>/dev/null; }
# True while the log holds no more such entries than when links_before was set (measure sets it
# before the idle intervals).
links_before=0
links_unchanged() { [ "$(link_failures)" -eq "$links_before" ]; }
