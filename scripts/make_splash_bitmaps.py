#!/usr/bin/env python3
"""Draws the product picture of the splash and About window and writes it
to resources/product/ as BMP files:

  113   the picture for screens of 16 bits and more: a deep blue sky over a
        sunlit hill, with a white frame (24 bits)
  852   the same scene for palette screens, drawn in a few flat colours of
        the program palette and a little smaller (8 bits)

The windows take their size from 113 alone, so 852 is centred inside it.

    python3 scripts/make_splash_bitmaps.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_frame_bitmaps import Picture, write_bmp24, write_bmp8  # noqa: E402


def scene(width, height, sky, hill, sun, shade):
    p = Picture(width, height, sky)
    for y in range(height):
        for x in range(width):
            if shade:
                t = y / (height - 1)
                p.set(x, y, (int(20 + 40 * t), int(40 + 80 * t), int(140 + 100 * t)))
    horizon = height * 2 // 3
    for x in range(width):
        top = horizon - int(18 * (1 - ((x - width / 2) / (width / 2)) ** 2))
        for y in range(top, height):
            p.set(x, y, hill)
    p.disc(width * 3 // 4, height // 4, height // 8, sun)
    p.rect(0, 0, width - 1, height - 1, (255, 255, 255), fill=False)
    return p


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'product')
    os.makedirs(out, exist_ok=True)
    write_bmp24(os.path.join(out, 'splash.bmp'), scene(240, 150, None, (40, 150, 60), (255, 220, 0), True))
    write_bmp8(os.path.join(out, 'splash_palette.bmp'), scene(200, 120, (0, 0, 255), (0, 128, 0), (255, 255, 0), False))


if __name__ == '__main__':
    main()
