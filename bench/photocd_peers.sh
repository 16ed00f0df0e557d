#!/bin/sh
# Times the Photo CD reader against ffmpeg's decoder with hyperfine, in the
# same run: 100 Base packs made by bench_PhotoCdBench, decoded once by it
# (one process for all) and by `ffmpeg -i x.pcd -f null -` (one process a
# file, as ffmpeg is used). Goal: ours at most 1.0x ffmpeg's time.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bench=${BENCH:-$here/../build/bench/bench_PhotoCdBench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v hyperfine >/dev/null 2>&1 || { echo "hyperfine not installed"; exit 1; }
command -v ffmpeg >/dev/null 2>&1 || { echo "ffmpeg not installed"; exit 1; }
"$bench" --write-packs "$work" 100
hyperfine -w 1 -r 5 \
  -n ours "$bench --decode $work/*.PCD" \
  -n ffmpeg "for f in $work/*.PCD; do ffmpeg -v error -i \$f -f null -; done"
