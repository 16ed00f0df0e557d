#!/usr/bin/env python3
"""Makes the art of the side panel's web links page: the background of the
link form (252 x 245), 24-bit for deep screens and 8-bit for palette
screens. Uses the drawing helpers of make_panel_bitmaps.py."""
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


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'panel')
    os.makedirs(folder, exist_ok=True)
    picture = links_area()
    art.write_bmp24(os.path.join(folder, 'links_area.bmp'), picture)
    art.write_bmp8(os.path.join(folder, 'links_area08.bmp'), picture)


if __name__ == '__main__':
    main()
