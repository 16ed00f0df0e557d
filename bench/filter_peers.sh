#!/usr/bin/env bash
# Times libvips on the picture that bench_FilterBench blurs and sharpens,
# beside our own runs, and prints the ratios (ours / vips: at most 1.0 is the
# goal).
#
#   bench/filter_peers.sh [build-dir]     (default: build-bench)
#
# The build directory must hold bench/bench_FilterBench (configure with
# -DVL_BENCH=ON, Release). libvips-tools is not a build dependency: install
# it for a bench run. vips runs on one thread (VIPS_CONCURRENCY=1) like our
# filters, and it reads and writes files, so a plain copy of the picture
# through vips is timed as well and subtracted.
#
# Recorded runs: Release, one thread each, libvips 8.14, this shared 8-core
# machine under heavy load (load average 14 to 17), three runs of each build
# alternating; ranges over the runs. vips times include its own file copy,
# whose timing swung between about 300 and 900 ms, so vips-io is rough.
#                     before (line by line)      after (bands and strips)   vips
#   blur radius 2     1081-1455 ms  1.2-1.9x     159-227 ms  0.19-0.28x     640-990 ms
#   blur radius 8      993-1113 ms  0.8-1.1x     242-341 ms  0.29-0.37x     830-1180 ms
#   blur radius 64    2065-2567 ms  0.27-0.41x  1038-1635 ms 0.15-0.22x    6250-7690 ms
#   unsharp r 4       2019-2786 ms  0.75-0.99x  1238-1527 ms 0.28-0.50x    2700-4370 ms
#   undo save step 16 us; undo + redo 3.8 us; 14.3 pages per version
#   for about 14.8 pages written by each step's change.
# Against vips less its file copy (rough here: 40 to 230 ms at radius 2,
# 100 to 400 ms at radius 8) the blur is about 1 to 5x vips at radius 2,
# 1 to 3x at radius 8 and 0.2x at radius 64. Steady state (bench_FilterBench --benchmark_min_time=4):
# radius 2 about 150 ms, of which the two kernels are 40% and the tile copies
# most of the rest. The unsharp runs here include the first writes into a
# fresh version, whose pages are all copied.
#
# The kernel filters (in place, undo off; same machine, load average about
# 19, one run each; vips less its copy is meaningless at this load):
#   kernel 3x3 (sharpen /8)     669 ms  vips conv  795 ms  0.84x
#   kernel 5x5 (binomial /81)   934 ms  vips conv  912 ms  1.02x
#   sobel edges                 575 ms  vips sobel 1092 ms 0.53x
#   sharpen 100                 423 ms  vips conv  723 ms  0.58x
# A quieter run of bench_FilterBench alone: 3x3 530 ms, 5x5 824 ms, Sobel
# 542 ms, sharpen 399 ms. Most of the sharpen and Sobel time is the tile
# reads and writes of the three channel passes, not the arithmetic.
#
# Our radius n weighs neighbours by 2^(-j^2 / s(n)) with s(n) = n(n+2)/6,
# a Gaussian of sigma = sqrt(s(n) / (2 ln 2)); vips is given that sigma.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_FilterBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

# Only the filters in CSV: the CSV reporter refuses runs whose counters differ
# from the first run's, and the undo runs carry counters of their own.
VL_FILTER_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 \
    --benchmark_filter='GaussianBlur|Unsharp|Kernel|Sobel|Sharpen' 2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1\"" '$1 == name { print $3 }' "$work/ours.csv"; }

vips copy "$work/picture.ppm" "$work/picture.v"

. "$(dirname "$0")/peer_timing.sh"

sigma() { awk -v n="$1" 'BEGIN { s = int(n * (n + 2) / 6); printf "%.3f", sqrt(s / (2 * log(2))) }'; }

base=$(best_ms vips copy "$work/picture.v" "$work/out.v")
row() { # name ours_ms vips_ms
    awk -v n="$1" -v o="$2" -v p="$3" -v b="$base" 'BEGIN {
        net = p - b; if (net < 1) net = 1
        printf "%-34s %9.1f %9d %9d %8.2f %8.2f\n", n, o, p, net, o / p, o / net }'
}

printf "%-34s %9s %9s %9s %8s %8s\n" "5000 x 5000 RGB" "ours ms" "vips ms" "vips-io" "ratio" "ratio-io"
for r in 2 8 64; do
    s=$(sigma "$r")
    peer=$(best_ms vips gaussblur "$work/picture.v" "$work/out.v" "$s" --precision integer)
    row "blur radius $r | gaussblur $s" "$(ours "BM_GaussianBlur25MP/$r/real_time")" "$peer"
done
s=$(sigma 4)
peer=$(best_ms vips sharpen "$work/picture.v" "$work/out.v" --sigma "$s")
row "unsharp radius 4 | sharpen $s" "$(ours "BM_Unsharp25MP/real_time")" "$peer"

# The kernel filters beside vips conv with the same masks (integer
# precision), and our Sobel edges beside vips sobel. Sharpen at amount 100 is
# the 3 x 3 kernel of weights -1 with the centre 24, divided by 16.
printf '3 3 8 0\n-1 -1 -1\n-1 16 -1\n-1 -1 -1\n' >"$work/k3.mat"
printf '5 5 81 0\n1 2 3 2 1\n2 4 6 4 2\n3 6 9 6 3\n2 4 6 4 2\n1 2 3 2 1\n' >"$work/k5.mat"
printf '3 3 16 0\n-1 -1 -1\n-1 24 -1\n-1 -1 -1\n' >"$work/sharpen.mat"
for side in 3 5; do
    peer=$(best_ms vips conv "$work/picture.v" "$work/out.v" "$work/k$side.mat" --precision integer)
    row "kernel ${side}x${side} | conv" "$(ours "BM_Kernel25MP/$side/real_time")" "$peer"
done
peer=$(best_ms vips sobel "$work/picture.v" "$work/out.v")
row "sobel edges | sobel" "$(ours "BM_Sobel25MP/real_time")" "$peer"
peer=$(best_ms vips conv "$work/picture.v" "$work/out.v" "$work/sharpen.mat" --precision integer)
row "sharpen 100 | conv 3x3" "$(ours "BM_Sharpen25MP/real_time")" "$peer"

echo
echo "undo on 4000 x 3000 RGB, 20 versions (goal: a switch under 50 ms; a version costs the pages"
echo "its change wrote). BM_UndoSwitch times one undo and one redo per iteration."
"$bench" --benchmark_filter=Undo 2>/dev/null | grep '^BM_'
