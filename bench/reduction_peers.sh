#!/usr/bin/env bash
# Times colour reduction of a 25-megapixel photo-like picture beside netpbm
# in the same run: the adaptive palette and its map beside
# `pnmcolormap 256`, the look-up of every pixel beside `pnmremap -nofs`,
# Floyd-Steinberg beside `pnmremap -floyd`, and grey error diffusion beside
# `pamditherbw -fs` on the picture's greys. netpbm reads and writes its
# files; ours works on pixels already in memory (the palette build reads
# the tiled memory). The ratio is ours / netpbm: at most 1.0 is the goal.
#
# Recorded run: Release (-O2), netpbm 11.1, this shared 8-core machine under
# a load of about 9 (other engineers' builds and tests):
#                                        ours ms   peer ms    ratio
#   palette and map (pnmcolormap 256)       60.5     44813     0.00
#   look-up (pnmremap -nofs)                58.2     43973     0.00
#   Floyd-Steinberg (pnmremap -floyd)      805.1    182006     0.00
#   grey diffusion (pamditherbw -fs)       259.8      1140     0.23
#   exact inverse map of 256 colours alone: 6.9 ms
# The noisy picture has millions of colours, which is what makes netpbm's
# median cut and remap slow; ours count 5-5-5 cells and look them up.
#
#   bench/reduction_peers.sh [build-dir]     (default: build-bench)
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_ReductionBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
for tool in pnmcolormap pnmremap pamditherbw; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing: apt-get install netpbm" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

VL_REDUCTION_IMAGE="$work/picture.ppm" \
    "$bench" --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v n="\"$1/real_time\"" '$1 == n { print $3 }' "$work/ours.csv"; }

. "$(dirname "$0")/peer_timing.sh"
pnmcolormap 256 "$work/picture.ppm" >"$work/map.ppm" 2>/dev/null
colormap=$(best_ms pnmcolormap 256 "$work/picture.ppm")
nofs=$(best_ms pnmremap -nofs -mapfile="$work/map.ppm" "$work/picture.ppm")
floyd=$(best_ms pnmremap -floyd -mapfile="$work/map.ppm" "$work/picture.ppm")
fs=$(best_ms pamditherbw -fs "$work/picture.ppm.pgm")

printf "%-36s %9s %9s %8s\n" "" "ours ms" "peer ms" "ratio"
row() { awk -v t="$1" -v o="$2" -v p="$3" 'BEGIN { printf "%-36s %9.1f %9d %8.2f\n", t, o, p, o / p }'; }
row "palette and map (pnmcolormap 256)" "$(ours BM_PaletteAndMap25MP)" "$colormap"
row "look-up (pnmremap -nofs)" "$(ours BM_LookUp25MP)" "$nofs"
row "Floyd-Steinberg (pnmremap -floyd)" "$(ours BM_FloydSteinberg25MP)" "$floyd"
row "grey diffusion (pamditherbw -fs)" "$(ours BM_GreyDiffusion25MP)" "$fs"
echo "exact inverse map of 256 colours alone: $(ours BM_ExactMap256) ms"
