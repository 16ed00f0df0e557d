#!/usr/bin/env python3
"""An independent model of the CMYK separation, for the tests to compare with.

Written from the description of the tables and conversions, not from the C++:
plain Python integers, divisions that truncate toward zero, and the same
floating-point logarithms and powers (the C library's) for the density and
dot tables.

    separation_reference.py tables   L MAXBLACK MIDTONE LOOK P1..P6 OUT
    separation_reference.py rgb2cmyk L MAXBLACK MIDTONE LOOK P1..P6 IN OUT
    separation_reference.py cmyk2rgb L MAXBLACK MIDTONE LOOK P1..P6 IN OUT

`tables` writes the 5,120-byte block (16-bit entries in the machine's order);
`rgb2cmyk` turns the R, G, B triples of IN into C, M, Y, K quadruples, and
`cmyk2rgb` the reverse.
"""

import math
import struct
import sys

sys.setrecursionlimit(10000)

BLOCK_SIZE = 5120
MAX_DENSITY = 16320


def tdiv(a, b):
    """Integer division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def subdivide(t, x0, xc, yc, x1):
    """Fills t strictly between the knots x0 and x1 along the quadratic curve
    through the control point: midpoint (x0 + 2xc + x1) >> 2, value
    (t[x0] + 2yc + t[x1]) >> 2, then both halves with the halved control
    points; the knots keep their values. The program's curve routine takes a
    control column outside the segment as the nearer end."""
    xc = clamp(xc, x0, x1) if x0 < x1 else xc

    def rec(x0, xc, yc, x1):
        if x0 + 1 >= x1:
            return
        y0, y1 = t[x0], t[x1]
        xm = (x0 + 2 * xc + x1) >> 2
        ym = (y0 + 2 * yc + y1) >> 2
        if xm != x0 and xm != x1:
            t[xm] = ym & 0xFF
        rec(x0, (x0 + xc) >> 1, (y0 + yc) >> 1, xm)
        rec(xm, (xc + x1) >> 1, (yc + y1) >> 1, x1)
        t[x0], t[x1] = y0, y1

    rec(x0, xc, yc, x1)


def inverse_curve(curve):
    """The inverse of a rising curve: 0 and 255 fixed, inv[curve[i]] = i and
    the gap before each such entry filled along a curve."""
    inv = [0] * 256
    inv[255] = 255
    for i in range(1, 255):
        inv[curve[i]] = i
        subdivide(inv, curve[i - 1], curve[i], i, curve[i])
    return inv


def bump_curve(amount, flag):
    b = (abs(amount) * 255 // 100) & 0xFF
    if not flag:
        amount = -amount
    h = [0] * 256
    h[128] = b
    subdivide(h, 0, (b + b // 2 if flag else b) & 0xFF, b, 128)
    subdivide(h, 128, ((255 - b) if flag else (255 - (b >> 1)) - b) & 0xFF, b, 255)
    return [((i + h[i]) if amount < 0 else (i - h[i])) & 0xFF for i in range(256)]


class Separation:
    def __init__(self, level, max_black, midtone, look, p):
        self.level = level
        self.p = p
        p1, p2, p3, p4, p5, p6 = p
        self.adj = [
            [10000 - p4 * p5, p2 * p5 - 100 * p1, p1 * p4 - 100 * p2],
            [p6 * p4 - 100 * p3, 10000 - p2 * p6, p3 * p2 - 100 * p4],
            [p3 * p5 - 100 * p6, p1 * p6 - 100 * p5, 10000 - p3 * p1],
        ]
        det = tdiv((10000 - p3 * p1) * 100 + (p4 * p1 - 100 * p2) * p6 + (p3 * p2 - 100 * p4) * p5, 100)
        if det <= 0:
            raise ValueError("impurities without an inverse")
        self.det = det

        self.den = [int(6400.0 * math.log10(256.0 / (256 - i))) for i in range(256)]
        self.dot = [int(256.0 - 256.0 * math.pow(10.0, -i / 100.0)) & 0xFF for i in range(256)]

        # Grey balance: the shift that brings a 50 % neutral to 144.
        v = clamp(tdiv(1926 * sum(self.adj[0]) + det // 2, det), 0, MAX_DENSITY)
        x = int(256.0 - 256.0 * math.pow(10.0, -v / 6400.0))
        s = 144 - x if x < 144 else 0
        scratch = [0] * 256
        scratch[128] = scratch[192] = s
        subdivide(scratch, 0, 0, s // 3, 128)
        subdivide(scratch, 128, 128, s, 192)
        subdivide(scratch, 192, 255, s >> 1, 255)
        self.gb = [min(255, i + scratch[i]) for i in range(256)]
        self.gbinv = inverse_curve(self.gb)

        self.bkf = [0] * 256
        self.bkf[160] = 160
        self.bkf[255] = 244
        subdivide(self.bkf, 0, 160, 160, 160)
        subdivide(self.bkf, 160, 244, 244, 255)

        b = [100, 50, 35, 20, 0][level] * 255 // 100
        if b == 255:
            self.bk = [0] * 256
        elif b == 0:
            self.bk = list(range(256))
        else:
            bk = [0] * 256
            bk[128 + (b >> 1)] = 128
            bk[255] = 255
            subdivide(bk, b >> 2, b, 0, 128 + (b >> 1))
            subdivide(bk, 128 + (b >> 1), 255, 255, 255)
            self.bk = [(e * max_black + 50) // 100 for e in bk]

        self.out = bump_curve(midtone if look else 0, 1)
        self.outinv = inverse_curve(self.out)

        # The neutral densities are 16-bit entries: a nearly singular ink
        # set saturates them instead of wrapping.
        self.neu = [[clamp(tdiv(sum(row) * self.den[i] + det // 2, det), -32768, 32767) for i in range(256)]
                    for row in self.adj]

    def block(self):
        out = bytearray()
        out += struct.pack("=256h", *self.den)
        out += bytes(self.dot)
        out += bytes(self.gb)
        out += bytes(range(256)) * 3
        out += bytes(self.gbinv)
        out += bytes(self.out)
        out += bytes(self.outinv)
        out += bytes(self.bkf)
        out += bytes(self.bk)
        for row in self.neu:
            out += struct.pack("=256h", *row)
        out += bytes(BLOCK_SIZE - len(out))
        return bytes(out)

    def value(self, density):
        return self.dot[(clamp(density, 0, MAX_DENSITY) + 32) >> 6]

    def rgb_to_cmyk(self, r, g, b):
        den, det = self.den, self.det
        c, m, y = self.gb[255 - r], self.gb[255 - g], self.gb[255 - b]
        d = [tdiv(row[0] * den[c] + row[1] * den[m] + row[2] * den[y] + det // 2, det) for row in self.adj]
        k = 0
        if self.level == 4:
            k = min(c, m, y)
            for ink in range(3):
                while k > 0 and self.neu[ink][k] > d[ink]:
                    k -= 1
            inks = [self.value(d[ink] - self.neu[ink][k]) for ink in range(3)]
        else:
            inks = [self.value(x) for x in d]
            if self.level != 0:
                k = self.bk[min(inks)]
                if k != 0:
                    inks = [self.value(den[inks[ink]] - self.neu[ink][k]) for ink in range(3)]
        return [self.out[v] for v in inks + [k]]

    def cmyk_to_rgb(self, c, m, y, k):
        den, p1, p2, p3, p4, p5, p6 = self.den, *self.p
        inks = [self.outinv[c], self.outinv[m], self.outinv[y]]
        k = self.outinv[k]
        if self.level != 0 and k > 0:
            inks = [self.value(den[inks[ink]] + self.neu[ink][k]) for ink in range(3)]
        dc, dm, dy = (den[v] for v in inks)
        channels = [
            tdiv(100 * dc + p1 * dm + p2 * dy + 50, 100),
            tdiv(p3 * dc + 100 * dm + p4 * dy + 50, 100),
            tdiv(p6 * dc + p5 * dm + 100 * dy + 50, 100),
        ]
        return [255 - self.gbinv[self.value(d)] for d in channels]


def main(argv):
    if len(argv) < 12:
        sys.exit(__doc__)
    mode = argv[1]
    level, max_black, midtone, look = (int(a) for a in argv[2:6])
    sep = Separation(level, max_black, midtone, look, [int(a) for a in argv[6:12]])
    if mode == "tables":
        with open(argv[12], "wb") as f:
            f.write(sep.block())
        return
    with open(argv[12], "rb") as f:
        data = f.read()
    out = bytearray()
    if mode == "rgb2cmyk":
        for i in range(0, len(data) - 2, 3):
            out += bytes(sep.rgb_to_cmyk(*data[i:i + 3]))
    elif mode == "cmyk2rgb":
        for i in range(0, len(data) - 3, 4):
            out += bytes(sep.cmyk_to_rgb(*data[i:i + 4]))
    else:
        sys.exit(__doc__)
    with open(argv[13], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
