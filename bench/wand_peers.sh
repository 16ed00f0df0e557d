#!/usr/bin/env bash
# Times libvips's flood fill on the picture bench_WandBench clicks with the
# magic wand, beside our own run, and prints the ratio (ours / vips: at most
# 1.0 is the goal). Also prints our lasso of 8192 points.
#
#   bench/wand_peers.sh [build-dir]     (default: build-bench)
#
# The build directory must hold bench/bench_WandBench (configure with
# -DVL_BENCH=ON, Release). vips runs on one thread (VIPS_CONCURRENCY=1) like
# the wand. `vips draw_flood --equal` from the same seed fills the same
# four-connected flat area of 20 megapixels, drawing in place on the
# picture in vips's own format (mapped, so only what the fill touches is
# read); its process start is in its time.
#
# Recorded runs: Release, one thread each, libvips 8.14, this shared 8-core
# machine under load (seven other builds running), two runs:
#                                    ours ms   vips ms   ratio
#   wand 20 MP | draw_flood --equal  125-195   376-594   0.28-0.52
#   lasso of 8192 points             155-193
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_WandBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_WAND_PICTURE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1\"" '$1 == name { print $3 }' "$work/ours.csv"; }
vips copy "$work/picture.ppm" "$work/picture.v"

. "$(dirname "$0")/peer_timing.sh"

row() { # name ours_ms vips_ms
    awk -v n="$1" -v o="$2" -v p="$3" 'BEGIN { printf "%-36s %9.1f %9d %8.2f\n", n, o, p, o / p }'
}

printf "%-36s %9s %9s %8s\n" "5000 x 5000 RGB" "ours ms" "vips ms" "ratio"
flood=$(best_ms vips draw_flood "$work/picture.v" "0 0 0" 100 100 --equal)
row "wand 20 MP | draw_flood --equal" "$(ours "BM_Wand25MP/real_time")" "$flood"
printf "%-36s %9.1f\n" "lasso of 8192 points" "$(ours "BM_Lasso8192Points/real_time")"
