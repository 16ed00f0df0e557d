#!/usr/bin/env python3
"""Draws the picture of the blend controls dialog and writes it to
resources/float/ as a BMP file:

  4130  beside the opacity, 24 x 16: a black frame round a checkerboard
        (white and light grey, 4-pixel squares) under a dark blue layer
        whose opacity grows from nothing at the left to full at the right.

Everything is drawn from code, so the picture is reproducible; run it again
after changing the drawing. The .bmp file is committed.

    python3 scripts/make_float_bitmaps.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_frame_bitmaps import Picture, write_bmp24  # noqa: E402

WIDTH = 24
HEIGHT = 16
LAYER = (0, 64, 160)


def opacity():
    p = Picture(WIDTH, HEIGHT, (0, 0, 0))
    for y in range(1, HEIGHT - 1):
        for x in range(1, WIDTH - 1):
            c = 255 if ((x - 1) // 4 + (y - 1) // 4) % 2 == 0 else 192
            a = (x - 1) / (WIDTH - 3)
            p.set(x, y, tuple(round(c * (1 - a) + k * a) for k in LAYER))
    return p


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'float')
    os.makedirs(folder, exist_ok=True)
    write_bmp24(os.path.join(folder, 'opacity.bmp'), opacity())


if __name__ == '__main__':
    main()
