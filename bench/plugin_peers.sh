#!/usr/bin/env bash
# Times `vips invert` on the picture that bench_PluginBench inverts through
# the sample Invert plug-in, beside our run, and prints the ratio (ours /
# vips: the goal is at most 1.5). vips runs on one thread
# (VIPS_CONCURRENCY=1) like the host; it reads and writes its own .v file,
# so a plain copy through vips is timed as well and shown beside.
#
#   bench/plugin_peers.sh [build-dir]     (default: build-bench)
#
# The build directory must hold bench/bench_PluginBench and the sample
# modules in tests/plugins/ (configure with -DVL_BENCH=ON, Release, tests
# on). libvips-tools is not a build dependency: install it for a bench run.
#
# Recorded run: Release, one thread each, libvips 8.14, this shared 8-core
# machine under load from other builds: ours 153 ms (the undo version, the
# bands out of and back into the tiled memory and the module's loop), vips
# invert 1948 ms of which its own file copy is 1586 ms, so about 360 ms for
# the inversion: 0.08x of vips, 0.42x of vips less its copy.
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_PluginBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }
command -v vips >/dev/null 2>&1 || { echo "vips is missing: apt-get install libvips-tools" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=1

VL_PLUGIN_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 2>/dev/null >"$work/ours.csv"
ours=$(awk -F, '$1 == "\"BM_InvertPlugin25MP/real_time\"" { print $3 }' "$work/ours.csv")

vips copy "$work/picture.ppm" "$work/picture.v"
. "$(dirname "$0")/peer_timing.sh"
base=$(best_ms vips copy "$work/picture.v" "$work/out.v")
peer=$(best_ms vips invert "$work/picture.v" "$work/out.v")
awk -v o="$ours" -v p="$peer" -v b="$base" 'BEGIN {
    printf "%-28s %9s %9s %9s %8s\n", "5000 x 5000 RGB", "ours ms", "vips ms", "vips-io", "ratio"
    printf "%-28s %9.1f %9d %9d %8.2f\n", "Invert plug-in | vips invert", o, p, b, o / p }'
