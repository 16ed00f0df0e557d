#!/bin/sh
# Times ImageMagick (and vips when installed) on a 6000 x 4000 picture like
# the one bench_TransferBench transfers: to 1 bit with Floyd-Steinberg, to
# 216 colours with a 4 x 4 ordered dither, and a 50% resample. Single-threaded
# like the transfer engine. Compare with build/bench/bench_TransferBench.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1
have() { command -v "$1" >/dev/null 2>&1; }
ms() { s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }

im=convert-im6.q16
have $im || im=convert
$im -size 6000x4000 gradient:red-blue -attenuate 0.1 +noise Uniform "$work/picture.ppm"
echo "ImageMagick, ms:"
echo "  read+write only          $(ms $im "$work/picture.ppm" "$work/copy.ppm")"
echo "  1 bit, Floyd-Steinberg   $(ms $im "$work/picture.ppm" -dither FloydSteinberg -monochrome "$work/mono.pbm")"
echo "  ordered 4x4, 6 levels    $(ms $im "$work/picture.ppm" -ordered-dither o4x4,6 "$work/cube.ppm")"
echo "  resize 50%               $(ms $im "$work/picture.ppm" -resize 50% "$work/half.ppm")"
if have vips; then
    echo "vips, ms:"
    echo "  resize 0.5               $(ms vips resize "$work/picture.ppm" "$work/half.v" 0.5)"
else
    echo "vips not installed: skipped"
fi
