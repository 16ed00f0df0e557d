#!/usr/bin/env python3
"""Draws the dialog kit's pictures of the resource library and writes them
to resources/kit/ as BMP files:

  150   the window background, stretched over a whole window: a soft
        light-grey wash, lighter towards the top left, with a faint ripple

Everything is drawn from code, so the pictures are reproducible; run it
again after changing a drawing. The .bmp files are committed.

    python3 scripts/make_kit_bitmaps.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_frame_bitmaps import Picture, write_bmp24  # noqa: E402


def window_background():
    width, height = 128, 96
    p = Picture(width, height, (200, 200, 200))
    for y in range(height):
        for x in range(width):
            # Light from the top left, fading to the face grey.
            t = (x / (width - 1) + y / (height - 1)) / 2
            ripple = 0.5 + 0.5 * math.sin(2 * math.pi * (x + 2 * y) / 48)
            level = 232 - 40 * t + 4 * ripple
            p.set(x, y, (int(round(level - 4)), int(round(level - 2)), int(round(level + 4))))
    return p


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'kit')
    os.makedirs(folder, exist_ok=True)
    write_bmp24(os.path.join(folder, 'window_background.bmp'), window_background())


if __name__ == '__main__':
    main()
