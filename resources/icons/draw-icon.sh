#!/usr/bin/env bash
# Draws the application icons (a knob with its value arc) with ImageMagick: ./draw-icon.sh [SIZE...]
# Every size by default: the program carries 256 and 32, the desktop's menus take them all
# (packaging/ installs them). Arcs are drawn as runs of discs, which keeps ImageMagick from closing
# them into chords.
set -euo pipefail
cd "$(dirname "$0")"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(256 128 64 48 32 24 16)
for s in "${sizes[@]}"; do
  python3 - "$s" > "/tmp/icon-$s.mvg" <<'PY'
import math, sys
s = int(sys.argv[1]); c = s / 2; r = s * 0.28; w = max(2.0, s / 12)
def discs(a0, a1, colour):
    out = [f"fill '{colour}'"]
    steps = max(24, int(abs(a1 - a0) * r * math.pi / 180))
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        x, y = c + r * math.cos(a), c + r * math.sin(a)
        out.append(f"circle {x:.2f},{y:.2f} {x + w / 2:.2f},{y:.2f}")
    return "\n".join(out)
m = s / 32
print(f"fill '#232326' roundrectangle {m},{m} {s - 1 - m},{s - 1 - m} {s / 6},{s / 6}")
print(discs(135, 405, "#1c4d7f"))
print(discs(135, 300, "#5fa8e8"))
a = math.radians(300)
print(f"stroke '#f0f0f0' stroke-width {max(1.0, s / 24)} line {c},{c} {c + r * math.cos(a)},{c + r * math.sin(a)}")
print(f"stroke none fill '#f0f0f0' circle {c},{c} {c + s / 16},{c}")
PY
  convert -size "${s}x${s}" xc:none -draw "$(cat "/tmp/icon-$s.mvg")" "icon-$s.png"
done
