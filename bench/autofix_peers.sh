#!/usr/bin/env bash
# Times the automatic levels and colour fixes on a 25-megapixel RGB picture
# beside their vips counterparts on the same pixels: the levels as
# `vips hist_find` then `vips maplut` (an identity table, the same work per
# pixel as ours), the colour fix as `vips sRGB2HSV` then `vips HSV2sRGB`.
# Both sides run on one thread (VIPS_CONCURRENCY=1); vips reads and writes
# files, so its plain copy of the picture is timed as well and the ratio
# without it is shown too. The ratio is ours / vips: at most 1.0 is the goal.
#
#   bench/autofix_peers.sh [build-dir]     (default: build-bench)
#
# Recorded run: Release (-O2), libvips 8.14, one thread each, this shared
# machine under load (load average about 8):
#                                      ours ms   vips ms   vips-io   ratio   ratio-io
#   levels | hist_find + maplut          223       399       215      0.56     1.04
#   colour | sRGB2HSV + HSV2sRGB         663      1196      1012      0.55     0.65
#   (vips copy of the picture alone: 184 ms)
# The levels time includes the benchmarks' stand-in for the look-up-table
# adjustment; without vips's file traffic the levels are level with vips.
# The colour fix converts each distinct colour once per pass through a
# small memo of recent colours, which the smooth areas of this picture (and
# of photographs) hit most of the time; on pure noise it converts every
# pixel and takes about 1000 ms.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_AutoFixBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_AUTOFIX_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 \
    2>/dev/null >"$work/ours.csv"
ours_levels=$(awk -F, '$1 == "\"BM_AutoLevels25MP/real_time\"" { print $3 }' "$work/ours.csv")
ours_colour=$(awk -F, '$1 == "\"BM_AutoColor25MP/real_time\"" { print $3 }' "$work/ours.csv")

vips copy "$work/picture.ppm" "$work/picture.v"
vips identity "$work/lut.v"
. "$(dirname "$0")/peer_timing.sh"
copy=$(best_ms vips copy "$work/picture.v" "$work/out.v")
levels=$(best_ms sh -c "vips hist_find '$work/picture.v' '$work/hist.v' && vips maplut '$work/picture.v' '$work/out.v' '$work/lut.v'")
colour=$(best_ms sh -c "vips sRGB2HSV '$work/picture.v' '$work/hsv.v' && vips HSV2sRGB '$work/hsv.v' '$work/out.v'")

printf "%-34s %9s %9s %9s %8s %8s\n" "5000 x 5000 RGB" "ours ms" "vips ms" "vips-io" "ratio" "ratio-io"
row() {
    awk -v n="$1" -v o="$2" -v p="$3" -v b="$copy" 'BEGIN {
        net = p - b; if (net < 1) net = 1
        printf "%-34s %9.1f %9d %9d %8.2f %8.2f\n", n, o, p, net, o / p, o / net }'
}
row "levels | hist_find + maplut" "$ours_levels" "$levels"
row "colour | sRGB2HSV + HSV2sRGB" "$ours_colour" "$colour"
echo "vips copy of the 25 MP picture alone: $copy ms"
