#!/usr/bin/env python3
"""Draws the texture pictures of the effect panels and writes them to
resources/textures/ as 8-bit grey BMP files, 64 x 64 pixels each, under the
names the resource library's strings give them (838, 839, 20104 to 20106 and
20115 to 20138). The build copies them into the TEXTURES folder beside the
program. The paper texture (128 x 128) goes to resources/paper.bmp and
beside the program.

Everything is drawn from code with a fixed seed, so the pictures are
reproducible; run it again after changing a drawing. The .bmp files are
committed.

    python3 scripts/make_texture_pictures.py
"""
import math
import os
import random
import struct

SIDE = 64


def write_grey_bmp(path, side, pixels):
    row = (side + 3) & ~3
    palette = b"".join(struct.pack("<BBBB", v, v, v, 0) for v in range(256))
    data = bytearray()
    for y in range(side - 1, -1, -1):
        data += bytes(pixels[y * side:(y + 1) * side]) + bytes(row - side)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + data)


def clamp(v):
    return max(0, min(255, int(v)))


def noise(seed, amount, base=128):
    rnd = random.Random(seed)
    return [clamp(base + rnd.uniform(-amount, amount)) for _ in range(SIDE * SIDE)]


def pattern(fn):
    return [clamp(fn(x, y)) for y in range(SIDE) for x in range(SIDE)]


def smooth(pixels, passes=1, side=SIDE):
    for _ in range(passes):
        out = list(pixels)
        for y in range(side):
            for x in range(side):
                s = 0
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        s += pixels[((y + dy) % side) * side + (x + dx) % side]
                out[y * side + x] = s // 9
        pixels = out
    return pixels


def pictures():
    wave = lambda f, a: (lambda x, y: 128 + a * math.sin(2 * math.pi * f * (x + 0.5 * y) / SIDE))
    return {
        "WATERCLR.BMP": smooth(noise(838, 90), 3),
        "PUZZLE.BMP": pattern(lambda x, y: 90 if (x % 16 in (0, 1) or y % 16 in (0, 1)) else
                              128 + 40 * math.sin(x / 5.0) * math.cos(y / 5.0)),
        "MOSAIC1.BMP": pattern(lambda x, y: 80 if x % 8 == 0 or y % 8 == 0 else 170),
        "MOSAIC2.BMP": pattern(lambda x, y: 70 if (x + y) % 12 == 0 or (x - y) % 12 == 0 else 180),
        "MOSAIC3.BMP": pattern(lambda x, y: 60 + ((x // 16 + y // 16) % 2) * 120),
        "PAPER4.BMP": smooth(noise(20115, 40), 1),
        "PAPER5.BMP": smooth(noise(20116, 60), 2),
        "PAPER6.BMP": noise(20117, 25),
        "PAPER7.BMP": smooth(noise(20118, 80), 4),
        "PAPER8.BMP": pattern(lambda x, y: 128 + 30 * math.sin(y / 2.0)),
        "PAPER9.BMP": pattern(lambda x, y: 128 + 30 * math.sin(x / 2.0)),
        "BRICK.BMP": pattern(lambda x, y: 60 if y % 16 == 0 or (x + (8 if (y // 16) % 2 else 0)) % 32 == 0 else 170),
        "TILES.BMP": pattern(lambda x, y: 50 if x % 16 == 0 or y % 16 == 0 else 200),
        "WEAVE.BMP": pattern(lambda x, y: 90 + 100 * (((x // 4) + (y // 4)) % 2)),
        "MESH.BMP": pattern(lambda x, y: 40 if x % 6 == 0 or y % 6 == 0 else 210),
        "STRIPES.BMP": pattern(lambda x, y: 60 + 140 * ((x // 8) % 2)),
        "CHECKS.BMP": pattern(lambda x, y: 50 + 160 * ((x // 8 + y // 8) % 2)),
        "DOTS.BMP": pattern(lambda x, y: 60 if (x % 8 - 4) ** 2 + (y % 8 - 4) ** 2 < 6 else 200),
        "PLANKS.BMP": pattern(lambda x, y: 60 if x % 16 == 0 else 140 + 30 * math.sin(y / 3.0 + x)),
        "GRID.BMP": pattern(lambda x, y: 30 if x % 32 == 0 or y % 32 == 0 else 190),
        "SAND.BMP": noise(20130, 50),
        "BARK.BMP": smooth(pattern(lambda x, y: 128 + 80 * math.sin(x / 1.5 + 3 * math.sin(y / 9.0))), 1),
        "STONE.BMP": smooth(noise(20132, 110), 2),
        "WATER.BMP": pattern(wave(3, 60)),
        "CLOUDS.BMP": smooth(noise(20134, 120), 6),
        "GRASS.BMP": smooth(pattern(lambda x, y: 128 + 90 * math.sin(x * 1.3) * math.cos(y / 7.0)), 1),
        "LEAVES.BMP": smooth(noise(20136, 100), 3),
        "MARBLE.BMP": pattern(lambda x, y: 128 + 100 * math.sin((x + 20 * math.sin(y / 6.0)) / 4.0)),
        "RIPPLES.BMP": pattern(lambda x, y: 128 + 70 * math.sin(math.hypot(x - 32, y - 32) / 2.0)),
    }


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "textures")
    os.makedirs(folder, exist_ok=True)
    for name, pixels in pictures().items():
        write_grey_bmp(os.path.join(folder, name), SIDE, pixels)
    # The paper texture the brushes and the embossed-texture panel use: 0 is
    # no grain, so the paper is mostly low with a few raised fibres, and a
    # weak brush still leaves its mark between them.
    rnd = random.Random(128)
    paper = smooth([clamp(rnd.uniform(0, 90) if rnd.random() < 0.6 else rnd.uniform(0, 20))
                    for _ in range(128 * 128)], 1, 128)
    write_grey_bmp(os.path.join(folder, "..", "paper.bmp"), 128, paper)


if __name__ == "__main__":
    main()
