#!/usr/bin/env python3
"""Catalog and collection files ("Cat!") made byte by byte and walked,
without the program's own reader and writer, for the catalog tests.

    catalog_fixture.py write <fixture> <path> [compact]
    catalog_fixture.py walk <path>...

`write` makes one of the fixtures below; with `compact` the sound area is
left out (what the fuzz target's seeds hold: the target puts it back).
`walk` prints for each file a line "file <path>", then the header's fields,
the entry chain and the free chain one line each ("entry <offset> <kind> <type> <width> <row bytes> <rows> <depth>
<JPEG length> <path>", "free <offset>") and fails (exit 1) when a chain
breaks: an offset off the slot grid, a link that does not lead back,
a repeated slot, a free record in the entry chain or a live one in the free
chain.
"""
import io
import struct
import sys
import wave

HEADER = 293
SOUND_AREA = 0x40001
RECORD = 1601
BLOCK = 4096
SLOT = RECORD + BLOCK
FIRST_SLOT = HEADER + SOUND_AREA
END_MARK = FIRST_SLOT - 1
MAGIC = 0x43617421
VERSION = 259

# next, previous, added, changed, created, modified, size, record kind,
# thumbnail width, row bytes, rows, depth, JPEG length, record type,
# options, bits per pixel, colour code, width, height, x and y resolution
RECORD_HEAD = struct.Struct("<iiiiiiIhhhhhihihhhhhh")
HEADER_HEAD = struct.Struct("<IHHhhiiihhii")
assert RECORD_HEAD.size == 60 and HEADER_HEAD.size == 36


def text_field(text, size):
    data = text.encode("utf-8") if isinstance(text, str) else text
    assert len(data) < size
    return data.ljust(size, b"\0")


def header(slots, entries, free, last, first, sound_length=0, sound_offset=HEADER, description="",
           magic=MAGIC, version=VERSION, width=96, height=96):
    return HEADER_HEAD.pack(magic, version, 1, slots, entries, free, last, first, width, height, sound_length,
                            sound_offset) + text_field(description, 257)


def record(next_offset, previous, path="", text="", kind=1, record_type=12, thumbnail=(0, 0, 0, 0, 0),
           image=(0x5F0000, 24, 1, 640, 480, 72, 72), times=(900000000, 900000100, 800000000, 800000500),
           size=123456):
    width, row_bytes, rows, depth, length = thumbnail
    options, bits, colour, image_width, image_height, x_dpi, y_dpi = image
    head = RECORD_HEAD.pack(next_offset, previous, times[0], times[1], times[2], times[3], size, kind, width,
                            row_bytes, rows, depth, length, record_type, options, bits, colour, image_width,
                            image_height, x_dpi, y_dpi)
    return head + text_field(path, 260) + bytes(1024) + text_field(text, 257)


def free_record(next_free):
    return struct.pack("<ii", -1, next_free) + bytes(RECORD - 8)


def jpeg_thumbnail(width, height, grey=False):
    """A JPEG stream of a small picture, made by Pillow."""
    from PIL import Image
    mode = "L" if grey else "RGB"
    picture = Image.new(mode, (width, height))
    pixels = picture.load()
    for y in range(height):
        for x in range(width):
            if grey:
                pixels[x, y] = (x * 255 // max(width - 1, 1) + y) % 256
            else:
                pixels[x, y] = (x * 4 % 256, y * 5 % 256, (x + y) * 3 % 256)
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=90)
    data = out.getvalue()
    assert len(data) <= BLOCK
    return data


def wave_bytes(frames):
    out = io.BytesIO()
    with wave.open(out, "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(1)
        sound.setframerate(11025)
        sound.writeframes(bytes((i * 7) % 256 for i in range(frames)))
    return out.getvalue()


def assemble(head, slots, sound=b""):
    """The header, the sound area (the annotation at its start, the end
    mark at its end) and the slots, each a (record, block) pair."""
    area = bytearray(SOUND_AREA)
    area[:len(sound)] = sound
    area[-1] = 0x25
    body = b"".join(rec + blk.ljust(BLOCK, b"\0") for rec, blk in slots)
    return head + bytes(area) + body


def slot_offset(n):
    return FIRST_SLOT + n * SLOT


def fixture_empty():
    return assemble(header(0, 0, 0, 0, 0), [])


def fixture_sample():
    """Two entries (a colour picture with a thumbnail, then a grey one)
    with a free slot between them, a description and an annotation."""
    colour = jpeg_thumbnail(64, 48)
    grey = jpeg_thumbnail(40, 30, grey=True)
    sound = wave_bytes(3000)
    a, f, b = slot_offset(0), slot_offset(1), slot_offset(2)
    slots = [
        (record(b, 0, "/pictures/beach.jpg", "Beach\n" + " " * 28, kind=1, record_type=12,
                thumbnail=(64, 192, 48, 24, len(colour))), colour),
        (free_record(0), b""),
        (record(0, a, "/pictures/shell.tif", "Shell", kind=1, record_type=1, thumbnail=(40, 40, 30, 8, len(grey)),
                image=(0, 8, 4, 1200, 900, 300, 300)), grey),
    ]
    return assemble(header(3, 2, f, b, a, len(sound), HEADER, "Summer at the sea"), slots, sound)


def fixture_kinds():
    """One entry of every record kind, no thumbnails."""
    rows = [(1, 12, "/k/picture.jpg"), (2, 28, "/k/other.xyz"), (3, 29, "/k/old.cat"), (4, 24, "/k/page.sst"),
            (5, 22, "/k/steps.jnl"), (6, 0, "/k/voice.wav"), (7, 0, "/k/clip.avi"), (8, 0, "/k/reserved.r14"),
            (9, 0, "/k/unknown.bin")]
    slots = []
    for n, (kind, record_type, path) in enumerate(rows):
        following = slot_offset(n + 1) if n + 1 < len(rows) else 0
        previous = slot_offset(n - 1) if n > 0 else 0
        image = (0x5F0000, 24, 1, 640, 480, 72, 72) if kind == 1 else (0, 0, 0, 0, 0, 0, 0)
        slots.append((record(following, previous, path, kind=kind, record_type=record_type, image=image), b""))
    count = len(rows)
    return assemble(header(count, count, 0, slot_offset(count - 1), slot_offset(0)), slots)


def chained(count, entries=None):
    """`count` linked entries without thumbnails; the header claims
    `entries` of them (all by default)."""
    slots = []
    for n in range(count):
        following = slot_offset(n + 1) if n + 1 < count else 0
        previous = slot_offset(n - 1) if n > 0 else 0
        slots.append((record(following, previous, "/many/%04d.jpg" % n), b""))
    claimed = count if entries is None else entries
    return assemble(header(count, claimed, 0, slot_offset(count - 1), slot_offset(0)), slots)


def fixture_full():
    return chained(999)


def fixture_overlong():
    # A chain of 1000 records under a header that claims 999.
    return chained(1000, 999)


def fixture_old_layout():
    """A file without a sound area: its one slot follows the header."""
    first = HEADER
    rec = record(0, 0, "/old/picture.bmp", "Old", kind=1, record_type=8)
    return header(1, 1, 0, first, first, 0, 0, "Before sound") + rec + bytes(BLOCK)


FIXTURES = {
    "empty": fixture_empty,
    "sample": fixture_sample,
    "kinds": fixture_kinds,
    "full": fixture_full,
    "overlong": fixture_overlong,
    "old-layout": fixture_old_layout,
}


def compact(data):
    sound_offset = struct.unpack_from("<i", data, 32)[0]
    if sound_offset == 0:
        return data
    return data[:HEADER] + data[FIRST_SLOT:]


def walk(path):
    data = open(path, "rb").read()
    (magic, version, _, slots, entries, free, last, first, width, height, sound_length,
     sound_offset) = HEADER_HEAD.unpack_from(data, 0)
    description = data[36:HEADER].split(b"\0")[0].decode("utf-8", "replace")
    base = FIRST_SLOT if sound_offset else HEADER
    problems = []

    def on_grid(offset):
        return offset >= base and (offset - base) % SLOT == 0 and (offset - base) // SLOT < slots

    chain, seen, previous, offset = [], set(), 0, first
    while offset:
        if not on_grid(offset) or offset in seen:
            problems.append("entry chain breaks at %d" % offset)
            break
        seen.add(offset)
        fields = RECORD_HEAD.unpack_from(data, offset)
        if fields[0] == -1:
            problems.append("free record %d in the entry chain" % offset)
            break
        if fields[1] != previous:
            problems.append("record %d links back to %d, not %d" % (offset, fields[1], previous))
        rec_path = data[offset + 60:offset + 320].split(b"\0")[0].decode("utf-8", "replace")
        chain.append({"offset": offset, "path": rec_path, "kind": fields[7], "type": fields[13],
                      "thumbnail": list(fields[8:13])})
        previous, offset = offset, fields[0]
    if previous != last:
        problems.append("the entry chain ends at %d, the header says %d" % (previous, last))
    if len(chain) != entries:
        problems.append("%d entries in the chain, the header says %d" % (len(chain), entries))

    free_chain, offset = [], free
    while offset:
        if not on_grid(offset) or offset in seen:
            problems.append("free chain breaks at %d" % offset)
            break
        seen.add(offset)
        next_offset, next_free = struct.unpack_from("<ii", data, offset)
        if next_offset != -1:
            problems.append("live record %d in the free chain" % offset)
            break
        if any(data[offset + RECORD:offset + SLOT]):
            problems.append("free slot %d keeps thumbnail bytes" % offset)
        free_chain.append(offset)
        offset = next_free

    for name, value in (("magic", magic), ("version", version), ("slots", slots), ("entries", entries),
                        ("first_free", free), ("last", last), ("first", first), ("thumbnail_width", width),
                        ("thumbnail_height", height), ("sound_length", sound_length),
                        ("sound_offset", sound_offset), ("size", len(data)),
                        ("end_mark", data[END_MARK] if sound_offset and len(data) > END_MARK else -1)):
        print(name, value)
    print("description", description)
    for entry in chain:
        print("entry", entry["offset"], entry["kind"], entry["type"], *entry["thumbnail"], entry["path"])
    for offset in free_chain:
        print("free", offset)
    for problem in problems:
        print("problem", problem)
    return 1 if problems else 0


def main(argv):
    if len(argv) >= 4 and argv[1] == "write" and argv[2] in FIXTURES:
        data = FIXTURES[argv[2]]()
        if len(argv) > 4 and argv[4] == "compact":
            data = compact(data)
        with open(argv[3], "wb") as out:
            out.write(data)
        return 0
    if len(argv) >= 3 and argv[1] == "walk":
        failed = 0
        for path in argv[2:]:
            print("file", path)
            failed |= walk(path)
        return failed
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
