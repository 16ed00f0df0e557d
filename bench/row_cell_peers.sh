#!/usr/bin/env bash
# Times ImageMagick and libvips on the picture that bench_RowCellFilterBench
# filters, beside our own runs in the same session, and prints the ratios
# (ours / peer: at most 1.0 is the goal for the mode filter and the mosaic;
# the zigzag, motion blur and distortions are recorded as a timing class
# only, their peers doing different work).
#
#   bench/row_cell_peers.sh [build-dir]     (default: build-bench)
#
# The build directory must hold bench/bench_RowCellFilterBench (configure
# with -DVL_BENCH=ON, Release). Peers run on one thread like our filters
# (`-limit thread 1`, VIPS_CONCURRENCY=1) and read and write files, so a
# plain copy of the picture through each is timed as well and subtracted.
#
# Peers: mode 7 x 7 is `convert -statistic Mode 7x7`; the mosaic of cell 8 is
# `vips shrink 8 8` then `vips zoom 8 8` (a box mean and its blocks);
# the motion blur is `convert -motion-blur 0x4+0`; the distortions are
# `convert -implode 0.5` and `-implode -0.5`.
#
# Recorded run: Release, one thread each, ImageMagick 6.9.11 Q16, libvips,
# this shared 8-core machine busy with other builds and tests (`make test`
# ran beside it); one run of each peer for the mode (they take minutes).
#                                   ours ms   peer ms   peer-io   ratio  ratio-io
#   mode 3x3 | -statistic Mode      15651      48139     43795    0.33   0.36
#   mode 7x7 | -statistic Mode      61088     240668    236324    0.25   0.26
#   mosaic 8 | shrink + zoom          701      11772     10583    0.06   0.07
#   motion blur 10 | -motion-blur     499      23972     19628    0.02   0.03
#   zigzag 15                         586          -         -       -      -
#   squish 50 | -implode 0.5         8234       7843      3499    1.05   2.35
#   stretch 50 | -implode -0.5      10108       6394      2050    1.58   4.93
# An earlier, quieter run had the mode 3x3 at 8411 ms beside 97393 ms
# (0.09). The distortions fetch each pixel through blocks of four source
# rows and half a row, reloaded whenever a pixel's ray leaves them; away
# from the centre row consecutive pixels of a row leave them often.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_RowCellFilterBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }
command -v convert >/dev/null 2>&1 || { echo "convert is missing: apt-get install imagemagick" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_ROWCELL_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv 2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1\"" '$1 == name { print $3 }' "$work/ours.csv"; }

. "$(dirname "$0")/peer_timing.sh"

# One run, for the peers that take minutes.
once_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}

vips copy "$work/picture.ppm" "$work/picture.v"
im_base=$(best_ms convert -limit thread 1 "$work/picture.ppm" "$work/out.ppm")
vips_base=$(best_ms vips copy "$work/picture.v" "$work/out.v")

row() { # name ours_ms peer_ms base_ms
    awk -v n="$1" -v o="$2" -v p="$3" -v b="$4" 'BEGIN {
        net = p - b; if (net < 1) net = 1
        printf "%-40s %9.1f %9d %9d %8.2f %8.2f\n", n, o, p, net, o / p, o / net }'
}

printf "%-40s %9s %9s %9s %8s %8s\n" "5000 x 5000 RGB" "ours ms" "peer ms" "peer-io" "ratio" "ratio-io"
for side in 3 7; do
    peer=$(once_ms convert -limit thread 1 "$work/picture.ppm" -statistic Mode "${side}x${side}" "$work/out.ppm")
    row "mode ${side}x${side} | convert -statistic Mode" "$(ours "BM_ModeFilter25MP/$side/iterations:1/real_time")" \
        "$peer" "$im_base"
done
start=$(date +%s%N)
vips shrink "$work/picture.v" "$work/small.v" 8 8 >/dev/null 2>&1
vips zoom "$work/small.v" "$work/out.v" 8 8 >/dev/null 2>&1
end=$(date +%s%N)
row "mosaic 8 | vips shrink + zoom" "$(ours "BM_Mosaic25MP/8/real_time")" "$(( (end - start) / 1000000 ))" \
    "$vips_base"

echo
echo "timing class only:"
peer=$(best_ms convert -limit thread 1 "$work/picture.ppm" -motion-blur 0x4+0 "$work/out.ppm")
row "motion blur 10 | convert -motion-blur" "$(ours "BM_MotionBlur25MP/4/real_time")" "$peer" "$im_base"
row "zigzag 15 | (none)" "$(ours "BM_Zigzag25MP/real_time")" "$im_base" "0"
peer=$(best_ms convert -limit thread 1 "$work/picture.ppm" -implode 0.5 "$work/out.ppm")
row "squish 50 | convert -implode 0.5" "$(ours "BM_Squish25MP/real_time")" "$peer" "$im_base"
peer=$(best_ms convert -limit thread 1 "$work/picture.ppm" -implode -0.5 "$work/out.ppm")
row "stretch 50 | convert -implode -0.5" "$(ours "BM_Stretch25MP/real_time")" "$peer" "$im_base"
