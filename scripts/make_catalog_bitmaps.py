#!/usr/bin/env python3
"""Draws the catalog window's art of the resource library and writes it to
resources/catalog/ as 24-bit BMP files.

  CATBACK                    the strip behind the catalog window's buttons,
                             440 x 30 (its height is the strip's height)
  catadd catdel catinf       the strip's buttons, 24 x 30 each; a set per
  colinf catprn catshw       button named by its base name and a state
  catfnd catbig catsml       letter: U up, D down, F selected, O under the
  catlst                     pointer, X disabled
  srtdrp                     the sort list's button, 105 x 20, its arrow in
                             the 18 pixels at the right; U D F O X
  card                       the card behind each entry of the big view
                             format (bitmap 701), 153 x 153

Everything is drawn from code, so the pictures are reproducible; run it
again after changing a drawing. The .bmp files are committed.

    python3 scripts/make_catalog_bitmaps.py
"""
import os

from bmp_files import write_bmp24

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "catalog")

DARK = (34, 42, 55)
STRIP_H = 30
BUTTON_W = 24


def write_bmp(name, pixels):
    write_bmp24(os.path.join(OUT, name + ".bmp"), pixels)


def canvas(width, height, colour):
    return [[colour for _ in range(width)] for _ in range(height)]


def rect(p, left, top, right, bottom, colour):
    for y in range(max(top, 0), min(bottom, len(p))):
        for x in range(max(left, 0), min(right, len(p[0]))):
            p[y][x] = colour


def frame(p, left, top, right, bottom, light, dark):
    rect(p, left, top, right, top + 1, light)
    rect(p, left, top, left + 1, bottom, light)
    rect(p, left, bottom - 1, right, bottom, dark)
    rect(p, right - 1, top, right, bottom, dark)


def blend(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


# ---- Glyphs: drawn in a 14 x 14 box ---------------------------------------

def glyph_add(p, x, y, c):
    rect(p, x + 6, y + 2, x + 8, y + 12, c)
    rect(p, x + 2, y + 6, x + 12, y + 8, c)


def glyph_del(p, x, y, c):
    for i in range(10):
        rect(p, x + 2 + i, y + 2 + i, x + 4 + i, y + 3 + i, c)
        rect(p, x + 11 - i, y + 2 + i, x + 13 - i, y + 3 + i, c)


def glyph_info(p, x, y, c):
    rect(p, x + 6, y + 2, x + 8, y + 4, c)
    rect(p, x + 6, y + 6, x + 8, y + 12, c)
    rect(p, x + 5, y + 11, x + 9, y + 12, c)


def glyph_colinfo(p, x, y, c):
    frame(p, x + 1, y + 1, x + 13, y + 13, c, c)
    glyph_info(p, x, y, c)


def glyph_print(p, x, y, c):
    rect(p, x + 4, y + 1, x + 10, y + 5, c)
    frame(p, x + 1, y + 5, x + 13, y + 10, c, c)
    rect(p, x + 4, y + 9, x + 10, y + 13, c)


def glyph_show(p, x, y, c):
    for i in range(6):
        rect(p, x + 4 + i, y + 1 + i, x + 5 + i, y + 13 - i, c)


def glyph_find(p, x, y, c):
    frame(p, x + 1, y + 1, x + 9, y + 9, c, c)
    for i in range(5):
        rect(p, x + 8 + i, y + 8 + i, x + 10 + i, y + 10 + i, c)


def glyph_big(p, x, y, c):
    frame(p, x + 1, y + 1, x + 13, y + 13, c, c)
    rect(p, x + 3, y + 3, x + 11, y + 11, c)


def glyph_small(p, x, y, c):
    for dx in (1, 8):
        for dy in (1, 8):
            rect(p, x + dx, y + dy, x + dx + 5, y + dy + 5, c)


def glyph_list(p, x, y, c):
    for dy in (1, 6, 11):
        rect(p, x + 1, y + dy, x + 4, y + dy + 3, c)
        rect(p, x + 6, y + dy + 1, x + 13, y + dy + 2, c)


BUTTONS = {
    "catadd": glyph_add, "catdel": glyph_del, "catinf": glyph_info, "colinf": glyph_colinfo,
    "catprn": glyph_print, "catshw": glyph_show, "catfnd": glyph_find, "catbig": glyph_big,
    "catsml": glyph_small, "catlst": glyph_list,
}

# State: face colour, glyph colour, offset, edge light/dark.
STATES = {
    "U": ((58, 70, 90), (230, 230, 230), 0, (90, 104, 128), (20, 26, 34)),
    "D": ((40, 50, 66), (255, 255, 255), 1, (20, 26, 34), (90, 104, 128)),
    "F": ((46, 96, 70), (255, 255, 255), 1, (20, 26, 34), (120, 200, 150)),
    "O": ((78, 94, 120), (255, 255, 200), 0, (130, 146, 170), (20, 26, 34)),
    "X": ((52, 58, 68), (110, 116, 126), 0, (70, 78, 90), (30, 34, 40)),
}


def button(name, draw):
    for letter, (face, ink, shift, light, dark) in STATES.items():
        p = canvas(BUTTON_W, STRIP_H, face)
        frame(p, 0, 0, BUTTON_W, STRIP_H, light, dark)
        draw(p, 5 + shift, 8 + shift, ink)
        write_bmp(name + letter, p)


def sort_button():
    for letter, (face, ink, shift, light, dark) in STATES.items():
        p = canvas(105, 20, face)
        frame(p, 0, 0, 105, 20, light, dark)
        rect(p, 105 - 18, 2, 105 - 17, 18, dark)
        for i in range(5):
            rect(p, 105 - 14 + i + shift, 8 + i + shift, 105 - 5 - i + shift, 9 + i + shift, ink)
        write_bmp("srtdrp" + letter, p)


def strip():
    p = canvas(440, STRIP_H, DARK)
    for y in range(STRIP_H):
        rect(p, 0, y, 440, y + 1, blend((52, 64, 84), DARK, y / (STRIP_H - 1)))
    write_bmp("CATBACK", p)


def card():
    p = canvas(153, 153, (214, 210, 200))
    for y in range(153):
        rect(p, 0, y, 153, y + 1, blend((232, 228, 218), (196, 190, 178), y / 152))
    frame(p, 0, 0, 153, 153, (255, 255, 255), (110, 104, 96))
    frame(p, 1, 1, 152, 152, (246, 244, 238), (150, 144, 134))
    # The well of the thumbnail box (28, 29) to (124, 125).
    frame(p, 26, 27, 126, 127, (150, 144, 134), (255, 255, 255))
    rect(p, 27, 28, 125, 126, (176, 170, 160))
    # The plate of the name.
    frame(p, 6, 132, 147, 150, (160, 154, 144), (255, 255, 255))
    rect(p, 7, 133, 146, 149, (236, 232, 222))
    write_bmp("card", p)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, draw in BUTTONS.items():
        button(name, draw)
    sort_button()
    strip()
    card()


if __name__ == "__main__":
    main()
