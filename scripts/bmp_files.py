"""BMP files for the art scripts. A picture is its rows, top first, each a
list of (r, g, b); an object with such rows in `.pixels` will do too. Rows are
written bottom up and padded to four bytes, at 2835 pixels a metre."""
import struct
import sys


def _rows(picture):
    return picture.pixels if hasattr(picture, 'pixels') else picture


def _write(path, width, height, bits, table, data, colours_used):
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                         colours_used, colours_used)
    offset = 14 + len(header) + len(table)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset))
        f.write(header)
        f.write(table)
        f.write(data)


def write_bmp24(path, picture):
    rows = _rows(picture)
    width, height = len(rows[0]), len(rows)
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for line_pixels in reversed(rows):
        line = bytearray()
        for r, g, b in line_pixels:
            line += bytes((b, g, r))
        line += bytes(row - len(line))
        data += line
    _write(path, width, height, 24, b'', data, 0)


def write_bmp8(path, picture):
    """8 bits a pixel; the colour table holds the colours used, sorted."""
    rows = _rows(picture)
    width, height = len(rows[0]), len(rows)
    colours = sorted({c for line in rows for c in line})
    if len(colours) > 256:
        sys.exit(f'{path}: more than 256 colours')
    index = {c: i for i, c in enumerate(colours)}
    row = (width + 3) & ~3
    data = bytearray()
    for line_pixels in reversed(rows):
        line = bytearray(index[c] for c in line_pixels)
        line += bytes(row - len(line))
        data += line
    table = b''.join(bytes((b, g, r, 0)) for r, g, b in colours)
    _write(path, width, height, 8, table, data, len(colours))
