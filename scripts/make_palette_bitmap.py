#!/usr/bin/env python3
"""Draws the tool palette's images (bitmap 3000 of the resource library) and
writes them to resources/palette/tool_palette.bmp:

  eight 23 x 24 images on a 26-pixel grid, the image of column c at
  (26 c + 2, 1), on the light grey of the palette's buttons.

Drawn from code with the helpers of make_frame_bitmaps.py, so the picture is
reproducible; run it again after changing a drawing. The .bmp is committed.

    python3 scripts/make_palette_bitmap.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_frame_bitmaps import BLACK, DARK, GREY, WHITE, Picture, write_bmp8  # noqa: E402

GRID = 26
WIDTH = 23
HEIGHT = 24
BLUE = (40, 70, 160)
RED = (190, 40, 40)
WOOD = (200, 150, 80)
PINK = (230, 150, 170)


def arrow():
    p = Picture(WIDTH, HEIGHT, GREY)
    for row in range(14):
        p.line(6, 3 + row, 6 + row * 9 // 14, 3 + row, BLACK if row in (0, 13) else WHITE)
        p.set(6, 3 + row, BLACK)
        p.set(6 + row * 9 // 14, 3 + row, BLACK)
    p.line(10, 16, 13, 21, BLACK)
    p.line(11, 16, 14, 21, BLACK)
    return p


def marquee():
    p = Picture(WIDTH, HEIGHT, GREY)
    for i in range(4, 19):
        colour = BLACK if (i // 2) % 2 == 0 else WHITE
        p.set(i, 5, colour)
        p.set(i, 18, colour)
        p.set(4, i, colour)
        p.set(18, i, colour)
    return p


def brush():
    p = Picture(WIDTH, HEIGHT, GREY)
    p.line(16, 3, 9, 12, WOOD)
    p.line(17, 4, 10, 13, WOOD)
    p.rect(7, 12, 10, 15, DARK)
    p.disc(7, 17, 3, BLUE)
    p.set(4, 20, BLUE)
    return p


def pencil():
    p = Picture(WIDTH, HEIGHT, GREY)
    for i in range(12):
        p.line(17 - i, 4 + i, 19 - i, 6 + i, WOOD)
    p.line(17, 4, 5, 16, BLACK)
    p.line(19, 6, 7, 18, BLACK)
    p.line(5, 16, 4, 19, BLACK)
    p.line(7, 18, 4, 19, BLACK)
    p.line(19, 6, 17, 4, BLACK)
    return p


def eraser():
    p = Picture(WIDTH, HEIGHT, GREY)
    for i in range(8):
        p.line(9 + i, 6 + i, 3 + i, 12 + i, PINK)
    p.line(9, 6, 17, 14, BLACK)
    p.line(3, 12, 11, 20, BLACK)
    p.line(9, 6, 3, 12, BLACK)
    p.line(17, 14, 11, 20, BLACK)
    p.line(12, 20, 20, 20, DARK)
    return p


def text():
    p = Picture(WIDTH, HEIGHT, GREY)
    p.line(11, 3, 5, 20, BLACK)
    p.line(11, 3, 17, 20, BLACK)
    p.line(12, 3, 18, 20, BLACK)
    p.line(8, 14, 15, 14, BLACK)
    p.line(3, 20, 8, 20, BLACK)
    p.line(15, 20, 20, 20, BLACK)
    return p


def magnifier():
    p = Picture(WIDTH, HEIGHT, GREY)
    p.disc(9, 9, 6, BLACK)
    p.disc(9, 9, 5, WHITE)
    p.disc(8, 8, 2, (200, 215, 240))
    for i in range(5):
        p.line(13 + i, 14 + i, 14 + i, 13 + i, BLACK)
        p.line(14 + i, 14 + i, 14 + i, 14 + i, BLACK)
    return p


def dropper():
    p = Picture(WIDTH, HEIGHT, GREY)
    p.disc(16, 6, 3, BLACK)
    for i in range(9):
        p.line(13 - i, 9 + i, 14 - i, 10 + i, BLACK)
        p.set(14 - i, 9 + i, WHITE)
    p.set(4, 19, RED)
    p.set(4, 20, RED)
    p.set(3, 20, RED)
    return p


def palette_images():
    drawings = [arrow, marquee, brush, pencil, eraser, text, magnifier, dropper]
    p = Picture(GRID * len(drawings), GRID, GREY)
    for column, draw in enumerate(drawings):
        p.paste(draw(), GRID * column + 2, 1)
    return p


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'palette')
    os.makedirs(folder, exist_ok=True)
    write_bmp8(os.path.join(folder, 'tool_palette.bmp'), palette_images())


if __name__ == '__main__':
    main()
