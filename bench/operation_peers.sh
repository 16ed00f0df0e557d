#!/usr/bin/env bash
# Times the operation framework on a 25-megapixel RGB picture beside libvips
# on the same pixels: a null operation (every tile read and written back)
# and a one-table look-up adjustment, against `vips maplut` with the same
# 256-entry table. Both sides run on one thread (VIPS_CONCURRENCY=1); vips
# reads and writes files, so its plain copy of the picture is timed as well
# and the ratio without it is shown too. The ratio is ours / vips: at most
# 1.0 is the goal. vips is installed here when it is missing (the build and
# the tests never need it).
#
#   bench/operation_peers.sh [build-dir]     (default: build-bench)
#
# Recorded run: Release (-O2), libvips 8.14, one thread each, this shared
# machine under load (load average about 15), files in /dev/shm:
#                                      ours ms   vips ms   vips-io   ratio   ratio-io
#   null operation | maplut              30.2       896        97     0.03     0.31
#   one table      | maplut              59.0       896        97     0.07     0.61
#   (vips copy of the picture alone: 799 ms)
# Ours keeps the picture in the tiled memory and walks it in 64 x 64 tiles
# through two region buffers; the table pass is about one table read per
# byte on top of the walk.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_OperationBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
if ! command -v vips >/dev/null 2>&1; then
    echo "installing libvips-tools for the comparison" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends libvips-tools >/dev/null
fi

# In memory where there is room, so that vips's files cost little disk time.
if [ -d /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_OPERATION_IMAGE="$work/picture.ppm" VL_OPERATION_TABLE="$work/table.pgm" "$bench" \
    --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours_null=$(awk -F, '$1 == "\"BM_NullOperation25MP/real_time\"" { print $3 }' "$work/ours.csv")
ours_table=$(awk -F, '$1 == "\"BM_TableKindOne25MP/real_time\"" { print $3 }' "$work/ours.csv")

vips copy "$work/picture.ppm" "$work/picture.v"
vips copy "$work/table.pgm" "$work/table.v"
. "$(dirname "$0")/peer_timing.sh"
copy=$(best_ms vips copy "$work/picture.v" "$work/out.v")
maplut=$(best_ms vips maplut "$work/picture.v" "$work/out.v" "$work/table.v")

printf "%-34s %9s %9s %9s %8s %8s\n" "5000 x 5000 RGB" "ours ms" "vips ms" "vips-io" "ratio" "ratio-io"
row() {
    awk -v n="$1" -v o="$2" -v p="$3" -v b="$copy" 'BEGIN {
        net = p - b; if (net < 1) net = 1
        printf "%-34s %9.1f %9d %9d %8.2f %8.2f\n", n, o, p, net, o / p, o / net }'
}
row "null operation | maplut" "$ours_null" "$maplut"
row "one table      | maplut" "$ours_table" "$maplut"
echo "vips copy of the 25 MP picture alone: $copy ms"
