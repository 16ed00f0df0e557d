#!/usr/bin/env bash
# Times the merge of a floating layer into a 25-megapixel RGB picture at
# opacity 60 beside libvips on the same pixels: `vips composite2` of the
# layer, given a constant alpha of 153 (60 %), over the picture. Both sides
# run on one thread (VIPS_CONCURRENCY=1); vips reads and writes files, so
# its plain copy of the picture is timed as well and the ratio without it is
# shown too. The ratio is ours / vips: at most 1.0 is the goal.
#
#   bench/float_layer_peers.sh [build-dir]     (default: build-bench)
#
# Recorded run: Release (-O2), libvips 8.14, one thread each, this shared
# machine under load (the whole test suite running beside it), files in
# /dev/shm:
#                                  ours ms   vips ms   vips-io   ratio   ratio-io
#   merge at 60 | composite2        1097.3      2590       880    0.42       1.25
#   (vips copy of the picture alone: 1710 ms)
# Ours reads the picture and the layer a row at a time through two region
# buffers; reading bands of rows would take most of the walk's cost away.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_FloatLayerBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is not installed (libvips-tools)" >&2; exit 1; }

if [ -d /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_FLOAT_BASE="$work/base.ppm" VL_FLOAT_LAYER="$work/layer.ppm" "$bench" \
    --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours=$(awk -F, '$1 == "\"BM_MergeLayerOpacity60_25MP/real_time\"" { print $3 }' "$work/ours.csv")

vips copy "$work/base.ppm" "$work/base.v"
vips bandjoin_const "$work/layer.ppm" "$work/layer.v" 153
. "$(dirname "$0")/peer_timing.sh"
copy=$(best_ms vips copy "$work/base.v" "$work/out.v")
composite=$(best_ms vips composite2 "$work/base.v" "$work/layer.v" "$work/out.v" over)

printf "%-30s %9s %9s %9s %8s %8s\n" "5000 x 5000 RGB" "ours ms" "vips ms" "vips-io" "ratio" "ratio-io"
awk -v o="$ours" -v p="$composite" -v b="$copy" 'BEGIN {
    net = p - b; if (net < 1) net = 1
    printf "%-30s %9.1f %9d %9d %8.2f %8.2f\n", "merge at 60 | composite2", o, p, net, o / p, o / net }'
echo "vips copy of the 25 MP picture alone: $copy ms"
