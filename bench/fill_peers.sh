#!/usr/bin/env bash
# Times `vips draw_flood` (a flood fill from the middle of a flat picture) on
# the picture that bench_FillToolBench's bucket fills, beside our bucket
# fill, and prints the ratio (ours / vips: at most 1.0 is the goal); the
# gradients are printed as recorded. Both run on one thread
# (VIPS_CONCURRENCY=1). draw_flood changes its file in place, so each vips
# run gets a fresh copy, whose time is taken and subtracted too.
#
#   bench/fill_peers.sh [build-dir]     (default: build, configured with -DVL_BENCH=ON)
#
# Recorded run: Release, one thread each, this shared 8-core machine under
# load (load average 11 to 12):
#                                      ours ms   vips ms   ratio
#   5000 x 4000 bucket | draw_flood      656      1439      0.46
#   5000 x 5000 radial gradient         1108
#   5000 x 5000 linear gradient          380
# The bucket's time is the wand's region (about half), the fill through the
# mask and the mask kept and put back; the radial gradient's is mostly the
# square root of every pixel's distance.
set -euo pipefail

build=${1:-build}
bench="$build/bench/bench_FillToolBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_FILL_IMAGE="$work/flat.ppm" "$bench" --benchmark_format=csv 2>/dev/null >"$work/ours.csv"
ms() { awk -F, -v n="\"$1/real_time\"" '$1 == n { print $3 }' "$work/ours.csv"; }

vips copy "$work/flat.ppm" "$work/flat.v"
. "$(dirname "$0")/peer_timing.sh"
base=$(best_ms cp "$work/flat.v" "$work/fill.v")
peer=$(best_ms sh -c "cp '$work/flat.v' '$work/fill.v' && vips draw_flood '$work/fill.v' '200 30 40' 2500 2000")
printf "%-34s %9s %9s %8s\n" "picture" "ours ms" "vips ms" "ratio"
awk -v o="$(ms BM_BucketFlat20MP)" -v p="$peer" -v b="$base" 'BEGIN {
    net = p - b; if (net < 1) net = 1
    printf "%-34s %9.1f %9d %8.2f\n", "5000 x 4000 bucket | draw_flood", o, net, o / net }'
printf "%-34s %9.1f\n" "5000 x 5000 radial gradient" "$(ms BM_Gradient25MP/linear:0)"
printf "%-34s %9.1f\n" "5000 x 5000 linear gradient" "$(ms BM_Gradient25MP/linear:1)"
