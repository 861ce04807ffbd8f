#!/usr/bin/env bash
# rvx-unit-sim refuses a bad duration with one line on stderr and exit code 2, before it serves
# anything. Run through scripts/netns-run: a setting it wrongly accepted would make it serve.
set -u
sim=$1
unit="kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:5e"
status=0
for setting in silent-after=nan silent-after=-nan close-after=inf reply-delay=-0 \
               reply-delay=1e999 close-after=0x10 silent-after=-1; do
    errors=$(timeout 5 "$sim" --quiet --unit "$unit,$setting" 2>&1 >/dev/null)
    code=$?
    key=${setting%%=*}
    if [ "$code" -ne 2 ] || [ "$(printf '%s\n' "$errors" | wc -l)" -ne 1 ] \
        || [[ "$errors" != "rvx-unit-sim: bad $key '${setting#*=}': "* ]]; then
        echo "FAIL $setting: exit code $code (expected 2), stderr: ${errors:-<empty>}"
        status=1
    else
        echo "ok   $setting: $errors"
    fi
done
exit $status
