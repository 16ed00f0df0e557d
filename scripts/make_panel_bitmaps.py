#!/usr/bin/env python3
"""Draws the side panel's button art of the resource library and writes it
to resources/panel/ as BMP files. A button's art is a set of pictures named
by its base name and a state letter: U up, D down, F selected, O under the
pointer, X disabled.

  tget24 tfix24 tshr24 tnet24   the four page tabs, 24 bits (screens of 16
                                bits and more); U D F O X
  tget08 tfix08 tshr08 tnet08   the same tabs, 8 bits, for palette screens
  gett24 fixt24 shart24 nett24  the title plates above the page, 24 bits;
                                F (the page shown) and O (a tab under the
                                pointer)
  gettxt fixtxt shartxt nettxt  the same plates, 8 bits
  rmbutt                        the art under every text button; U D F O X
  lb                            the tile under each item of a list drawn
                                with icons; U D F O X
  rmpageu rmpaged               the up and down arrows of a list's strip;
                                U D F O X
  drop sdrop                    drop-down buttons, wide and short, their
                                arrow in the 18 pixels at the right; U D F O X
  581                           the panel's art for screens of 16 bits and
                                more, 176 x 480 (bitmap 551, the frame's,
                                gives the panel its size and serves palette
                                screens)
  zoom lasso rectsel wand crop  the tools page's grid cells, 24 x 24: a
  paint spray bucket smudge     pictogram on a plate; U D F O X. "clrpick"
  clone text shapes line        is the colour cell, two cells by two rows
  eyedrop redeye dust clrpick   and the gap between them (48 x 49)
  brush1 .. brush10             the brush presets of the brush option
                                pages, 24 x 20: a round or soft dot of the
                                preset's size; U D F O X
  564 590                       the tools area behind the grid and the
                                option page, 162 x 252 (564 for palette
                                screens, 590 for deeper ones)
  553                           the panel sliders' thumb, 10 x 14
  653 654 655 686               the panel sliders' tracks, 128 x 18: plain,
                                dark to light, grey to colour, cool to warm
  radblk radblu check           the option pages' check buttons, 12 x 12: a
                                round mark (blue or black) or a square box
  txtlft txtctr txtrt           the text page's alignment buttons and its
  txtbld txtitl txtund          bold, italic and underline toggles, 20 x 18
  selply selrct selovl          the selection pages' buttons, 24 x 24 (the
                                lasso button takes the grid's "lasso" art)
  shpsqr shpcir shptri shpply   the shape page's shapes and fill styles,
  shpfst shpstr shpfil          24 x 16
  692 696                       the option page's background, 129 x 91 (692
                                for palette screens, 696 for deeper ones)

  656 665 658                   the fix-by-example pages' art (adjustments,
                                effects) and the device correction page's,
                                176 x 480, 8 bits for palette screens
  583 586 585                   the same three, 24 bits, for deeper screens
  bright richness color sharpen the fix-by-example list's icons, 26 x 22
  squish stretch zigzag oilpnt
  waterclr puzzle edges glass
  emboss motion soften hideid
  fracture paptex mantex nattex

The tabs' captions on the panel template are the 8-bit names ("tget08"):
on deep screens a tab drops the last two characters and adds "24".
Everything is drawn from code with a small built-in letter set, so the
pictures are reproducible; run it again after changing a drawing. The .bmp
files are committed.

    python3 scripts/make_panel_bitmaps.py
"""
import os

from bmp_files import write_bmp24, write_bmp8

BACKGROUND = (17, 17, 17)
PLATE = (35, 43, 59)
PLATE_LIGHT = (58, 71, 97)
PLATE_DARK = (24, 29, 40)
EDGE_LIGHT = (92, 108, 140)
EDGE_DARK = (8, 8, 8)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
ACCENT = (214, 168, 60)

TAB_WIDTH, TAB_HEIGHT = 33, 22
PLATE_WIDTH, PLATE_HEIGHT = 103, 27
TEXT_BUTTON_WIDTH, TEXT_BUTTON_HEIGHT = 72, 20
LIST_TILE_WIDTH, LIST_TILE_HEIGHT = 28, 24
ARROW_WIDTH, ARROW_HEIGHT = 12, 12

# Five by seven letters, a row of five bits per line, top line first.
LETTERS = {
    'A': ('01110', '10001', '10001', '11111', '10001', '10001', '10001'),
    'B': ('11110', '10001', '10001', '11110', '10001', '10001', '11110'),
    'C': ('01110', '10001', '10000', '10000', '10000', '10001', '01110'),
    'D': ('11110', '10001', '10001', '10001', '10001', '10001', '11110'),
    'E': ('11111', '10000', '10000', '11110', '10000', '10000', '11111'),
    'F': ('11111', '10000', '10000', '11110', '10000', '10000', '10000'),
    'G': ('01110', '10001', '10000', '10111', '10001', '10001', '01111'),
    'H': ('10001', '10001', '10001', '11111', '10001', '10001', '10001'),
    'I': ('01110', '00100', '00100', '00100', '00100', '00100', '01110'),
    'N': ('10001', '11001', '10101', '10011', '10001', '10001', '10001'),
    'O': ('01110', '10001', '10001', '10001', '10001', '10001', '01110'),
    'P': ('11110', '10001', '10001', '11110', '10000', '10000', '10000'),
    'R': ('11110', '10001', '10001', '11110', '10100', '10010', '10001'),
    'S': ('01111', '10000', '10000', '01110', '00001', '00001', '11110'),
    'T': ('11111', '00100', '00100', '00100', '00100', '00100', '00100'),
    'U': ('10001', '10001', '10001', '10001', '10001', '10001', '01110'),
    'W': ('10001', '10001', '10001', '10101', '10101', '10101', '01010'),
    'X': ('10001', '10001', '01010', '00100', '01010', '10001', '10001'),
    ' ': ('00000',) * 7,
}


class Picture:
    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.set(x, y, colour)

    def frame(self, left, top, right, bottom, light, dark):
        self.rect(left, top, right, top, light)
        self.rect(left, top, left, bottom, light)
        self.rect(left, bottom, right, bottom, dark)
        self.rect(right, top, right, bottom, dark)

    def text(self, words, colour, centre_y):
        width = len(words) * 6 - 1
        left = (self.width - width) // 2
        top = centre_y - 3
        for i, ch in enumerate(words):
            for row, bits in enumerate(LETTERS[ch]):
                for col, bit in enumerate(bits):
                    if bit == '1':
                        self.set(left + i * 6 + col, top + row, colour)


# ---- The pictures -------------------------------------------------------------

def tab(caption, state):
    """A page tab: a raised plate with its caption; the shown page's tab is
    the plate colour with a marked top edge, the pressed one sunken."""
    p = Picture(TAB_WIDTH, TAB_HEIGHT, BACKGROUND)
    last_x, last_y = TAB_WIDTH - 1, TAB_HEIGHT - 1
    if state == 'U':
        p.rect(1, 2, last_x - 1, last_y, PLATE_DARK)
        p.frame(1, 2, last_x - 1, last_y, EDGE_LIGHT, EDGE_DARK)
        p.text(caption, WHITE, 12)
    elif state == 'D':
        p.rect(1, 2, last_x - 1, last_y, PLATE_DARK)
        p.frame(1, 2, last_x - 1, last_y, EDGE_DARK, EDGE_LIGHT)
        p.text(caption, WHITE, 13)
    elif state == 'F':
        p.rect(1, 0, last_x - 1, last_y, PLATE)
        p.frame(1, 0, last_x - 1, last_y, EDGE_LIGHT, EDGE_DARK)
        p.rect(2, 1, last_x - 2, 2, ACCENT)
        p.text(caption, WHITE, 11)
    elif state == 'O':
        p.rect(1, 2, last_x - 1, last_y, PLATE_LIGHT)
        p.frame(1, 2, last_x - 1, last_y, EDGE_LIGHT, EDGE_DARK)
        p.text(caption, WHITE, 12)
    else:  # 'X'
        p.rect(1, 2, last_x - 1, last_y, PLATE_DARK)
        p.frame(1, 2, last_x - 1, last_y, PLATE, EDGE_DARK)
        p.text(caption, GREY, 12)
    return p


def title_plate(title, state):
    """The plate above the page: the shown page's title (F), or the title of
    the tab under the pointer (O) on a lighter plate."""
    p = Picture(PLATE_WIDTH, PLATE_HEIGHT, BACKGROUND)
    colour = PLATE if state == 'F' else PLATE_LIGHT
    p.rect(0, 1, PLATE_WIDTH - 1, PLATE_HEIGHT - 2, colour)
    p.frame(0, 1, PLATE_WIDTH - 1, PLATE_HEIGHT - 2, EDGE_LIGHT, EDGE_DARK)
    p.text(title, WHITE, PLATE_HEIGHT // 2)
    return p


def text_button(state):
    """The art under a text button; the button draws its caption on it."""
    p = Picture(TEXT_BUTTON_WIDTH, TEXT_BUTTON_HEIGHT, BACKGROUND)
    last_x, last_y = TEXT_BUTTON_WIDTH - 1, TEXT_BUTTON_HEIGHT - 1
    fill = {'U': PLATE, 'D': PLATE_DARK, 'F': PLATE_DARK, 'O': PLATE_LIGHT, 'X': PLATE_DARK}[state]
    p.rect(0, 0, last_x, last_y, fill)
    if state in ('D', 'F'):
        p.frame(0, 0, last_x, last_y, EDGE_DARK, EDGE_LIGHT)
    elif state == 'X':
        p.frame(0, 0, last_x, last_y, PLATE, EDGE_DARK)
    else:
        p.frame(0, 0, last_x, last_y, EDGE_LIGHT, EDGE_DARK)
    if state == 'F':
        p.rect(2, last_y - 2, last_x - 2, last_y - 2, ACCENT)
    return p


def list_tile(state):
    """The tile under an item's icon: the pressed item's is the plate
    colour with a marked edge, the hovered one's lighter."""
    p = Picture(LIST_TILE_WIDTH, LIST_TILE_HEIGHT, BACKGROUND)
    last_x, last_y = LIST_TILE_WIDTH - 1, LIST_TILE_HEIGHT - 1
    fill = {'U': PLATE_DARK, 'D': PLATE_DARK, 'F': PLATE, 'O': PLATE_LIGHT, 'X': BACKGROUND}[state]
    p.rect(0, 0, last_x, last_y, fill)
    if state == 'F':
        p.frame(0, 0, last_x, last_y, ACCENT, ACCENT)
    elif state == 'D':
        p.frame(0, 0, last_x, last_y, EDGE_DARK, EDGE_LIGHT)
    else:
        p.frame(0, 0, last_x, last_y, EDGE_LIGHT, EDGE_DARK)
    return p


def arrow(up, state):
    """A strip arrow: a triangle on the dark strip, grey when disabled."""
    p = Picture(ARROW_WIDTH, ARROW_HEIGHT, BACKGROUND)
    fill = {'U': PLATE, 'D': PLATE_DARK, 'F': PLATE, 'O': PLATE_LIGHT, 'X': BACKGROUND}[state]
    p.rect(0, 0, ARROW_WIDTH - 1, ARROW_HEIGHT - 1, fill)
    colour = GREY if state == 'X' else WHITE
    for row in range(4):
        y = (3 + row) if up else (8 - row)
        p.rect(5 - row, y, 6 + row, y, colour)
    return p


def drop_button(width, state):
    """A drop-down button: the field the chosen text is drawn on, with the
    arrow that opens the list at its right."""
    height = 20
    p = Picture(width, height, BACKGROUND)
    fill = {'U': PLATE, 'D': PLATE_DARK, 'F': PLATE, 'O': PLATE_LIGHT, 'X': PLATE_DARK}[state]
    p.rect(0, 0, width - 1, height - 1, fill)
    if state == 'D':
        p.frame(0, 0, width - 1, height - 1, EDGE_DARK, EDGE_LIGHT)
    else:
        p.frame(0, 0, width - 1, height - 1, EDGE_LIGHT, EDGE_DARK)
    p.rect(width - 18, 2, width - 18, height - 3, EDGE_DARK)
    colour = GREY if state == 'X' else WHITE
    for row in range(4):
        p.rect(width - 12 + row, 8 + row, width - 6 - row, 8 + row, colour)
    return p


PANEL_WIDTH, PANEL_HEIGHT = 176, 480
THUMB_WIDTH, THUMB_HEIGHT = 10, 14
TRACK_WIDTH, TRACK_HEIGHT = 128, 18


def panel_art():
    """The panel behind its tabs, plate and page: a dark shelf under the
    tabs and the plate, a marked edge, then a dark blue fading down."""
    p = Picture(PANEL_WIDTH, PANEL_HEIGHT, BACKGROUND)
    for y in range(PANEL_HEIGHT):
        t = y / (PANEL_HEIGHT - 1)
        c = tuple(int(round(a + (b - a) * t)) for a, b in zip(PLATE_DARK, BACKGROUND))
        p.rect(0, y, PANEL_WIDTH - 1, y, c)
    p.rect(0, 0, PANEL_WIDTH - 1, 77, BACKGROUND)
    p.rect(4, 29, PANEL_WIDTH - 5, 29, EDGE_DARK)
    p.rect(0, 78, PANEL_WIDTH - 1, 78, ACCENT)
    p.rect(0, 79, PANEL_WIDTH - 1, 79, EDGE_DARK)
    p.rect(0, 0, 0, PANEL_HEIGHT - 1, EDGE_LIGHT)
    p.rect(PANEL_WIDTH - 1, 0, PANEL_WIDTH - 1, PANEL_HEIGHT - 1, EDGE_DARK)
    return p


def slider_thumb():
    """A raised handle the width of a finger tip."""
    p = Picture(THUMB_WIDTH, THUMB_HEIGHT, PLATE_LIGHT)
    p.frame(0, 0, THUMB_WIDTH - 1, THUMB_HEIGHT - 1, WHITE, EDGE_DARK)
    p.rect(THUMB_WIDTH // 2 - 1, 3, THUMB_WIDTH // 2, THUMB_HEIGHT - 4, ACCENT)
    return p


def slider_track(shade):
    """A groove over a band whose colour runs along the track."""
    p = Picture(TRACK_WIDTH, TRACK_HEIGHT, BACKGROUND)
    for x in range(TRACK_WIDTH):
        p.rect(x, 2, x, TRACK_HEIGHT - 6, shade(x / (TRACK_WIDTH - 1)))
    p.frame(0, 1, TRACK_WIDTH - 1, TRACK_HEIGHT - 5, EDGE_DARK, EDGE_LIGHT)
    p.rect(0, TRACK_HEIGHT - 3, TRACK_WIDTH - 1, TRACK_HEIGHT - 3, PLATE)
    return p


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


# ---- The tools page -------------------------------------------------------------

CELL_WIDTH, CELL_HEIGHT = 24, 24
PRESET_WIDTH, PRESET_HEIGHT = 24, 20
HOST_WIDTH, HOST_HEIGHT = 162, 252

# Pictograms of the tools, 14 x 14: x white, a accent, g grey, . clear.
GLYPHS = {
    'zoom': ('...xxxx.......', '..x....x......', '.x..aa..x.....', '.x.a..a.x.....', '.x.a..a.x.....',
             '.x..aa..x.....', '..x....x......', '...xxxxxx.....', '.......xxx....', '........xxx...',
             '.........xxx..', '..........xxx.', '...........xx.', '..............'),
    'lasso': ('....xxxxx.....', '..xx.....xx...', '.x.........x..', 'x...........x.', 'x...........x.',
              '.x.........x..', '..xx.....xx...', '....xxxxx.....', '.....x........', '......x.......',
              '.....x........', '....aa........', '....aa........', '..............'),
    'rectsel': ('x.x.x.x.x.x.x.', '..............', 'x...........x.', '..............', 'x...........x.',
                '..............', 'x...........x.', '..............', 'x...........x.', '..............',
                'x...........x.', '..............', 'x.x.x.x.x.x.x.', '..............'),
    'wand': ('..........a...', '.........aaa..', '..........a...', '.........x....', '........x.....',
             '.......x......', '......x.......', '.....x........', '....x.........', '...x..........',
             '..x...........', '.x............', 'x.............', '..............'),
    'crop': ('...x..........', '...x..........', 'xxxxxxxxxxx...', '...x......x...', '...x......x...',
             '...x......x...', '...x......x...', '...x......x...', '...x......x...', '...xxxxxxxxxxx',
             '..........x...', '..........x...', '..........x...', '..............'),
    'paint': ('...........xx.', '..........xxx.', '.........xxx..', '........xxx...', '.......xxx....',
              '......xxx.....', '.....xxx......', '....gg........', '...aagg.......', '..aaaa........',
              '.aaaa.........', '.aaa..........', 'aa............', '..............'),
    'spray': ('.a.a..........', 'a.a.a.........', '.a.a..........', '....xx........', '...xxxx.......',
              '...xxxx.......', '..xxxxxx......', '..x....x......', '..x....x......', '..x....x......',
              '..x....x......', '..x....x......', '..xxxxxx......', '..............'),
    'bucket': ('....x.........', '...x.x........', '..x...x.......', '.x.....x......', 'x.......x.....',
               '.x.......x....', '..x.....x.a...', '...x...x..a...', '....x.x...aa..', '.....x....aa..',
               '..........aa..', '..............', '..............', '..............'),
    'smudge': ('..........xx..', '.........x..x.', '........x..x..', '.......x..x...', '......x..x....',
               '.....x..x.....', '....xxxx......', '...xxxx.......', '..gg.g........', '.g.g.g........',
               'g.g.g.........', '..............', '..............', '..............'),
    'clone': ('.....xxxx.....', '.....xxxx.....', '......xx......', '......xx......', '....xxxxxx....',
              '...x......x...', '...xxxxxxxx...', '..............', '..a.a.a.a.a...', '..............',
              '..a.a.a.a.a...', '..............', '..............', '..............'),
    'text': ('xxxxxxxxxxxx..', 'x....xx....x..', '.....xx.......', '.....xx.......', '.....xx.......',
             '.....xx.......', '.....xx.......', '.....xx.......', '.....xx.......', '.....xx.......',
             '....xxxx......', '..............', '..............', '..............'),
    'shapes': ('xxxxxx........', 'x....x........', 'x....x........', 'x....x........', 'x....x..aaa...',
               'xxxxxx.a...a..', '......a.....a.', '......a.....a.', '......a.....a.', '.......a...a..',
               '........aaa...', '..............', '..............', '..............'),
    'line': ('.............x', '............x.', '...........x..', '..........x...', '.........x....',
             '........x.....', '.......x......', '......x.......', '.....x........', '....x.........',
             '...x..........', '..x...........', '.x............', 'x.............'),
    'eyedrop': ('..........xx..', '.........xxxx.', '........xxxx..', '.......xxxx...', '........xx....',
                '.......x.x....', '......x.x.....', '.....x.x......', '....x.x.......', '...x.x........',
                '..xax.........', '.aaa..........', '.aa...........', '..............'),
    'redeye': ('..............', '..............', '...xxxxxxxx...', '..x...aa...x..', '.x...aaaa...x.',
               'x...aaaaaa...x', 'x...aaaaaa...x', '.x...aaaa...x.', '..x...aa...x..', '...xxxxxxxx...',
               '..............', '..............', '..............', '..............'),
    'dust': ('..............', '.g.......g....', '......g.......', '...g.......g..', '..............',
             '.....xxxx.....', '....x....x....', '....x.aa.x....', '....x....x....', '.....xxxx.....',
             '..g.......g...', '.......g......', '.g...........g', '..............'),
}
GLYPH_COLOURS = {'x': WHITE, 'a': ACCENT, 'g': GREY}


def cell_plate(p, state, width, height):
    """The plate every grid cell sits on: raised when up or hovered, sunken
    when pressed, marked when it is the current tool."""
    last_x, last_y = width - 1, height - 1
    fill = {'U': PLATE, 'D': PLATE_DARK, 'F': PLATE_DARK, 'O': PLATE_LIGHT, 'X': PLATE_DARK}[state]
    p.rect(0, 0, last_x, last_y, fill)
    if state in ('D', 'F'):
        p.frame(0, 0, last_x, last_y, EDGE_DARK, EDGE_LIGHT)
    elif state == 'X':
        p.frame(0, 0, last_x, last_y, PLATE, EDGE_DARK)
    else:
        p.frame(0, 0, last_x, last_y, EDGE_LIGHT, EDGE_DARK)
    if state == 'F':
        p.frame(1, 1, last_x - 1, last_y - 1, ACCENT, ACCENT)


def tool_cell(name, state):
    p = Picture(CELL_WIDTH, CELL_HEIGHT, BACKGROUND)
    cell_plate(p, state, CELL_WIDTH, CELL_HEIGHT)
    shift = 1 if state in ('D', 'F') else 0
    for row, line in enumerate(GLYPHS[name]):
        for col, ch in enumerate(line):
            if ch != '.':
                colour = GREY if state == 'X' else GLYPH_COLOURS[ch]
                p.set(5 + col + shift, 5 + row + shift, colour)
    return p


def colour_cell(state):
    """The colour cell: two cells by two rows and the gap between them. The
    panel paints the current colours over its two frames: the foreground
    square at (12, 9)-(30, 27), the background behind it at its lower right."""
    width, height = 2 * CELL_WIDTH, 2 * CELL_HEIGHT + 1
    p = Picture(width, height, BACKGROUND)
    cell_plate(p, 'U' if state in ('F',) else state, width, height)
    p.frame(32, 18, 40, 37, EDGE_DARK, EDGE_LIGHT)
    p.frame(21, 29, 33, 37, EDGE_DARK, EDGE_LIGHT)
    p.frame(11, 8, 30, 27, EDGE_DARK, EDGE_LIGHT)
    return p


def brush_preset(number, state):
    """A brush preset: a dot as wide as the preset's size (at most the
    cell), hard-edged for tip 6, soft for tip 3, a small fine tip for 7."""
    sizes = (2, 4, 7, 12, 15, 2, 4, 7, 12, 15)
    size = sizes[number - 1]
    soft = number >= 7
    p = Picture(PRESET_WIDTH, PRESET_HEIGHT, BACKGROUND)
    cell_plate(p, state, PRESET_WIDTH, PRESET_HEIGHT)
    cx, cy = (PRESET_WIDTH - 1) / 2, (PRESET_HEIGHT - 1) / 2
    r = min(size, 14) / 2
    for y in range(PRESET_HEIGHT):
        for x in range(PRESET_WIDTH):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= r:
                if state == 'X':
                    p.set(x, y, GREY)
                elif soft and d > r * 0.5:
                    p.set(x, y, mix(p.pixels[y][x], WHITE, 0.45))
                else:
                    p.set(x, y, WHITE)
    if number == 6:
        p.rect(11, 9, 12, 10, ACCENT)
    return p


def tools_area():
    """The tools area behind the grid and the option page: the panel's
    dark blue with a framed well for each."""
    p = Picture(HOST_WIDTH, HOST_HEIGHT, BACKGROUND)
    for y in range(HOST_HEIGHT):
        t = y / (HOST_HEIGHT - 1)
        p.rect(0, y, HOST_WIDTH - 1, y, mix(PLATE_DARK, BACKGROUND, t))
    p.rect(0, 0, 0, HOST_HEIGHT - 1, EDGE_LIGHT)
    p.rect(HOST_WIDTH - 1, 0, HOST_WIDTH - 1, HOST_HEIGHT - 1, EDGE_DARK)
    p.frame(20, 5, 20 + 5 * CELL_WIDTH + 1, 7 + 4 * (CELL_HEIGHT + 1) - 1, EDGE_DARK, EDGE_LIGHT)
    p.frame(20, 105, 20 + 131, 105 + 93, EDGE_DARK, EDGE_LIGHT)
    return p


# ---- The fix-by-example and device correction pages -------------------------------

PAGE_ICON_WIDTH, PAGE_ICON_HEIGHT = 26, 22
# Each list icon: a sample picture (two colours of a gradient) and a mark
# drawn over it in white.
PAGE_ICONS = {
    'bright': ((40, 40, 40), (250, 240, 200), 'sun'),
    'richness': ((60, 20, 80), (240, 120, 60), 'bars'),
    'color': ((200, 40, 40), (40, 90, 220), 'bars'),
    'sharpen': ((30, 60, 30), (200, 230, 200), 'edge'),
    'squish': ((30, 50, 120), (140, 200, 250), 'pinch'),
    'stretch': ((120, 50, 30), (250, 200, 140), 'bulge'),
    'zigzag': ((20, 80, 120), (120, 220, 240), 'wave'),
    'oilpnt': ((120, 70, 20), (240, 200, 80), 'dabs'),
    'waterclr': ((40, 90, 160), (200, 230, 250), 'dabs'),
    'puzzle': ((90, 60, 30), (220, 190, 140), 'grid'),
    'edges': ((10, 10, 10), (90, 90, 90), 'edge'),
    'glass': ((60, 120, 140), (210, 240, 250), 'grid'),
    'emboss': ((110, 110, 110), (200, 200, 200), 'edge'),
    'motion': ((80, 30, 30), (240, 160, 120), 'lines'),
    'soften': ((120, 100, 140), (230, 220, 240), 'dot'),
    'hideid': ((50, 50, 90), (170, 170, 220), 'grid'),
    'fracture': ((70, 40, 90), (220, 170, 240), 'cracks'),
    'paptex': ((200, 190, 170), (250, 245, 230), 'dots'),
    'mantex': ((120, 60, 50), (210, 150, 120), 'grid'),
    'nattex': ((40, 90, 40), (170, 220, 120), 'dots'),
}
PAGE_ARTS = ((656, 583, 'TOUCH UP'), (665, 586, 'EFFECTS'), (658, 585, 'SOURCE'))


def page_icon(name):
    """A list icon of the fix-by-example page."""
    dark, light, mark = PAGE_ICONS[name]
    w, h = PAGE_ICON_WIDTH, PAGE_ICON_HEIGHT
    p = Picture(w, h, BACKGROUND)
    for y in range(h):
        for x in range(w):
            p.set(x, y, mix(dark, light, (x + y) / (w + h - 2)))
    cx, cy = w // 2, h // 2
    if mark == 'sun':
        for y in range(h):
            for x in range(w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= 25:
                    p.set(x, y, WHITE)
    elif mark == 'bars':
        for i in range(4):
            p.rect(4 + i * 5, h - 4 - i * 4, 6 + i * 5, h - 3, WHITE)
    elif mark == 'edge':
        p.rect(cx, 3, cx, h - 4, WHITE)
        p.rect(cx + 1, 3, cx + 1, h - 4, EDGE_DARK)
    elif mark in ('pinch', 'bulge'):
        for y in range(3, h - 3, 4):
            for x in range(3, w - 3):
                d = abs(x - cx) / cx
                off = int(3 * (1 - d)) * (1 if mark == 'bulge' else -1) * (1 if y < cy else -1)
                p.set(x, y + off, WHITE)
    elif mark == 'wave':
        for x in range(2, w - 2):
            p.set(x, cy + (2 if (x // 3) % 2 else -2), WHITE)
    elif mark == 'dabs':
        for (x, y) in ((6, 6), (15, 5), (9, 14), (19, 13), (13, 9)):
            p.rect(x, y, x + 2, y + 2, WHITE)
    elif mark == 'grid':
        for x in range(0, w, 6):
            p.rect(x, 0, x, h - 1, WHITE)
        for y in range(0, h, 6):
            p.rect(0, y, w - 1, y, WHITE)
    elif mark == 'lines':
        for y in range(4, h - 3, 4):
            p.rect(3, y, w - 6, y, WHITE)
    elif mark == 'dot':
        for y in range(h):
            for x in range(w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= 16:
                    p.set(x, y, mix(light, WHITE, 0.6))
    elif mark == 'cracks':
        for i in range(h):
            p.set(cx + (i % 5) - 2, i, WHITE)
            p.set(i + 2, cy + (i % 3) - 1, WHITE)
    elif mark == 'dots':
        for y in range(2, h, 4):
            for x in range(2 + (y // 4) % 2 * 2, w, 4):
                p.set(x, y, WHITE)
    p.frame(0, 0, w - 1, h - 1, EDGE_LIGHT, EDGE_DARK)
    return p


def page_art(title):
    """The art at the right of a page: the panel's look, the page's name on
    a plate, a well for the list and a shelf for the buttons."""
    p = panel_art()
    p.rect(20, 90, PANEL_WIDTH - 21, 116, PLATE)
    p.frame(20, 90, PANEL_WIDTH - 21, 116, EDGE_LIGHT, EDGE_DARK)
    p.text(title, WHITE, 103)
    p.frame(21, 152, 153, 326, EDGE_DARK, EDGE_LIGHT)
    p.rect(16, 330, PANEL_WIDTH - 17, 331, ACCENT)
    return p


def write_fix_page_art(folder):
    """The fix-by-example and device correction pages' art and icons."""
    for palette_id, deep_id, title in PAGE_ARTS:
        art = page_art(title)
        write_bmp8(os.path.join(folder, f'page{palette_id}.bmp'), art)
        write_bmp24(os.path.join(folder, f'page{deep_id}.bmp'), art)
    for name in PAGE_ICONS:
        write_bmp24(os.path.join(folder, f'{name}.bmp'), page_icon(name))


TRACKS = ((653, lambda t: PLATE),
          (654, lambda t: mix((0, 0, 0), WHITE, t)),
          (655, lambda t: mix(GREY, (200, 40, 40), t)),
          (686, lambda t: mix((60, 110, 220), (240, 170, 50), t)))

TABS = (('tget', 'GET'), ('tfix', 'FIX'), ('tshr', 'SHARE'), ('tnet', 'WEB'))
TITLES = (('gett', 'gettxt', 'GET PICTURES'), ('fixt', 'fixtxt', 'FIX AND ENHANCE'),
          ('shart', 'shartxt', 'SHARE AND PRINT'), ('nett', 'nettxt', 'ON THE WEB'))



# ---- The share and acquire pages -------------------------------------------------

PAGE_FORM_WIDTH, PAGE_FORM_HEIGHT = 162, 252
ITEM_ICON_WIDTH, ITEM_ICON_HEIGHT = 24, 20


def page_form(well):
    """A page form's background: the panel's dark blue fading down, with a
    framed well (left, top, right, bottom) for its list or picture."""
    p = Picture(PAGE_FORM_WIDTH, PAGE_FORM_HEIGHT, BACKGROUND)
    for y in range(PAGE_FORM_HEIGHT):
        p.rect(0, y, PAGE_FORM_WIDTH - 1, y, mix(PLATE_DARK, BACKGROUND, y / (PAGE_FORM_HEIGHT - 1)))
    p.rect(0, 0, 0, PAGE_FORM_HEIGHT - 1, EDGE_LIGHT)
    if well is not None:
        p.frame(*well, EDGE_DARK, EDGE_LIGHT)
    return p


def item_icon(kind):
    """The pictures of the acquire page's items: a photo, a collection of
    photos, a folder, a camera."""
    p = Picture(ITEM_ICON_WIDTH, ITEM_ICON_HEIGHT, PLATE_DARK)
    if kind == 'openpix':
        p.rect(4, 4, 19, 15, WHITE)
        p.rect(5, 5, 18, 14, (90, 140, 200))
        p.rect(5, 11, 18, 14, (70, 150, 90))
        p.rect(14, 6, 16, 8, ACCENT)
    elif kind == 'opencoll':
        for i, shade in enumerate((GREY, EDGE_LIGHT, WHITE)):
            p.rect(3 + 3 * i, 2 + 3 * i, 14 + 3 * i, 10 + 3 * i, shade)
            p.rect(4 + 3 * i, 3 + 3 * i, 13 + 3 * i, 9 + 3 * i, mix((90, 140, 200), PLATE_DARK, 0.3 * (2 - i)))
    elif kind == 'prevfold':
        p.rect(3, 5, 10, 7, ACCENT)
        p.rect(3, 7, 20, 16, ACCENT)
        p.rect(4, 9, 19, 15, mix(ACCENT, WHITE, 0.3))
    else:
        p.rect(3, 6, 20, 16, GREY)
        p.rect(4, 7, 19, 15, EDGE_DARK)
        p.rect(7, 3, 11, 5, GREY)
        for y in range(ITEM_ICON_HEIGHT):
            for x in range(ITEM_ICON_WIDTH):
                if ((x - 12) ** 2 + (y - 11) ** 2) ** 0.5 <= 3.5:
                    p.set(x, y, (90, 140, 200))
    return p


def device_picture(scanner):
    """The device forms' pictures, 128 x 92: a camera or a scanner."""
    p = Picture(128, 92, PLATE_DARK)
    p.frame(0, 0, 127, 91, EDGE_LIGHT, EDGE_DARK)
    if scanner:
        p.rect(14, 40, 113, 70, GREY)
        p.rect(18, 44, 109, 52, WHITE)
        p.rect(14, 34, 113, 39, EDGE_LIGHT)
        p.rect(20, 60, 40, 64, ACCENT)
    else:
        p.rect(24, 28, 103, 72, GREY)
        p.rect(40, 20, 60, 27, GREY)
        for y in range(92):
            for x in range(128):
                d = ((x - 64) ** 2 + (y - 50) ** 2) ** 0.5
                if d <= 17:
                    p.set(x, y, EDGE_DARK if d > 13 else (90, 140, 200))
        p.rect(88, 32, 96, 36, ACCENT)
    return p


def write_share_acquire_art(folder):
    """The forms of the share page (561/588 templates, 562/589 print) and of
    the acquire page (559/587 devices; the disk and links forms use 562/589),
    the item icons and the device
    pictures 567 and 568."""
    photo = page_form((20, 25, 20 + 131, 25 + 156))
    write_bmp24(os.path.join(folder, 'share_photo.bmp'), photo)
    write_bmp8(os.path.join(folder, 'share_photo08.bmp'), photo)
    device = page_form((20, 25, 20 + 131, 25 + 96))
    write_bmp24(os.path.join(folder, 'acquire_device.bmp'), device)
    write_bmp8(os.path.join(folder, 'acquire_device08.bmp'), device)
    for kind in ('openpix', 'opencoll', 'prevfold', 'mycam'):
        write_bmp24(os.path.join(folder, f'{kind}.bmp'), item_icon(kind))
    write_bmp24(os.path.join(folder, 'device567.bmp'), device_picture(False))
    write_bmp24(os.path.join(folder, 'device568.bmp'), device_picture(True))
# ---- The tool option pages: check buttons, alignment, styles, selection and
# shape buttons, and the page background ------------------------------------------

OPTION_BUTTON_WIDTH, OPTION_BUTTON_HEIGHT = 24, 16
TEXT_BUTTON_SIZE = (20, 18)
MARK_SIZE = 12
OPTION_PAGE_WIDTH, OPTION_PAGE_HEIGHT = 129, 91

# Pictograms of the option buttons, drawn like the grid's: x white, a accent.
OPTION_GLYPHS = {
    'txtlft': ('xxxxxxxxxx', '..........', 'xxxxxx....', '..........', 'xxxxxxxxxx', '..........',
               'xxxxxx....', '..........', 'xxxxxxxxxx', '..........'),
    'txtctr': ('xxxxxxxxxx', '..........', '..xxxxxx..', '..........', 'xxxxxxxxxx', '..........',
               '..xxxxxx..', '..........', 'xxxxxxxxxx', '..........'),
    'txtrt': ('xxxxxxxxxx', '..........', '....xxxxxx', '..........', 'xxxxxxxxxx', '..........',
              '....xxxxxx', '..........', 'xxxxxxxxxx', '..........'),
    'txtbld': ('xxxxxxx...', 'xxx..xxx..', 'xxx..xxx..', 'xxxxxxx...', 'xxx..xxx..', 'xxx..xxx..',
               'xxx..xxx..', 'xxxxxxx...', '..........', '..........'),
    'txtitl': ('....xxxxx.', '.....xx...', '.....xx...', '....xx....', '....xx....', '...xx.....',
               '...xx.....', '.xxxxx....', '..........', '..........'),
    'txtund': ('.xx...xx..', '.xx...xx..', '.xx...xx..', '.xx...xx..', '.xx...xx..', '.xx...xx..',
               '..xxxxx...', '..........', 'aaaaaaaaa.', '..........'),
    'selply': ('....x.........', '...x.x........', '..x...x.......', '.x.....x......', 'x.......x.....',
               '.x.......x....', '..x.......x...', '...x.......x..', '....x.......x.', '.....x.....x..',
               '......x...x...', '.......xxx....', '..............', '..............'),
    'selrct': ('x.x.x.x.x.x.x.', '..............', 'x...........x.', '..............', 'x...........x.',
               '..............', 'x...........x.', '..............', 'x...........x.', '..............',
               'x.x.x.x.x.x.x.', '..............', '..............', '..............'),
    'selovl': ('....x.x.x.....', '..x.......x...', '..............', 'x...........x.', '..............',
               'x...........x.', '..............', 'x...........x.', '..............', '..x.......x...',
               '....x.x.x.....', '..............', '..............', '..............'),
    'shpsqr': ('xxxxxxxxxxxx', 'x..........x', 'x..........x', 'x..........x', 'x..........x', 'x..........x',
               'x..........x', 'x..........x', 'xxxxxxxxxxxx', '............'),
    'shpcir': ('...xxxxxx...', '.xx......xx.', 'x..........x', 'x..........x', 'x..........x', 'x..........x',
               'x..........x', '.xx......xx.', '...xxxxxx...', '............'),
    'shptri': ('.....xx.....', '.....xx.....', '....x..x....', '....x..x....', '...x....x...', '...x....x...',
               '..x......x..', '..x......x..', '.xxxxxxxxxx.', '............'),
    'shpply': ('x...........', '.x......x...', '..x....x.x..', '...x..x...x.', '....xx.....x', '............',
               '............', '............', '............', '............'),
    'shpfst': ('xxxxxxxxxxxx', 'xaaaaaaaaaax', 'xaaaaaaaaaax', 'xaaaaaaaaaax', 'xaaaaaaaaaax', 'xaaaaaaaaaax',
               'xaaaaaaaaaax', 'xaaaaaaaaaax', 'xxxxxxxxxxxx', '............'),
    'shpstr': ('xxxxxxxxxxxx', 'x..........x', 'x..........x', 'x..........x', 'x..........x', 'x..........x',
               'x..........x', 'x..........x', 'xxxxxxxxxxxx', '............'),
    'shpfil': ('aaaaaaaaaaaa', 'aaaaaaaaaaaa', 'aaaaaaaaaaaa', 'aaaaaaaaaaaa', 'aaaaaaaaaaaa', 'aaaaaaaaaaaa',
               'aaaaaaaaaaaa', 'aaaaaaaaaaaa', 'aaaaaaaaaaaa', '............'),
}
OPTION_GLYPH_COLOURS = {'x': WHITE, 'a': ACCENT}


def option_button(name, state):
    """An option button: the glyph on a plate, sunken and marked when chosen."""
    if name.startswith('txt'):
        width, height = TEXT_BUTTON_SIZE
    elif name.startswith('sel'):
        width, height = CELL_WIDTH, CELL_HEIGHT
    else:
        width, height = OPTION_BUTTON_WIDTH, OPTION_BUTTON_HEIGHT
    p = Picture(width, height, BACKGROUND)
    cell_plate(p, state, width, height)
    glyph = OPTION_GLYPHS[name]
    left = (width - len(glyph[0])) // 2
    top = (height - len(glyph)) // 2
    shift = 1 if state in ('D', 'F') else 0
    for row, line in enumerate(glyph):
        for col, ch in enumerate(line):
            if ch != '.':
                colour = GREY if state == 'X' else OPTION_GLYPH_COLOURS[ch]
                p.set(left + col + shift, top + row + shift, colour)
    return p


def check_mark(name, state):
    """A check button's mark: a round one (radio style, blue or black dot)
    or a square box with a tick; filled when chosen, lit under the pointer."""
    p = Picture(MARK_SIZE, MARK_SIZE, PLATE)
    ring = {'U': EDGE_LIGHT, 'D': EDGE_DARK, 'F': WHITE, 'O': WHITE, 'X': GREY}[state]
    inside = PLATE_DARK if state != 'O' else PLATE_LIGHT
    centre = (MARK_SIZE - 1) / 2
    for y in range(MARK_SIZE):
        for x in range(MARK_SIZE):
            if name == 'check':
                edge = x in (1, MARK_SIZE - 2) or y in (1, MARK_SIZE - 2)
                inner = 1 < x < MARK_SIZE - 2 and 1 < y < MARK_SIZE - 2
            else:
                d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
                edge = 4.5 <= d <= 5.5
                inner = d < 4.5
            if edge:
                p.set(x, y, ring)
            elif inner:
                p.set(x, y, inside)
    if state in ('F', 'D'):
        if name == 'check':
            for i, (x, y) in enumerate(((3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (8, 4))):
                p.set(x, y, ACCENT)
                p.set(x, y - 1, ACCENT)
        else:
            dot = (60, 120, 230) if name == 'radblu' else (0, 0, 0)
            if name == 'radblk' and state == 'F':
                dot = WHITE
            for y in range(MARK_SIZE):
                for x in range(MARK_SIZE):
                    if ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5 <= 2.6:
                        p.set(x, y, dot)
    return p


def option_page_area():
    """Behind an option page: the tools area's well, its lower part."""
    p = Picture(OPTION_PAGE_WIDTH, OPTION_PAGE_HEIGHT, BACKGROUND)
    for y in range(OPTION_PAGE_HEIGHT):
        t = (107 + y) / (HOST_HEIGHT - 1)
        p.rect(0, y, OPTION_PAGE_WIDTH - 1, y, mix(PLATE_DARK, BACKGROUND, t))
    return p


def write_option_page_art(folder):
    """The tool option pages' art."""
    for state in 'UDFOX':
        for name in OPTION_GLYPHS:
            write_bmp24(os.path.join(folder, f'{name}{state}.bmp'), option_button(name, state))
        for name in ('radblk', 'radblu', 'check'):
            write_bmp24(os.path.join(folder, f'{name}{state}.bmp'), check_mark(name, state))
    area = option_page_area()
    write_bmp24(os.path.join(folder, 'option_page.bmp'), area)
    write_bmp8(os.path.join(folder, 'option_page08.bmp'), area)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources', 'panel')
    os.makedirs(folder, exist_ok=True)
    for base, caption in TABS:
        for state in 'UDFOX':
            picture = tab(caption, state)
            write_bmp24(os.path.join(folder, f'{base}24{state}.bmp'), picture)
            write_bmp8(os.path.join(folder, f'{base}08{state}.bmp'), picture)
    for deep, palette, title in TITLES:
        for state in 'FO':
            picture = title_plate(title, state)
            write_bmp24(os.path.join(folder, f'{deep}24{state}.bmp'), picture)
            write_bmp8(os.path.join(folder, f'{palette}{state}.bmp'), picture)
    for state in 'UDFOX':
        write_bmp24(os.path.join(folder, f'rmbutt{state}.bmp'), text_button(state))
        write_bmp24(os.path.join(folder, f'lb{state}.bmp'), list_tile(state))
        write_bmp24(os.path.join(folder, f'rmpageu{state}.bmp'), arrow(True, state))
        write_bmp24(os.path.join(folder, f'rmpaged{state}.bmp'), arrow(False, state))
        write_bmp24(os.path.join(folder, f'drop{state}.bmp'), drop_button(120, state))
        write_bmp24(os.path.join(folder, f'sdrop{state}.bmp'), drop_button(60, state))
    write_bmp24(os.path.join(folder, 'panel_art.bmp'), panel_art())
    for state in 'UDFOX':
        for name in GLYPHS:
            write_bmp24(os.path.join(folder, f'{name}{state}.bmp'), tool_cell(name, state))
        write_bmp24(os.path.join(folder, f'clrpick{state}.bmp'), colour_cell(state))
        for number in range(1, 11):
            write_bmp24(os.path.join(folder, f'brush{number}{state}.bmp'), brush_preset(number, state))
    area = tools_area()
    write_bmp24(os.path.join(folder, 'tools_area.bmp'), area)
    write_bmp8(os.path.join(folder, 'tools_area08.bmp'), area)
    write_bmp24(os.path.join(folder, 'slider_thumb.bmp'), slider_thumb())
    for number, shade in TRACKS:
        write_bmp24(os.path.join(folder, f'slider_track{number}.bmp'), slider_track(shade))
    # The share and acquire pages.
    write_share_acquire_art(folder)
    # The tool option pages (brush, selection, wand, fill, shape, line, text, zoom).
    write_option_page_art(folder)
    # The fix-by-example and device correction pages.
    write_fix_page_art(folder)


if __name__ == '__main__':
    main()
