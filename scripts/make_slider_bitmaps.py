#!/usr/bin/env python3
"""Draws the thumb of the dialog kit's sliders and writes it to
resources/dialogkit/ as a BMP file:

  1009  a slider thumb, 13 x 14: a raised triangle pointing up on a base
        four pixels high. The kit draws it through a region of that shape,
        so the pixels outside the triangle never show.

Everything is drawn from code, so the picture is reproducible; run it again
after changing the drawing. The .bmp file is committed.

    python3 scripts/make_slider_bitmaps.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_frame_bitmaps import BLACK, DARK, GREY, WHITE, Picture, write_bmp24  # noqa: E402

WIDTH = 13
HEIGHT = 14
BASE = 4  # rows of the base under the triangle


def thumb():
    p = Picture(WIDTH, HEIGHT, GREY)
    apex = WIDTH // 2
    shoulder = HEIGHT - BASE
    # The slanted sides: lit on the left, shaded on the right.
    p.line(apex, 0, 0, shoulder - 1, WHITE)
    p.line(apex, 0, WIDTH - 1, shoulder - 1, BLACK)
    p.line(apex, 1, WIDTH - 2, shoulder - 1, DARK)
    # The base: a raised block.
    p.rect(0, shoulder, WIDTH - 2, shoulder, WHITE)
    p.rect(0, shoulder, 0, HEIGHT - 1, WHITE)
    p.rect(1, HEIGHT - 2, WIDTH - 2, HEIGHT - 2, DARK)
    p.rect(WIDTH - 2, shoulder + 1, WIDTH - 2, HEIGHT - 2, DARK)
    p.rect(0, HEIGHT - 1, WIDTH - 1, HEIGHT - 1, BLACK)
    p.rect(WIDTH - 1, shoulder, WIDTH - 1, HEIGHT - 1, BLACK)
    return p


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'dialogkit')
    os.makedirs(folder, exist_ok=True)
    write_bmp24(os.path.join(folder, 'slider_thumb.bmp'), thumb())


if __name__ == '__main__':
    main()
