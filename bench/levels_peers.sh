#!/usr/bin/env bash
# Times collecting the channel histograms of a 25-megapixel RGB picture for
# the levels dialog beside `vips hist_find` on the same pixels, one thread
# each (VIPS_CONCURRENCY=1), in the same run. vips reads its file, so its
# plain copy of the picture is timed as well. The ratio is ours / vips: at
# most 1.0 is the goal. Also prints one thumb-drag step of dialog 287
# (target under 16 ms).
#
#   bench/levels_peers.sh [build-dir]     (default: build-bench)
#
# Recorded run: Release, one thread each, this shared 8-core machine under
# load from other builds:
#                                       ours ms   vips ms    ratio
#   channel histograms 5000 x 5000 RGB    102.3       886     0.12
#   thumb drag step                         8.45 (target under 16)
# vips reads its file (its plain copy of the picture took 1329 ms), so the
# ratio says our counting in the tiled memory is inside the goal, not that
# the counting loop itself is eight times faster.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_LevelsBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_LEVELS_IMAGE="$work/picture.ppm" \
    "$bench" --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours_collect=$(awk -F, '$1 == "\"BM_LevelsCollect25MP/real_time\"" { print $3 }' "$work/ours.csv")
ours_step=$(awk -F, '$1 == "\"BM_LevelsThumbStep\"" { print $3 }' "$work/ours.csv")

vips copy "$work/picture.ppm" "$work/picture.v"
. "$(dirname "$0")/peer_timing.sh"
copy=$(best_ms vips copy "$work/picture.v" "$work/out.v")
hist=$(best_ms vips hist_find "$work/picture.v" "$work/hist.v")

printf "%-34s %9s %9s %8s\n" "" "ours ms" "vips ms" "ratio"
awk -v o="$ours_collect" -v p="$hist" 'BEGIN { printf "%-34s %9.1f %9d %8.2f\n", "channel histograms 5000 x 5000 RGB", o, p, o / p }'
echo "vips copy of the 25 MP picture alone: $copy ms"
awk -v o="$ours_step" 'BEGIN { printf "thumb drag step: %.2f ms (target under 16)\n", o }'
