#!/bin/bash
# The whole program beside eog and ImageMagick's display: each is started
# with a 25-megapixel picture (a JPEG, then an LZW TIFF) on a private Xvfb
# display and timed until the picture is on the screen; five runs of each,
# in turn, and the median of each. The goal is ahead of both.
#
#   bench/whole_program_peers.sh [build folder]     (default: build)
#
# The picture is the bench picture with a block of one colour in its top
# left quarter; "on screen" is the first screenshot in which that colour
# covers at least 400 pixels. Screenshots are taken every 20 ms, so each
# figure is good to about 30 ms, plus the screenshots' own cost, which every
# program pays alike. Needs Xvfb and ImageMagick (scripts/deps.sh installs
# them); eog is timed when installed (apt-get install eog).
#
# Measured on the shared 8-core machine (Release, load average 1.7),
# medians of 5 in the same run:
#   picture.jpg   velluna 1731 ms   eog 2884 ms   display 4041 ms
#   picture.tif   velluna 1767 ms   eog 3615 ms   display 4426 ms
# (An earlier run with builds beside it, every figure inflated alike:
# jpg 6528 / 9641 / 15137 ms, tif 12046 / 13955 / 22966 ms.)
set -u
build=${1:-build}
program="$(cd "$(dirname "$0")/.." && pwd)/$build/bin/velluna"
[ -x "$program" ] || { echo "no program at $program (make build)"; exit 1; }
for tool in Xvfb import convert cjpeg; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (scripts/deps.sh)"; exit 0; }
done

work=$(mktemp -d)
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1

# 6144 x 4096: gradients and noise, a block of (200, 30, 40) top left.
python3 - "$work/picture.ppm" <<'EOF'
import random, sys
w, h = 6144, 4096
random.seed(5)
noise = bytes(random.randrange(16) for _ in range(w * 3 + 7))
with open(sys.argv[1], 'wb') as f:
    f.write(b'P6\n%d %d\n255\n' % (w, h))
    red = bytes(x * 255 // (w - 1) for x in range(w))
    for y in range(h):
        row = bytearray(w * 3)
        row[0::3] = red
        row[1::3] = bytes([y * 255 // (h - 1)]) * w
        row[2::3] = bytes(((x * 7 + y * 3) // 40) % 256 for x in range(w))
        o = (y * 13) % 7
        row = bytearray(min(255, max(0, a + b - 8)) for a, b in zip(row, noise[o:o + w * 3]))
        if y < h // 2:
            row[0:w * 3 // 2] = bytes([200, 30, 40]) * (w // 2)
        f.write(row)
EOF
cjpeg -quality 75 "$work/picture.ppm" > "$work/picture.jpg"
convert "$work/picture.ppm" -compress LZW "$work/picture.tif"

# Milliseconds from the start of `command` until the block shows.
time_to_screen() {
    local start now shot count
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    while :; do
        shot=$(import -window root -depth 8 rgb:- 2>/dev/null | python3 -c '
import sys
d = sys.stdin.buffer.read()
n = sum(1 for i in range(0, len(d) - 2, 3 * 7)
        if abs(d[i] - 200) < 24 and abs(d[i + 1] - 30) < 24 and abs(d[i + 2] - 40) < 24)
print(n)')
        if [ "${shot:-0}" -ge 57 ]; then break; fi      # 400 pixels, sampled one in seven
        now=$(date +%s%N)
        if [ $(( (now - start) / 1000000 )) -gt 60000 ]; then break; fi
        sleep 0.02
    done
    now=$(date +%s%N)
    kill -9 $pid 2>/dev/null
    wait $pid 2>/dev/null
    echo $(( (now - start) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

home="$work/home"
mkdir -p "$home"
mkdir -m 700 "$work/run" # the program keeps its socket only in a private runtime folder
velluna() { VELLUNA_HOME="$home" XDG_RUNTIME_DIR="$work/run" exec "$program" "$1"; }
# A first start in a new settings home only settles its display settings
# and ends; the timed starts come after it.
(VELLUNA_HOME="$home" XDG_RUNTIME_DIR="$work/run" timeout 10 "$program" >/dev/null 2>&1)
for picture in picture.jpg picture.tif; do
    declare -A runs=()
    for round in 1 2 3 4 5; do
        runs[velluna]+="$(time_to_screen velluna "$work/$picture") "
        runs[display]+="$(time_to_screen display -geometry +0+0 "$work/$picture") "
        if command -v eog >/dev/null 2>&1; then
            runs[eog]+="$(time_to_screen eog "$work/$picture") "
        fi
    done
    echo "$picture, ms to the screen (median of 5; runs):"
    for name in velluna eog display; do
        [ -n "${runs[$name]:-}" ] || { echo "  $name: not installed"; continue; }
        echo "  $name: $(echo ${runs[$name]} | tr ' ' '\n' | median)   (${runs[$name]% })"
    done
    unset runs
done
