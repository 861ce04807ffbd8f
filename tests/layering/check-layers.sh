#!/usr/bin/env bash
# The build keeps the layers: a file that reaches a folder its library does not link fails to
# compile (for the right reason), one that reaches down compiles, the controller's public headers
# bring in no Asio, and no source sidesteps the rule with a relative path.   check-layers.sh BUILD-DIR SOURCE-DIR
set -uo pipefail
build=$1 source=$2

if ! out=$(cmake --build "$build" --target rvx_layering_reaches_down 2>&1); then
    echo "FAIL: an include of a lower layer did not compile:"; echo "$out" | tail -20; exit 1
fi
if out=$(cmake --build "$build" --target rvx_layering_reaches_up 2>&1); then
    echo "FAIL: discovery could include the controller above it"; exit 1
fi
if ! grep -q 'control/UnitController.h: No such file' <<<"$out"; then
    echo "FAIL: the upward include failed for another reason:"; echo "$out" | tail -20; exit 1
fi
if ! out=$(cmake --build "$build" --target rvx_layering_controller_without_asio 2>&1); then
    echo "FAIL: the controller's public headers bring in Asio (or do not compile):"; echo "$out" | tail -20; exit 1
fi
if out=$(cmake --build "$build" --target rvx_layering_asio_detected 2>&1); then
    echo "FAIL: a header that uses Asio passed the check for Asio"; exit 1
fi
if ! grep -q 'Boost.Asio reached this file' <<<"$out"; then
    echo "FAIL: the check for Asio failed for another reason:"; echo "$out" | tail -20; exit 1
fi
relative=$(grep -rn --include='*.h' --include='*.cpp' '#include "\.\./' \
    "$source"/{base,settings,protocol,system,devicelink,discovery,control,supervision,presets,osc,web,ui,app,cli,tools} || true)
if [ -n "$relative" ]; then
    echo "FAIL: relative includes sidestep the layers:"; echo "$relative"; exit 1
fi
echo "layers hold"
