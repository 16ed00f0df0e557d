#!/usr/bin/env bash
# Times libvips on the mask that bench_SelectionBench fills and borders,
# beside our own runs, and prints the ratios (ours / vips: at most 1.0 is the
# goal).
#
#   bench/selection_peers.sh [build-dir]     (default: build-bench)
#
# The build directory must hold bench/bench_SelectionBench (configure with
# -DVL_BENCH=ON, Release). libvips-tools is not a build dependency: install
# it for a bench run. vips runs on one thread (VIPS_CONCURRENCY=1) like our
# selection work, and it reads and writes files, so what vips spends on the
# files is timed as well and subtracted (vips-io): reading the mask
# (`vips avg`) for the fill, which draws on a copy in memory and writes
# nothing, and a plain copy for the dilation, which writes its result.
#
# The fill is compared with `vips draw_flood --equal` from the same seed
# (both fill the four-connected blob of 255); the border of width 8 (edge
# pixels widened to an 8 x 8 square) with `vips morph dilate` by an 8 x 8
# square, which is the widening alone.
#
# Recorded runs: Release, one thread each, libvips 8.14, this shared 8-core
# machine under heavy load (load average 15 to 22), two runs; ranges:
#                                   ours ms   vips ms  vips less its files
#   seed fill, rows in memory        33-36   1624-1648     607-707
#   seed fill, work mask in tiles  424-512   1624-1648     607-707
#   border 8 | morph dilate 8 x 8  149-279   1329-1828     (copy slower than morph: not subtracted)
# Ratios: fill 0.02 (rows) and 0.3-0.45 (work mask) of vips, 0.05 and 0.7 of
# vips less its reading; border 0.11-0.15 of the dilation alone.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_SelectionBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_SELECTION_MASK="$work/mask.pgm" "$bench" --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1\"" '$1 == name { print $3 }' "$work/ours.csv"; }

vips copy "$work/mask.pgm" "$work/mask.v"
{
    echo "8 8"
    for _ in 1 2 3 4 5 6 7 8; do echo "255 255 255 255 255 255 255 255"; done
} >"$work/square.mat"

. "$(dirname "$0")/peer_timing.sh"

row() { # name ours_ms vips_ms vips_file_ms
    awk -v n="$1" -v o="$2" -v p="$3" -v b="$4" 'BEGIN {
        net = p - b; if (net < 1) net = 1
        printf "%-36s %9.1f %9d %9d %8.2f %8.2f\n", n, o, p, net, o / p, o / net }'
}

printf "%-36s %9s %9s %9s %8s %8s\n" "5000 x 5000 mask" "ours ms" "vips ms" "vips-io" "ratio" "ratio-io"
# The .pgm is loaded into memory for the fill, so that the mask file itself
# is never drawn on.
read=$(best_ms vips avg "$work/mask.pgm")
flood=$(best_ms vips draw_flood "$work/mask.pgm" 128 2500 2500 --equal)
row "seed fill (rows) | draw_flood" "$(ours "BM_SeedFillRows25MP/real_time")" "$flood" "$read"
row "seed fill (work mask) | draw_flood" "$(ours "BM_SeedFillWorkMask25MP/real_time")" "$flood" "$read"
copy=$(best_ms vips copy "$work/mask.v" "$work/out.v")
morph=$(best_ms vips morph "$work/mask.v" "$work/out.v" "$work/square.mat" dilate)
row "border 8 | morph dilate 8 x 8" "$(ours "BM_Border25MP/8/real_time")" "$morph" "$copy"
