#!/usr/bin/env python3
"""Draws the main window's pictures of the resource library and writes them
to resources/frame/ as BMP files:

  2     the tool bar's buttons: seven 16 x 15 images on light grey
  4     the in-place tool bar of an embedded image: four 16 x 15 images
  551   the side panel's picture (its height sets the window's least height)
  558   the backdrop tile for palette screens, 8 bits on the colour cube
  582   the backdrop tile for deeper screens, 24 bits
  691   the document frames' drag strip (its height is the strip's), a
        tile with one grip mark that image frames repeat across the strip
  1411  the status bar's icons: 15 x 15 images on light grey

Everything is drawn from code, so the pictures are reproducible; run it
again after changing a drawing. The .bmp files are committed.

    python3 scripts/make_frame_bitmaps.py
"""
import math
import os

from bmp_files import write_bmp24, write_bmp8

GREY = (192, 192, 192)  # the transparent colour of tool bars and image lists
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
DARK = (128, 128, 128)


class Picture:
    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, left, top, right, bottom, colour, fill=True):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                if fill or x in (left, right) or y in (top, bottom):
                    self.set(x, y, colour)

    def line(self, x1, y1, x2, y2, colour):
        steps = max(abs(x2 - x1), abs(y2 - y1), 1)
        for i in range(steps + 1):
            self.set(round(x1 + (x2 - x1) * i / steps), round(y1 + (y2 - y1) * i / steps), colour)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, colour)

    def paste(self, other, left, top):
        for y in range(other.height):
            for x in range(other.width):
                self.set(left + x, top + y, other.pixels[y][x])


# ---- Tool bar buttons -----------------------------------------------------

def button_folder_sheet():
    p = Picture(16, 15, GREY)
    p.rect(1, 4, 14, 13, (230, 190, 80))
    p.rect(1, 4, 14, 13, (120, 90, 20), fill=False)
    p.rect(1, 2, 6, 4, (120, 90, 20), fill=False)
    for x in (3, 7, 11):
        for y in (6, 10):
            p.rect(x, y, x + 2, y + 2, (60, 90, 160))
    return p


def button_new():
    p = Picture(16, 15, GREY)
    p.rect(3, 1, 12, 13, WHITE)
    p.rect(3, 1, 12, 13, BLACK, fill=False)
    p.line(9, 1, 12, 4, BLACK)
    p.rect(9, 1, 9, 4, BLACK)
    p.rect(9, 4, 12, 4, BLACK)
    return p


def button_open():
    p = Picture(16, 15, GREY)
    p.rect(1, 4, 12, 13, (230, 190, 80))
    p.rect(1, 4, 12, 13, (120, 90, 20), fill=False)
    p.rect(1, 2, 5, 4, (120, 90, 20), fill=False)
    for i in range(5):
        p.line(4 + i, 8 - i // 2, 15, 8 - i // 2, (250, 230, 150))
    p.line(4, 13, 15, 8, (120, 90, 20))
    return p


def button_save():
    p = Picture(16, 15, GREY)
    p.rect(1, 1, 14, 13, (40, 60, 120))
    p.rect(4, 1, 11, 6, WHITE)
    p.rect(5, 9, 10, 13, (160, 160, 170))
    p.rect(7, 10, 8, 12, (40, 60, 120))
    p.rect(1, 1, 14, 13, BLACK, fill=False)
    return p


def button_print():
    p = Picture(16, 15, GREY)
    p.rect(4, 1, 11, 5, WHITE)
    p.rect(4, 1, 11, 5, BLACK, fill=False)
    p.rect(1, 5, 14, 10, (150, 150, 150))
    p.rect(1, 5, 14, 10, BLACK, fill=False)
    p.rect(4, 9, 11, 13, WHITE)
    p.rect(4, 9, 11, 13, BLACK, fill=False)
    p.set(12, 7, (0, 200, 0))
    return p


def button_palette():
    p = Picture(16, 15, GREY)
    p.disc(7.5, 7, 6.5, (225, 200, 160))
    p.disc(10.5, 9.5, 1.6, GREY)
    for (x, y), c in zip([(4, 5), (7, 3), (10, 4), (4, 9)], [(220, 30, 30), (30, 160, 30), (30, 60, 220), (240, 200, 0)]):
        p.disc(x, y, 1.2, c)
    return p


def button_help():
    p = Picture(16, 15, GREY)
    blue = (0, 0, 160)
    for x, y in [(5, 3), (6, 2), (7, 2), (8, 2), (9, 2), (10, 3), (10, 4), (10, 5), (9, 6), (8, 7), (7, 8), (7, 9)]:
        p.rect(x, y, x + 1, y, blue)
    p.rect(7, 11, 8, 12, blue)
    return p


def toolbar():
    buttons = [button_folder_sheet(), button_new(), button_open(), button_save(), button_print(), button_palette(),
               button_help()]
    strip = Picture(16 * len(buttons), 15, GREY)
    for i, b in enumerate(buttons):
        strip.paste(b, 16 * i, 0)
    return strip


# ---- Status icons ------------------------------------------------------------

def status_icons():
    shapes = []

    def icon(draw):
        p = Picture(15, 15, GREY)
        draw(p)
        shapes.append(p)

    icon(lambda p: p.rect(2, 2, 12, 12, BLACK, fill=False))                      # selection
    icon(lambda p: (p.disc(7, 7, 5, (60, 90, 160)), p.disc(7, 7, 3, GREY)))      # ellipse
    icon(lambda p: p.line(2, 12, 12, 2, BLACK))                                   # line
    icon(lambda p: (p.rect(9, 1, 12, 4, (200, 60, 40)), p.line(2, 12, 10, 4, (120, 80, 40))))  # brush
    icon(lambda p: (p.disc(6, 6, 4, BLACK), p.disc(6, 6, 3, WHITE), p.line(9, 9, 13, 13, BLACK)))  # zoom
    icon(lambda p: (p.rect(3, 2, 11, 3, BLACK), p.rect(7, 2, 7, 12, BLACK)))     # text
    icon(lambda p: p.disc(7, 7, 5, (40, 160, 60)))                                # ready
    icon(lambda p: p.disc(7, 7, 5, (200, 40, 40)))                                # busy
    strip = Picture(15 * len(shapes), 15, GREY)
    for i, s in enumerate(shapes):
        strip.paste(s, 15 * i, 0)
    return strip


# ---- Backdrop tiles ---------------------------------------------------------------

def backdrop(size, shade):
    """A slate-blue weave, darker in the grooves; `shade` maps a brightness
    0..1 to a colour."""
    p = Picture(size, size, shade(0.5))
    for y in range(size):
        for x in range(size):
            u = 2 * math.pi * x / size
            v = 2 * math.pi * y / size
            weave = math.sin(8 * u + 3 * math.sin(2 * v)) * math.sin(8 * v + 3 * math.sin(2 * u))
            grain = ((x * 7919 + y * 104729) % 97) / 97.0
            p.set(x, y, shade(0.5 + 0.35 * weave + 0.15 * (grain - 0.5)))
    return p


def deep_shade(t):
    t = min(max(t, 0.0), 1.0)
    base = (34, 42, 55)
    return tuple(int(round(c * (0.75 + 0.6 * t))) for c in base)


def cube_shade(t):
    # Colours of the 6 x 6 x 6 cube, so that the tile keeps its look through
    # the engine palette.
    if t < 0.25:
        return (0, 0, 51)
    return (51, 51, 51) if t < 0.8 else (51, 51, 102)


# ---- Side panel and strip -----------------------------------------------------------

def side_panel():
    width, height = 176, 480
    p = Picture(width, height, (200, 200, 200))
    for y in range(height):
        t = y / (height - 1)
        c = tuple(int(round(a + (b - a) * t)) for a, b in zip((214, 218, 226), (168, 174, 186)))
        p.rect(0, y, width - 1, y, c)
    # Raised edges, as the panel's pages sit on it.
    p.rect(0, 0, width - 1, 0, WHITE)
    p.rect(0, 0, 0, height - 1, WHITE)
    p.rect(0, height - 1, width - 1, height - 1, DARK)
    p.rect(width - 1, 0, width - 1, height - 1, DARK)
    # A lens at the top: the picture the panel stands for.
    p.disc(width / 2, 60, 36, (60, 70, 90))
    p.disc(width / 2, 60, 28, (110, 140, 190))
    p.disc(width / 2 - 8, 52, 8, (200, 215, 240))
    return p


def strip():
    p = Picture(64, 20, GREY)
    p.rect(0, 0, 63, 0, WHITE)
    p.rect(0, 19, 63, 19, DARK)
    # The grip mark: a raised bar in the middle of the tile.
    p.rect(30, 6, 33, 13, DARK)
    p.rect(30, 6, 32, 12, WHITE)
    p.rect(31, 7, 32, 12, GREY)
    return p


def inplace_toolbar():
    # The edit dialog in its three modes (variations, sliders, one effect)
    # and About.
    images = []
    grid = Picture(16, 15, GREY)
    for cx in (3, 7, 11):
        for cy in (3, 7, 11):
            grid.rect(cx, cy, cx + 2, cy + 2, (0, 0, 128))
    images.append(grid)
    sliders = Picture(16, 15, GREY)
    for y in (3, 7, 11):
        sliders.line(2, y, 13, y, BLACK)
        sliders.rect(4 + y // 2, y - 1, 5 + y // 2, y + 1, (128, 0, 0))
    images.append(sliders)
    effect = Picture(16, 15, GREY)
    effect.rect(2, 2, 13, 12, BLACK, fill=False)
    effect.disc(8, 7, 3, (0, 128, 0))
    images.append(effect)
    about = Picture(16, 15, GREY)
    about.disc(8, 7, 6, (0, 0, 128))
    about.rect(7, 3, 8, 4, WHITE)
    about.rect(7, 6, 8, 11, WHITE)
    images.append(about)
    bar = Picture(16 * len(images), 15, GREY)
    for i, image in enumerate(images):
        bar.paste(image, 16 * i, 0)
    return bar


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'frame')
    os.makedirs(folder, exist_ok=True)
    write_bmp24(os.path.join(folder, 'toolbar.bmp'), toolbar())
    write_bmp24(os.path.join(folder, 'status_icons.bmp'), status_icons())
    write_bmp24(os.path.join(folder, 'side_panel.bmp'), side_panel())
    write_bmp24(os.path.join(folder, 'strip.bmp'), strip())
    write_bmp24(os.path.join(folder, 'inplace_toolbar.bmp'), inplace_toolbar())
    write_bmp24(os.path.join(folder, 'backdrop.bmp'), backdrop(256, deep_shade))
    write_bmp8(os.path.join(folder, 'backdrop_palette.bmp'), backdrop(256, cube_shade))


if __name__ == '__main__':
    main()
