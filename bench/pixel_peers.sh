#!/usr/bin/env bash
# Times ImageMagick and netpbm on the picture that bench_PixelBench converts,
# beside our own conversions, and prints the ratios.
#
#   bench/pixel_peers.sh [build-dir]     (default: build-bench)
#
# The build directory must hold bench/bench_PixelBench (configure with
# -DVL_BENCH=ON, Release). The peer tools are not build dependencies: install
# imagemagick and netpbm for a bench run; a missing tool is skipped.
# Peers run single-threaded (MAGICK_THREAD_LIMIT=1) like our converters, and
# they read and write files, so a plain read-and-write of the same picture
# is timed too and its time is also shown subtracted.
#
# A recorded run (Release, shared 8-core machine, ImageMagick 6.9 Q16,
# netpbm 11; ratio = peer time / ours, ratio-io = the same without the
# peer's plain read-and-write):
#   conversion (6000 x 4000)                        ours ms  peer ms  ratio  ratio-io
#   RGB -> grey           | IM -colorspace Gray        21.6     1245  57.7x    11.2x
#   RGB -> 256 colours FS | IM FS -colors 256         441.6     4246   9.6x     7.3x
#   RGB -> 1 bit diffused | IM -monochrome            231.9     9664  41.7x    37.4x
#   RGB -> grey           | ppmtopgm                   21.6      122   5.7x     2.9x
#   RGB -> 1 bit diffused | pamditherbw -fs (grey in) 231.9     1000   4.3x     4.1x
set -euo pipefail

build=${1:-build-bench}
bench="$build/bench/bench_PixelBench"
[ -x "$bench" ] || { echo "no $bench: configure with -DVL_BENCH=ON and build it" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_THREAD_LIMIT=1

# Our times (ms), and the picture written as a PPM on the way.
VL_PIXEL_IMAGE="$work/picture.ppm" "$bench" --benchmark_format=csv --benchmark_min_time=1 \
    2>/dev/null >"$work/ours.csv"
ours() { awk -F, -v name="\"$1/real_time\"" '$1 == name { print $3 }' "$work/ours.csv"; }

# Best of three wall-clock runs of a command, in ms.
. "$(dirname "$0")/peer_timing.sh"

have() { command -v "$1" >/dev/null 2>&1; }

row() { # name ours_ms peer_ms baseline_ms
    awk -v n="$1" -v o="$2" -v p="$3" -v b="$4" 'BEGIN {
        net = p - b; if (net < 1) net = 1
        printf "%-44s %9.1f %9d %9d %8.1fx %8.1fx\n", n, o, p, net, p / o, net / o }'
}

printf "%-44s %9s %9s %9s %9s %9s\n" "conversion (6000 x 4000)" "ours ms" "peer ms" "peer-io" "ratio" "ratio-io"

if have convert-im6.q16; then
    im=convert-im6.q16
    base=$(best_ms $im "$work/picture.ppm" "$work/copy.ppm")
    row "RGB -> grey       | IM -colorspace Gray" "$(ours RgbToGrey)" \
        "$(best_ms $im "$work/picture.ppm" -colorspace Gray "$work/grey.pgm")" "$base"
    row "RGB -> 256 colours, diffused | IM FS -colors 256" "$(ours RgbToPaletteDiffused)" \
        "$(best_ms $im "$work/picture.ppm" -dither FloydSteinberg -colors 256 "$work/indexed.ppm")" "$base"
    row "RGB -> 1 bit, diffused | IM -monochrome" "$(ours RgbToBilevelDiffused)" \
        "$(best_ms $im "$work/picture.ppm" -monochrome "$work/mono.pbm")" "$base"
else
    echo "convert-im6.q16 not installed: ImageMagick skipped"
fi

if have pamditherbw && have ppmtopgm; then
    base=$(best_ms sh -c "cat '$work/picture.ppm' > '$work/copy2.ppm'")
    row "RGB -> grey       | ppmtopgm" "$(ours RgbToGrey)" \
        "$(best_ms sh -c "ppmtopgm '$work/picture.ppm' > '$work/grey2.pgm'")" "$base"
    ppmtopgm "$work/picture.ppm" >"$work/grey.pgm"
    row "RGB -> 1 bit, diffused | pamditherbw -fs (grey in)" "$(ours RgbToBilevelDiffused)" \
        "$(best_ms sh -c "pamditherbw -fs '$work/grey.pgm' > '$work/mono2.pam'")" "$base"
else
    echo "pamditherbw not installed: netpbm skipped"
fi
