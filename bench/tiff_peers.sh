#!/bin/sh
# Times libtiff's tools on a 6144 x 4096 RGB picture like the one
# bench_TiffBench reads: tiffcp decoding LZW with the predictor, PackBits
# and uncompressed strips of 8 rows into an uncompressed copy, and tiff2rgba
# turning the LZW file into RGBA. Compare with build/bench/bench_TiffBench.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have() { command -v "$1" >/dev/null 2>&1; }
ms() { s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }

have tiffcp || { echo "tiffcp not installed (libtiff-tools)"; exit 1; }
im=convert-im6.q16
have $im || im=convert
$im -size 6144x4096 gradient:red-blue -attenuate 0.1 +noise Uniform -depth 8 -compress none "$work/source.tif"
tiffcp -c lzw:2 -r 8 "$work/source.tif" "$work/lzw.tif"
tiffcp -c packbits -r 8 "$work/source.tif" "$work/packbits.tif"
tiffcp -c none -r 8 "$work/source.tif" "$work/none.tif"
echo "libtiff, ms:"
echo "  tiffcp LZW+predictor -> none   $(ms tiffcp -c none "$work/lzw.tif" "$work/out1.tif")"
echo "  tiffcp PackBits -> none        $(ms tiffcp -c none "$work/packbits.tif" "$work/out2.tif")"
echo "  tiffcp none -> none            $(ms tiffcp -c none "$work/none.tif" "$work/out3.tif")"
echo "  tiff2rgba LZW+predictor        $(ms tiff2rgba "$work/lzw.tif" "$work/out4.tif")"
