#!/usr/bin/env bash
# Times `vips conv` with the default emboss window as a 3 x 3 mask on the
# picture that bench_EmbossBench embosses, beside our run, and prints the
# ratio (ours / vips: at most 1.0 is the goal).
#
#   bench/emboss_peers.sh [build-dir]     (default: build-bench)
#
# Both run on one thread (VIPS_CONCURRENCY=1). vips reads and writes files,
# so a plain copy of the picture through vips is timed too and subtracted
# (ratio-io).
#
# Recorded run: Release, libvips 8.14, this shared 8-core machine under heavy
# load (load average about 20): ours 165 ms, vips conv 374 ms, ratio 0.44.
# The vips copy alone took as long as the conv, so ratio-io says nothing
# here. The redraws (bench_EmbossBench --benchmark_filter=Redraw): preview
# pane 0.03 ms, nine brightness and contrast cells 0.24 ms.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_EmbossBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_EMBOSS_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 \
    --benchmark_filter='Emboss25MP' 2>/dev/null >"$work/ours.csv"
ours=$(awk -F, '$1 == "\"BM_Emboss25MP/real_time\"" { print $3 }' "$work/ours.csv")

vips copy "$work/picture.ppm" "$work/picture.v"
# Bottom-right minus top-left plus 127 (scale 1, offset 127).
printf '3 3 1 127\n-1 0 0\n0 0 0\n0 0 1\n' >"$work/emboss.mat"

. "$(dirname "$0")/peer_timing.sh"

base=$(best_ms vips copy "$work/picture.v" "$work/out.v")
peer=$(best_ms vips conv "$work/picture.v" "$work/out.v" "$work/emboss.mat" --precision integer)
printf "%-30s %9s %9s %9s %8s %8s\n" "5000 x 5000 RGB" "ours ms" "vips ms" "vips-io" "ratio" "ratio-io"
awk -v o="$ours" -v p="$peer" -v b="$base" 'BEGIN {
    net = p - b; if (net < 1) net = 1
    printf "%-30s %9.1f %9d %9d %8.2f %8.2f\n", "emboss 3x3 | conv", o, p, net, o / p, o / net }'
