#!/bin/bash
# Whole processes beside the peer tools on the same 25-megapixel pictures:
# build/bench/vl_open_save opens a file as File Open does (and saves as Save
# As does) against the tool that reads (and writes) the same format. Each
# pair runs five times in turn after a warm-up; the medians of the wall
# times and peak sizes are printed with their ratio (ours / the peer's).
#
#   bench/open_save_peers.sh [build folder]          (default: build)
#
# Needs ImageMagick, netpbm, libtiff-tools, libjpeg-turbo-progs and
# giflib-tools (scripts/deps.sh), and /usr/bin/time.
#
# Measured on the shared 8-core machine (Release, load average 6 to 11),
# whole processes, 5 paired runs after a warm-up, medians of the wall times
# and of the pair-by-pair ratio, same run as the peer; the bench picture of
# bench_GifPcxBench (6144 x 4096, gradients with noise, the peer reading its
# output through a pipe):
#   PCX decode        ours 0.281 s  pcxtoppm 0.585 s          0.45x (goal 0.5x)
#                     a noisier picture (71 MB of PCX)        0.41x
#                     ImageMagick's noise picture (12 MB)     0.41x
#   TIFF LZW save     ours 1.24 s   tiffcp -c lzw   1.57 s    0.79x (goal 0.6x: missed)
#     + predictor     ours 0.71 s   tiffcp -c lzw:2 1.44 s    0.52x
#   JPEG decode       ours 0.226 s  djpeg -rgb      0.346 s   0.77x (CPU 1.4x to 1.9x)
#   GIF open + save   ours 0.358 s  giftool         0.804 s   0.47x, 36 MB peak against 49 MB
# This script's own runs throw the peers' output away (djpeg then costs
# less) and are coarser (/usr/bin/time's hundredths).
# The PCX reader's time is the run-length loop and the file's reads; the
# first touch of the picture's fresh memory (which on these machines can
# cost as much as the decoding) is taken by helper threads ahead of the
# reader. The plain LZW save is the strip coder's dictionary lookups, each
# waiting for the last (noise fills the table every few thousand bytes);
# the predictor turns the picture's gradients into long strings.
#
# The LZW strips are now coded on up to four worker threads (the saving
# thread reads the rows, copies them into slots of 128 KB and writes the
# coded strips in order), and the JPEG glue converts YCbCr to RGB inside
# the library's own colour step, from its upsampled planes (the library's
# byte-by-byte interleaving of YCbCr, a fifth of the whole decode, is gone,
# and so is our second pass). Fresh buffers (the reader's band buffer, the
# strip slots and dictionaries) are put in with one call each instead of a
# fault a page (486 faults to 353 opening the JPEG, 683 to 350 saving the
# LZW file). Release with -DVL_BENCH=ON, before (main) and after in the
# same run as the peer, interleaved, 7 runs, medians of the wall times and
# of the ratios, nanosecond timer, load average 4.2 to 4.4:
#   TIFF LZW save    before 276 ms 0.73x  after 142 ms 0.39x  tiffcp 381 ms
#     + predictor    before 305 ms 0.62x  after 146 ms 0.35x  tiffcp 463 ms
#   JPEG open        before  84 ms 1.49x  after  63 ms 1.12x  djpeg   58 ms
#   PCX open         before 126 ms 0.59x  after 113 ms 0.53x  pcxtoppm 208 ms
# and this script's own runs (load 5): PCX 0.47x and 0.63x, LZW 0.33x,
# predictor 0.31x, JPEG 1.0x and 1.4x (hundredths of a second against
# 0.05 s), GIF 0.50x and 0.54x.
# At load: held to 2 processors (taskset) the plain LZW save is 0.57x
# (before 0.76x); with a busy loop on each of those 2 processors 0.51x
# (before 0.68x); held to one processor the pool stays off (the workers
# follow the processors the process may use) and the save is as before
# (0.75x against 0.76x). Whole-process start-up is part of the JPEG gap:
# the driver spends about 10 ms before main (loading fontconfig, freetype,
# libpng, brotli, expat and libstdc++, relocations, a slow fault a page),
# djpeg about 3 ms.
set -u
build=${1:-build}
driver="$(cd "$(dirname "$0")/.." && pwd)/$build/bench/vl_open_save"
[ -x "$driver" ] || { echo "no driver at $driver (configure with -DVL_BENCH=ON)"; exit 1; }
for tool in convert ppmtopcx pcxtoppm tiffcp cjpeg djpeg giftool /usr/bin/time; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (scripts/deps.sh)"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -size 6144x4096 gradient:red-blue -attenuate 0.1 +noise Uniform -depth 8 picture.ppm
ppmtopcx picture.ppm > picture.pcx 2>/dev/null
convert picture.ppm -compress none source.tif
tiffcp -c none -r 8 source.tif plain.tif
cjpeg -quality 75 picture.ppm > picture.jpg
convert picture.ppm +dither -colors 256 picture.gif

# "seconds kilobytes" of one run of the shell command.
run() { /usr/bin/time -f "%e %M" -o time.txt sh -c "$1" >/dev/null 2>&1; cat time.txt; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

compare() { # name, our command, the peer's command
    local ours="" theirs="" ratios="" ourKb="" theirKb=""
    run "$2" >/dev/null; run "$3" >/dev/null
    for _ in 1 2 3 4 5; do
        read -r a ak < <(run "$2")
        read -r b bk < <(run "$3")
        ours+="$a "; theirs+="$b "; ourKb+="$ak "; theirKb+="$bk "
        ratios+="$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}') "
    done
    printf '%-18s ours %6s s %6s MB   peer %6s s %6s MB   %sx\n' "$1" \
        "$(echo $ours | tr ' ' '\n' | median)" "$(( $(echo $ourKb | tr ' ' '\n' | median) / 1024 ))" \
        "$(echo $theirs | tr ' ' '\n' | median)" "$(( $(echo $theirKb | tr ' ' '\n' | median) / 1024 ))" \
        "$(echo $ratios | tr ' ' '\n' | median)"
}

echo "medians of 5 paired runs (wall seconds, peak MB, ours / peer):"
compare "PCX decode" "$driver picture.pcx" "pcxtoppm picture.pcx"
compare "TIFF LZW save" "$driver plain.tif ours.tif" "tiffcp -c lzw plain.tif peer.tif"
compare "  + predictor" "$driver plain.tif ours.tif 240" "tiffcp -c lzw:2 plain.tif peer.tif"
compare "JPEG decode" "$driver picture.jpg" "djpeg -rgb -ppm picture.jpg"
compare "GIF open + save" "$driver picture.gif ours.gif" "giftool < picture.gif > peer.gif"
