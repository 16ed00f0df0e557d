#!/usr/bin/env bash
# Times `vips gaussblur` with sigma 1 (a reference local filter of about the
# reach of the moire passes) on the picture that bench_MoireBench smooths,
# beside our amount-5 run, and prints the ratio (ours / vips: at most 1.0 is
# the goal). Both run on one thread (VIPS_CONCURRENCY=1); vips reads and
# writes files, so its plain copy of the picture is timed and subtracted too.
#
#   bench/moire_peers.sh [build-dir]     (default: build-bench)
#
# Recorded run: Release, one thread each, this shared 8-core machine under
# load (load average 13 to 16):
#                              ours ms   vips ms   vips less its copy
#   moire 5 | gaussblur 1       399       860        55
# Ours is 0.46x the whole vips command but about 7x vips's filtering alone
# (its file copy, about 800 ms, dominates and swings); the passes are 80% of
# our time, the tile reads and writes most of the rest.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_MoireBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_MOIRE_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours=$(awk -F, '$1 == "\"BM_MoireRemoval25MP/real_time\"" { print $3 }' "$work/ours.csv")

vips copy "$work/picture.ppm" "$work/picture.v"
. "$(dirname "$0")/peer_timing.sh"
base=$(best_ms vips copy "$work/picture.v" "$work/out.v")
peer=$(best_ms vips gaussblur "$work/picture.v" "$work/out.v" 1 --precision integer)
printf "%-34s %9s %9s %9s %8s %8s\n" "5000 x 5000 RGB" "ours ms" "vips ms" "vips-io" "ratio" "ratio-io"
awk -v o="$ours" -v p="$peer" -v b="$base" 'BEGIN {
    net = p - b; if (net < 1) net = 1
    printf "%-34s %9.1f %9d %9d %8.2f %8.2f\n", "moire 5 | gaussblur 1", o, p, net, o / p, o / net }'
