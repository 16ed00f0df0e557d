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
# A recorded run (Release, shared 8-core machine under load, libvips 8.14,
# one thread each; vips times include its own 330 ms file copy):
#   blur radius 2  | gaussblur 1.201       ours 1082 ms   vips  530 ms   2.0x
#   unsharp r 4    | sharpen --sigma 1.7   ours 1962 ms   vips 2380 ms   0.82x
#   undo save step 21 us; undo + redo 6.6 us; 14.3 pages per version
#   for about 14.8 pages written by each step's change.
# The blur's column pass reads and writes one column at a time through the
# region buffers; that access, not the kernel, is most of its time.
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

VL_FILTER_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 \
    2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1\"" '$1 == name { print $3 }' "$work/ours.csv"; }

vips copy "$work/picture.ppm" "$work/picture.v"

best_ms() {
    local best=""
    for _ in 1 2 3; do
        local start end ms
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        ms=$(( (end - start) / 1000000 ))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}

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

echo
echo "undo on 4000 x 3000 RGB, 20 versions (goal: a switch under 50 ms; a version costs the pages"
echo "its change wrote). BM_UndoSwitch times one undo and one redo per iteration."
"$bench" --benchmark_filter=Undo 2>/dev/null | grep '^BM_'
