#!/usr/bin/env python3
"""Draws the tool cursors of the resource library (resources/cursors/*.cur)
and writes resources/EngineCursors.rc, which names them.

Each cursor is a 32 x 32 monochrome picture: black strokes with a one-pixel
white rim so that they show on any image, the rest transparent. Run it again
after changing a picture; the .cur files are committed.

    python3 scripts/make_cursors.py
"""
import math
import os
import struct
import sys

SIZE = 32


class Picture:
    def __init__(self):
        self.ink = set()
        self.hot = (15, 15)

    def dot(self, x, y):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.ink.add((x, y))

    def line(self, x1, y1, x2, y2):
        steps = max(abs(x2 - x1), abs(y2 - y1), 1)
        for i in range(steps + 1):
            self.dot(round(x1 + (x2 - x1) * i / steps), round(y1 + (y2 - y1) * i / steps))

    def rect(self, left, top, right, bottom, fill=False):
        for x in range(left, right + 1):
            for y in range(top, bottom + 1):
                if fill or x in (left, right) or y in (top, bottom):
                    self.dot(x, y)

    def circle(self, cx, cy, r, fill=False):
        for x in range(cx - r - 1, cx + r + 2):
            for y in range(cy - r - 1, cy + r + 2):
                d = math.hypot(x - cx, y - cy)
                if (fill and d <= r + 0.3) or abs(d - r) < 0.5:
                    self.dot(x, y)

    def arc(self, cx, cy, r, start, end):
        for i in range(0, 361):
            a = math.radians(start + (end - start) * i / 360)
            self.dot(round(cx + r * math.cos(a)), round(cy - r * math.sin(a)))

    def arrow_head(self, x, y, dx, dy, length=4):
        # A filled head pointing along (dx, dy) with its tip at (x, y).
        for i in range(length):
            bx, by = x - dx * i, y - dy * i
            for j in range(-i, i + 1):
                self.dot(bx + dy * j, by + dx * j)

    def cross(self, cx, cy, arm, gap=0):
        self.line(cx - arm, cy, cx - gap - 1, cy)
        self.line(cx + gap + 1, cy, cx + arm, cy)
        self.line(cx, cy - arm, cx, cy - gap - 1)
        self.line(cx, cy + gap + 1, cx, cy + arm)
        self.hot = (cx, cy)

    def code(self, number, x, y):
        # A small tag of dots (three rows of three) telling otherwise alike
        # cursors apart.
        for bit in range(9):
            if number >> bit & 1:
                self.rect(x + (bit % 3) * 2, y + (bit // 3) * 2, x + (bit % 3) * 2, y + (bit // 3) * 2)


def pointer(p, x=0, y=0):
    """The plain pointer, tip at (x, y), filled."""
    outline = [(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)]
    for py in range(18):
        for px in range(12):
            if inside(outline, px + 0.5, py + 0.5):
                p.dot(x + px, y + py)
    p.hot = (x, y)


def inside(polygon, px, py):
    hit = False
    for i in range(len(polygon)):
        (x1, y1), (x2, y2) = polygon[i], polygon[i - 1]
        if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def magnifier(p, sign):
    p.circle(11, 11, 8)
    p.line(17, 17, 27, 27)
    p.line(18, 17, 28, 27)
    p.line(17, 18, 27, 28)
    if sign in ("+", "-"):
        p.line(7, 11, 15, 11)
    if sign == "+":
        p.line(11, 7, 11, 15)
    p.hot = (11, 11)


def refused(p):
    p.circle(15, 15, 10)
    p.circle(15, 15, 9)
    p.line(8, 8, 22, 22)
    p.line(9, 8, 23, 22)


def four_arrows(p):
    p.line(15, 3, 15, 27)
    p.line(3, 15, 27, 15)
    p.arrow_head(15, 2, 0, -1)
    p.arrow_head(15, 28, 0, 1)
    p.arrow_head(2, 15, -1, 0)
    p.arrow_head(28, 15, 1, 0)


def hand(p):
    for x in (9, 12, 15, 18):
        p.rect(x, 6 if x in (12, 15) else 8, x + 2, 18)
    p.rect(6, 14, 8, 20)
    p.rect(9, 18, 20, 26, fill=False)
    p.line(8, 20, 10, 24)


def pencil(p):
    p.line(6, 25, 24, 7)
    p.line(9, 26, 27, 8)
    p.line(24, 7, 27, 8)
    p.line(6, 25, 4, 28)
    p.line(9, 26, 4, 28)
    p.hot = (4, 28)


def brush(p, r):
    p.circle(15, 15, r)
    p.dot(15, 15)


def spray(p):
    for x, y in ((10, 10), (14, 8), (18, 11), (12, 14), (16, 15), (20, 14), (9, 17), (14, 19), (19, 19), (11, 21)):
        p.rect(x, y, x + 1, y + 1, fill=True)


def eraser(p):
    p.rect(6, 12, 24, 20)
    p.line(6, 16, 24, 16)
    p.hot = (6, 20)


def drop(p):
    p.arc(15, 19, 6, 180, 360)
    p.line(9, 19, 15, 8)
    p.line(21, 19, 15, 8)
    p.hot = (15, 8)


def lasso(p):
    p.arc(16, 11, 9, 0, 360)
    p.line(10, 18, 7, 27)
    p.hot = (7, 27)


def wand(p):
    p.line(6, 26, 20, 12)
    p.line(7, 26, 21, 12)
    for dx, dy in ((0, -5), (0, 5), (-5, 0), (5, 0)):
        p.line(22, 10, 22 + dx, 10 + dy)
    p.hot = (22, 10)


def stamp(p):
    p.rect(12, 5, 18, 14)
    p.rect(7, 15, 23, 19)
    p.line(7, 22, 23, 22)


def bucket(p):
    p.line(8, 14, 16, 6)
    p.line(16, 6, 24, 14)
    p.line(24, 14, 16, 22)
    p.line(16, 22, 8, 14)
    p.line(8, 14, 6, 22)
    p.rect(5, 22, 7, 25, fill=True)
    p.hot = (6, 25)


def gradient(p):
    p.cross(8, 8, 6)
    p.line(10, 10, 24, 24)
    p.rect(23, 23, 27, 27, fill=True)


def eyedropper(p):
    p.line(5, 26, 18, 13)
    p.line(7, 26, 19, 14)
    p.rect(18, 6, 25, 13, fill=True)
    p.line(16, 11, 20, 15)
    p.hot = (5, 26)


def text_box(p):
    p.cross(6, 6, 5)
    p.rect(12, 12, 27, 27)
    p.line(19, 15, 19, 24)
    p.line(17, 15, 21, 15)
    p.line(17, 24, 21, 24)


def crop(p, part):
    p.cross(8, 8, 6)
    p.line(12, 4, 12, 24)
    p.line(12, 24, 28, 24)
    p.line(4, 12, 24, 12)
    p.line(24, 12, 24, 28)
    if part == "inside":
        p.rect(16, 16, 20, 20, fill=True)
    elif part == "outside":
        p.rect(26, 4, 28, 6, fill=True)


def rotate(p):
    p.arc(15, 15, 9, 30, 300)
    p.arrow_head(23, 11, 0, -1)
    p.arrow_head(20, 23, 1, 0)


def drag_allowed(p):
    pointer(p)
    p.rect(14, 18, 24, 28)
    p.line(19, 20, 19, 26)
    p.line(16, 23, 22, 23)


def generic(p, number):
    p.cross(15, 15, 10, gap=2)
    p.code(number, 20, 20)


DRAW = {
    101: lambda p: p.cross(15, 15, 12),
    102: lambda p: magnifier(p, "+"),
    103: lambda p: magnifier(p, "-"),
    104: lambda p: brush(p, 3),
    105: pencil,
    106: lambda p: brush(p, 6),
    107: spray,
    108: hand,
    109: eraser,
    110: drop,
    111: lasso,
    112: wand,
    113: stamp,
    118: bucket,
    119: gradient,
    120: lambda p: (p.cross(15, 15, 8), p.circle(15, 15, 4)),
    121: lambda p: (p.cross(15, 15, 8), p.rect(11, 11, 19, 19)),
    122: eyedropper,
    126: refused,
    127: drag_allowed,
    128: lambda p: crop(p, "corner"),
    129: lambda p: crop(p, "frame"),
    130: lambda p: crop(p, "outside"),
    131: lambda p: crop(p, "inside"),
    132: rotate,
    133: lambda p: magnifier(p, ""),
    134: refused,
    136: text_box,
    144: four_arrows,
    145: four_arrows,
}

# Every cursor the shape codes name: 101 to 122 and 126 to 155.
IDS = list(range(101, 123)) + list(range(126, 156))


def cur_file(p):
    # XOR rows (1 white), then AND rows (1 transparent), bottom row first,
    # each row 4 bytes.
    rim = set()
    for (x, y) in p.ink:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                q = (x + dx, y + dy)
                if 0 <= q[0] < SIZE and 0 <= q[1] < SIZE and q not in p.ink:
                    rim.add(q)
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):
        xrow = 0
        mrow = 0
        for x in range(SIZE):
            bit = 1 << (31 - x)
            if (x, y) in rim:
                xrow |= bit
            elif (x, y) not in p.ink:
                mrow |= bit
        xor += struct.pack(">I", xrow)
        mask += struct.pack(">I", mrow)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
    colours = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = header + colours + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, p.hot[0], p.hot[1], len(image), 6 + 16)
    return directory + entry + image


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    folder = os.path.join(root, "cursors")
    os.makedirs(folder, exist_ok=True)
    lines = [
        "// The tool cursors that the engine's cursor shape codes name. The",
        "// pictures are drawn by scripts/make_cursors.py, which writes this file.",
        "",
    ]
    for cid in IDS:
        p = Picture()
        DRAW.get(cid, lambda q, n=cid: generic(q, n))(p)
        name = "c%d.cur" % cid
        with open(os.path.join(folder, name), "wb") as f:
            f.write(cur_file(p))
        lines.append('cursor %d "cursors/%s"' % (cid, name))
    with open(os.path.join(root, "EngineCursors.rc"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
