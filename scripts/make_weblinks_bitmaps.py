#!/usr/bin/env python3
"""Makes the art of the side panel's web links page: the background of the
link form (252 x 245), 24-bit for deep screens and 8-bit for palette
screens, and the links' pictures, one globe colour per category. Uses the drawing helpers of make_panel_bitmaps.py."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_panel_bitmaps as art  # noqa: E402

WIDTH = 252
HEIGHT = 245


def links_area():
    """The panel's dark blue fading down, with a framed well for the links."""
    p = art.Picture(WIDTH, HEIGHT, art.BACKGROUND)
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        p.rect(0, y, WIDTH - 1, y, art.mix(art.PLATE_DARK, art.BACKGROUND, t))
    p.rect(0, 0, 0, HEIGHT - 1, art.EDGE_LIGHT)
    p.frame(20, 5, 20 + 131, 5 + 175, art.EDGE_DARK, art.EDGE_LIGHT)
    return p


ICON_WIDTH = 24
ICON_HEIGHT = 20
# One globe colour per link category.
CATEGORY_COLOURS = {13: art.ACCENT, 14: (90, 170, 110), 16: (200, 90, 80), 15: (110, 140, 220), 4: (170, 120, 200)}


def link_icon(colour):
    """A globe with a meridian and the equator, the links' picture."""
    p = art.Picture(ICON_WIDTH, ICON_HEIGHT, art.PLATE_DARK)
    cx, cy, r = ICON_WIDTH / 2 - 0.5, ICON_HEIGHT / 2 - 0.5, 7.5
    for y in range(ICON_HEIGHT):
        for x in range(ICON_WIDTH):
            dx, dy = x - cx, y - cy
            d = (dx * dx + dy * dy) ** 0.5
            if d > r + 0.5:
                continue
            meridian = abs(((dx / (r * 0.45)) ** 2 + (dy / r) ** 2) ** 0.5 - 1) < 0.22
            line = d >= r - 0.5 or abs(dx) < 0.6 or abs(dy) < 0.6 or meridian
            p.set(x, y, art.WHITE if line else art.mix(colour, art.PLATE_DARK, 0.35))
    return p


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'panel')
    os.makedirs(folder, exist_ok=True)
    picture = links_area()
    art.write_bmp24(os.path.join(folder, 'links_area.bmp'), picture)
    art.write_bmp8(os.path.join(folder, 'links_area08.bmp'), picture)
    for category, colour in CATEGORY_COLOURS.items():
        art.write_bmp24(os.path.join(folder, f'link{category}.bmp'), link_icon(colour))


if __name__ == '__main__':
    main()
