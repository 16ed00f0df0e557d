#!/usr/bin/env python3
"""Draws the photo-page window's strip art and writes it to
resources/photopage/ as 24-bit BMP files.

  PPBACK                     the strip behind the controls, 440 x 40
  zoomi zoomo hand           tool buttons, 22 x 18, states U D F O X
  pptxlf pptxct pptxrt       text alignment buttons, 22 x 18
  pptxbl pptxit pptxun       bold, italic and underline, 22 x 18
  pptxclr                    the text colour button, 26 x 22 (its swatch
                             is painted over it by the program)

    python3 scripts/make_photopage_bitmaps.py
"""
import os

from bmp_files import write_bmp24

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "photopage")
DARK = (34, 42, 55)
FACE = (70, 82, 100)


def write_bmp(name, pixels):
    write_bmp24(os.path.join(OUT, name + ".bmp"), pixels)


def canvas(w, h, c):
    return [[c for _ in range(w)] for _ in range(h)]


def rect(p, l, t, r, b, c):
    for y in range(max(t, 0), min(b, len(p))):
        for x in range(max(l, 0), min(r, len(p[0]))):
            p[y][x] = c


def glyph(name, p, c):
    if name == "zoomi" or name == "zoomo":
        rect(p, 5, 4, 13, 5, c); rect(p, 5, 12, 13, 13, c); rect(p, 4, 5, 5, 12, c); rect(p, 13, 5, 14, 12, c)
        rect(p, 14, 12, 17, 15, c); rect(p, 6, 8, 12, 9, c)
        if name == "zoomi":
            rect(p, 8, 6, 10, 11, c)
    elif name == "hand":
        for i in range(4):
            rect(p, 7 + 2 * i, 3 + (i % 2), 8 + 2 * i, 11, c)
        rect(p, 6, 10, 16, 15, c)
    else:
        lines = {"pptxlf": [(4, 14), (4, 11), (4, 14), (4, 10)], "pptxct": [(4, 18), (6, 16), (4, 18), (7, 15)],
                 "pptxrt": [(4, 18), (7, 18), (4, 18), (8, 18)]}
        if name in lines:
            for i, (l, r) in enumerate(lines[name]):
                rect(p, l, 4 + 3 * i, r, 5 + 3 * i, c)
        elif name == "pptxbl":
            # A B: the stem, three bars and the right sides of its two bowls.
            rect(p, 7, 4, 9, 14, c); rect(p, 9, 4, 13, 6, c); rect(p, 9, 8, 13, 10, c); rect(p, 9, 12, 14, 14, c)
            rect(p, 13, 5, 15, 8, c); rect(p, 14, 9, 16, 13, c)
        elif name == "pptxit":
            for i in range(10):
                rect(p, 12 - i // 3, 4 + i, 14 - i // 3, 5 + i, c)
        elif name == "pptxun":
            rect(p, 7, 3, 9, 12, c); rect(p, 13, 3, 15, 12, c); rect(p, 7, 11, 15, 13, c); rect(p, 6, 15, 16, 16, c)


def button(name, w, h):
    for state, face, ink in (("U", FACE, (230, 230, 230)), ("D", (40, 48, 60), (255, 255, 255)),
                             ("F", (120, 40, 40), (255, 255, 255)), ("O", (95, 110, 135), (255, 255, 255)),
                             ("X", FACE, (120, 120, 120))):
        p = canvas(w, h, face)
        rect(p, 0, 0, w, 1, (150, 160, 175)); rect(p, 0, 0, 1, h, (150, 160, 175))
        rect(p, 0, h - 1, w, h, (20, 20, 25)); rect(p, w - 1, 0, w, h, (20, 20, 25))
        glyph(name, p, ink)
        write_bmp(name + state, p)


def main():
    os.makedirs(OUT, exist_ok=True)
    back = canvas(440, 40, DARK)
    for x in range(440):
        back[39][x] = (255, 255, 255)
    write_bmp("PPBACK", back)
    for name in ("zoomi", "zoomo", "hand", "pptxlf", "pptxct", "pptxrt", "pptxbl", "pptxit", "pptxun"):
        button(name, 22, 18)
    button("pptxclr", 26, 22)


main()
