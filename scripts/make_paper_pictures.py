#!/usr/bin/python3
# Makes the 21 paper grains of the PAPERS folder in resources/papers/: 128 x
# 128 grey 8-bit bitmaps, each drawn from a fixed seed so that running this
# again gives the same files. Names follow strings 7251..7271 of
# resources/PaperTexture.rc; the build copies them into the PAPERS folder
# beside the program.
import math
import os
import random

from PIL import Image, ImageFilter

SIDE = 128
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'papers')


def noise(seed, blur, contrast=1.0):
    rnd = random.Random(seed)
    im = Image.new('L', (SIDE * 3, SIDE * 3))
    base = [rnd.randrange(256) for _ in range(SIDE * SIDE)]
    # Tiled three by three so the blur wraps around the edges.
    tile = Image.new('L', (SIDE, SIDE))
    tile.putdata(base)
    for y in range(3):
        for x in range(3):
            im.paste(tile, (x * SIDE, y * SIDE))
    if blur > 0:
        im = im.filter(ImageFilter.GaussianBlur(blur))
    im = im.crop((SIDE, SIDE, 2 * SIDE, 2 * SIDE))
    return stretch(im, contrast)


def stretch(im, contrast=1.0):
    data = list(im.getdata())
    lo, hi = min(data), max(data)
    span = max(1, hi - lo)
    out = [max(0, min(255, int(((v - lo) * 255 / span - 128) * contrast + 128))) for v in data]
    im = Image.new('L', (SIDE, SIDE))
    im.putdata(out)
    return im


def pattern(fn, seed=0, blur=0.0, grain=0.0):
    rnd = random.Random(seed)
    im = Image.new('L', (SIDE, SIDE))
    im.putdata([max(0, min(255, int(fn(x, y) + rnd.uniform(-grain, grain))))
                for y in range(SIDE) for x in range(SIDE)])
    if blur > 0:
        im = im.filter(ImageFilter.GaussianBlur(blur))
    return im


def mix(a, b, t):
    return Image.blend(a, b, t)


def weave(x, y, period):
    cell = (x // period + y // period) % 2
    u = (x % period) / period
    v = (y % period) / period
    return 128 + 100 * (math.sin(math.pi * (u if cell else v)) - 0.5)


def papers():
    two_pi = 2 * math.pi
    return [
        ('FINE', noise(1, 0.6)),
        ('COARSE', noise(2, 2.0, 1.2)),
        ('CANVAS', pattern(lambda x, y: weave(x, y, 4), 3, 0.5, 30)),
        ('LINEN', pattern(lambda x, y: 128 + 60 * math.sin(two_pi * x / 3) + 40 * math.sin(two_pi * y / 5), 4, 0.4, 40)),
        ('BURLAP', pattern(lambda x, y: weave(x, y, 8), 5, 0.8, 50)),
        ('LAID', mix(pattern(lambda x, y: 128 + 90 * math.sin(two_pi * y / 4) + (60 if x % 32 < 2 else 0), 6, 0.5), noise(6, 1.0), 0.35)),
        ('FELT', noise(7, 1.2, 0.8)),
        ('COTTON', mix(noise(8, 0.8), noise(9, 3.0), 0.5)),
        ('RICE', mix(noise(10, 0.5, 0.6), pattern(lambda x, y: 128 + 70 * math.sin(two_pi * (x + 0.3 * y) / 32), 10, 1.0), 0.4)),
        ('PARCHMNT', noise(11, 4.0, 1.4)),
        ('SANDPAPR', noise(12, 0.0)),
        ('STUCCO', stretch(noise(13, 1.5).filter(ImageFilter.EMBOSS))),
        ('CORK', stretch(noise(14, 1.0).filter(ImageFilter.MaxFilter(3)))),
        ('BARK', pattern(lambda x, y: 128 + 100 * math.sin(two_pi * x / 16 + 2 * math.sin(two_pi * y / 64)), 15, 1.0, 30)),
        ('WEAVE', pattern(lambda x, y: weave(x, y, 16), 16, 1.0, 10)),
        ('MESH', pattern(lambda x, y: 40 if (x % 8 < 2 or y % 8 < 2) else 200, 17, 0.7, 20)),
        ('CRACKLE', stretch(noise(18, 2.5).filter(ImageFilter.FIND_EDGES), 1.5)),
        ('PEBBLES', stretch(noise(19, 3.0).filter(ImageFilter.MinFilter(5)))),
        ('WATERCOL', mix(noise(20, 1.0), noise(21, 5.0, 1.5), 0.5)),
        ('BLOTTING', noise(22, 1.8, 0.6)),
        ('CHARCOAL', mix(noise(23, 0.7), pattern(lambda x, y: 128 + 90 * math.sin(two_pi * (x - y) / 6), 23, 0.8), 0.45)),
    ]


def main():
    for name, im in papers():
        im.convert('L').save(os.path.join(HERE, name + '.BMP'))


if __name__ == '__main__':
    main()
