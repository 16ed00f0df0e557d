#!/bin/sh
# Times libvips on one thread on a 5000 x 5000 RGB picture like the one
# bench_TransformBench transforms: a linear resize to 50 % and to 150 %, and
# a 10-degree turn (bilinear), each from and to .v files; a plain copy of the
# file is timed too and taken off, since our transform runs between tiled
# images in memory. Compare with
#   build-bench/bench/bench_TransformBench --benchmark_filter=GeneralTransform
# (configure with -DVL_BENCH=ON); the goal is at most the vips time.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1
command -v vips >/dev/null 2>&1 || { echo "vips not installed (apt-get install libvips-tools)"; exit 0; }
ms() { s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
best() { b=; for i in 1 2 3; do t=$(ms "$@"); [ -z "$b" ] || [ "$t" -lt "$b" ] && b=$t; done; echo "$b"; }

vips gaussnoise "$work/noise.v" 5000 5000 --sigma 20 --mean 128
vips bandjoin "$work/noise.v $work/noise.v $work/noise.v" "$work/rgb.v"
vips cast "$work/rgb.v" "$work/picture.v" uchar

copy=$(best vips copy "$work/picture.v" "$work/out.v")
half=$(best vips resize "$work/picture.v" "$work/out.v" 0.5 --kernel linear)
more=$(best vips resize "$work/picture.v" "$work/out.v" 1.5 --kernel linear)
turn=$(best vips rotate "$work/picture.v" "$work/out.v" 10)
echo "vips on one thread, best of 3, ms (file copy taken off):"
echo "  file copy alone      $copy"
echo "  resize 50 %, linear  $half ($((half - copy)))"
echo "  resize 150 %, linear $more ($((more - copy)))"
echo "  rotate 10 degrees    $turn ($((turn - copy)))"
