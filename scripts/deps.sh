#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that
# are missing. Safe to run again and again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  ccache lld
  clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  libpng-dev libjpeg62-turbo-dev
  libjpeg-turbo-progs libimage-exiftool-perl
  locales
  libcairo2-dev
  imagemagick
  libtiff-tools python3-pil python3-olefile libgsf-bin netpbm sox giflib-tools ghostscript
  liblcms2-utils
  xvfb xdotool xclip libx11-dev
  cups-daemon cups-client cups-core-drivers libcups2-dev qpdf poppler-utils zlib1g-dev
  libsane1 libsane-dev sane-utils
  ffmpeg ffmpegthumbnailer hyperfine
  xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
