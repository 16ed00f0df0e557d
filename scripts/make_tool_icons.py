#!/usr/bin/env python3
"""Draws the tool box's icons (bitmap 200 of the resource library) and writes
them to resources/palette/tool_icons.bmp:

  cells of 23 x 21 pixels in two columns, icon i (from 1) in the cell at
  x = ((i - 1) mod 2) x 23, y = ((i - 1) div 2) x 21, on the light grey of
  the buttons.

The drawings are the tool palette's (make_palette_bitmap.py), raised two
pixels to fit the shorter cell. Run it again after changing a drawing; the
.bmp is committed.

    python3 scripts/make_tool_icons.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_frame_bitmaps import GREY, Picture, write_bmp8  # noqa: E402
from make_palette_bitmap import (arrow, brush, dropper, eraser, magnifier,  # noqa: E402
                                 marquee, pencil, text)

CELL_WIDTH = 23
CELL_HEIGHT = 21
COLUMNS = 2


def tool_icons():
    drawings = [arrow, marquee, brush, pencil, eraser, text, magnifier, dropper]
    rows = (len(drawings) + COLUMNS - 1) // COLUMNS
    strip = Picture(CELL_WIDTH * COLUMNS, CELL_HEIGHT * rows, GREY)
    for index, draw in enumerate(drawings):
        cell = Picture(CELL_WIDTH, CELL_HEIGHT, GREY)
        cell.paste(draw(), 0, -2)
        strip.paste(cell, (index % COLUMNS) * CELL_WIDTH, (index // COLUMNS) * CELL_HEIGHT)
    return strip


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'palette')
    os.makedirs(folder, exist_ok=True)
    write_bmp8(os.path.join(folder, 'tool_icons.bmp'), tool_icons())


if __name__ == '__main__':
    main()
