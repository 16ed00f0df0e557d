#!/bin/sh
# Times libjpeg-turbo's djpeg and cjpeg on a 25-megapixel picture at quality
# 75, like the one bench_JpegBench reads and writes (which times the tools
# beside our codec in the same run). Compare with build/bench/bench_JpegBench.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have() { command -v "$1" >/dev/null 2>&1; }
ms() { s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
have cjpeg || { echo "libjpeg-turbo-progs not installed"; exit 0; }
im=convert-im6.q16
have $im || im=convert
$im -size 6144x4096 gradient:red-blue -attenuate 0.1 +noise Uniform "$work/picture.ppm"
cjpeg -quality 75 "$work/picture.ppm" > "$work/picture.jpg"
echo "libjpeg-turbo tools, ms:"
echo "  djpeg -rgb (decode)            $(ms sh -c "djpeg -rgb -ppm '$work/picture.jpg' > '$work/out.ppm'")"
echo "  cjpeg -baseline -quality 75    $(ms sh -c "cjpeg -baseline -quality 75 '$work/picture.ppm' > '$work/out.jpg'")"
