#!/usr/bin/env python3
"""Draws the demo's own media for the sample campaign: the food it sells (burger, fries, shake, coffee, burrito),
its heroes, thumbnails and suggestions in flat shapes, and the frames of its clips. The sample's media lists name
the files; each is drawn by its file name below the output folder, a clip as a folder of numbered frames that
campaign_media encodes. A picture or clip the demo shows is drawn at the size of the area that shows it, so that
none is stretched up; the sample's own pictures and clip, which the demo lists but does not show, stay small. The
words the campaign lays over a picture get a plain ground of their own, clear of the food. The order
rows' pictures that the catalog names are drawn below "menu" in the output folder. A listed medium with no drawing
here is named on stderr and left out: campaign_media stripes it, and the demo media test fails.

Usage: make_sample_food_images.py <sample campaign folder> <output folder>
"""
import functools
import json
import math
import multiprocessing
import os
import sys
from pathlib import Path

from make_payment_images import ADVANCE, GLYPHS
from png_file import write_png, write_png_rows

WIDTH, HEIGHT = 320, 180
# Shapes are drawn this many times larger and averaged down, for smooth edges (the averaging adds pairs: 2).
FINE = 2

BUN = (222, 152, 62)
BUN_DARK = (186, 112, 40)
SEED = (250, 240, 205)
PATTY = (102, 56, 32)
CHEESE = (252, 196, 32)
LETTUCE = (96, 176, 58)
TOMATO = (222, 56, 42)
RED = (206, 36, 40)
YELLOW = (252, 204, 40)
WHITE = (255, 255, 255)
CREAM = (250, 238, 214)
BROWN = (92, 54, 30)
CUP = (245, 245, 240)
TORTILLA = (236, 200, 132)
FOIL = (196, 202, 210)
PINK = (246, 160, 190)
STEAM = (214, 214, 214)

LETTERS = dict(GLYPHS, **{"!": [[(2, 0), (2, 4)], [(2, 5.6), (2, 6)]]})


class Canvas:
    """RGB rows that shapes fill span by span, at FINE times the picture's size. Shapes are placed in the picture's
    own units (width by height); the picture is drawn `shown` pixels wide, the width a screen shows it at."""
    shown = None

    def __init__(self, background, width=WIDTH, height=HEIGHT):
        self.place(width, height)
        self.rows = [bytearray(bytes(background) * self.width) for _ in range(self.height)]

    def place(self, width, height):
        scale = Canvas.shown / width if Canvas.shown else 1
        self.size = (round(width * scale), round(height * scale))
        self.fine = FINE * scale
        self.width, self.height = self.size[0] * FINE, self.size[1] * FINE

    def span(self, y, left, right, colour):
        if 0 <= y < self.height:
            left, right = max(0, int(round(left))), min(self.width, int(round(right)))
            if right > left:
                self.rows[y][left * 3:right * 3] = bytes(colour) * (right - left)

    def shape(self, top, bottom, extent, colour):
        """Fills each fine row between top and bottom (picture units) over the x ranges extent(y) gives."""
        fine = self.fine
        for y in range(max(0, int(top * fine)), min(self.height, int(math.ceil(bottom * fine)))):
            for left, right in extent((y + 0.5) / fine):
                self.span(y, left * fine, right * fine, colour)

    def ellipse(self, cx, cy, rx, ry, colour, top=None, bottom=None):
        def extent(y):
            d = 1 - ((y - cy) / ry) ** 2
            return [(cx - rx * math.sqrt(d), cx + rx * math.sqrt(d))] if d > 0 else []
        self.shape(cy - ry if top is None else top, cy + ry if bottom is None else bottom, extent, colour)

    def rect(self, left, top, right, bottom, colour, radius=0):
        def extent(y):
            inset = 0
            corner = max(top + radius - y, y - (bottom - radius), 0)
            if radius and corner:
                inset = radius - math.sqrt(max(0, radius * radius - corner * corner))
            return [(left + inset, right - inset)]
        self.shape(top, bottom, extent, colour)

    def polygon(self, points, colour):
        def extent(y):
            crossings = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= y) != (by <= y):
                    crossings.append(ax + (y - ay) * (bx - ax) / (by - ay))
            crossings.sort()
            return list(zip(crossings[0::2], crossings[1::2]))
        self.shape(min(p[1] for p in points), max(p[1] for p in points), extent, colour)

    def line(self, ax, ay, bx, by, thickness, colour):
        length = math.hypot(bx - ax, by - ay) or 1
        nx, ny = -(by - ay) / length * thickness / 2, (bx - ax) / length * thickness / 2
        self.polygon([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)], colour)
        for x, y in ((ax, ay), (bx, by)):
            self.ellipse(x, y, thickness / 2, thickness / 2, colour)

    def text(self, lines, cx, top, width, colour, shadow=None):
        """Centred lines of capitals, as large as the widest line allows within width."""
        unit = min(5.0, width / ((max(len(line) for line in lines) - 1) * ADVANCE + 4))
        for number, words in enumerate(lines):
            left = cx - ((len(words) - 1) * ADVANCE + 4) * unit / 2
            y = top + number * 8.5 * unit
            for offset, paint in ((unit * 0.35, shadow), (0, colour)):
                if paint is None:
                    continue
                for index, char in enumerate(words):
                    for stroke in LETTERS[char]:
                        for (ax, ay), (bx, by) in zip(stroke, stroke[1:]):
                            self.line(left + (index * ADVANCE + ax) * unit + offset, y + ay * unit + offset,
                                      left + (index * ADVANCE + bx) * unit + offset, y + by * unit + offset,
                                      unit * 0.9, paint)

    def averaged(self):
        """RGB rows with each FINE by FINE block averaged into one pixel. A fine row is read as one large integer of
        16-bit lanes, a byte in each, so that one addition adds every channel of a row: the block's two rows are
        added, then each pixel into the lanes of the pixel on its right, 3 lanes (48 bits) on; a shift by 2 divides by
        4, and a lane's low byte is then the block's average, whatever the shift brings down from the lane above."""
        width = self.size[0]
        spread = bytearray(2 * self.width * 3)
        rows = []
        for y in range(0, self.height, FINE):
            total = 0
            for fine in self.rows[y:y + FINE]:
                spread[1::2] = fine
                total += int.from_bytes(spread, "big")
            total += total >> 48
            low = (total >> 2).to_bytes(len(spread), "big")[1::2]
            # The block's sum stands in its right pixel.
            row = bytearray(width * 3)
            for channel in range(3):
                row[channel::3] = low[3 + channel::6]
            rows.append(bytes(row))
        return rows

    def write(self, path):
        path.parent.mkdir(parents=True, exist_ok=True)
        write_png_rows(path, self.size[0], self.size[1], self.averaged())

    def write_disc(self, path):
        """Writes only the round plate in the middle, transparent around it, as the order rows show a picture."""
        path.parent.mkdir(parents=True, exist_ok=True)
        rows = self.averaged()
        width, height = self.size
        radius = min(width, height) / 2 - 1

        def pixel(x, y):
            red, green, blue = rows[int(y)][int(x) * 3:int(x) * 3 + 3]
            coverage = max(0.0, min(1.0, radius + 0.5 - math.hypot(x - width / 2, y - height / 2)))
            return (red, green, blue, int(round(255 * coverage)))
        write_png(path, width, height, pixel)


class Recording(Canvas):
    """Shapes placed as on a canvas of that size, their spans kept to be filled on canvases of that size later,
    moved: a clip's parts are placed once for all its frames. The shapes must lie inside the canvas."""

    def __init__(self, width=WIDTH, height=HEIGHT):
        self.place(width, height)
        self.spans = []

    def span(self, y, left, right, colour):
        self.spans.append((y, left, right, colour))

    def paint(self, canvas, dx, dy):
        """Fills the spans on the canvas, moved by dx and dy picture units (dy to the nearest fine row)."""
        across, down = dx * self.fine, round(dy * self.fine)
        for y, left, right, colour in self.spans:
            canvas.span(y + down, left + across, right + across, colour)


# Each food fills a box `size` high centred on (cx, cy).
def burger(canvas, cx, cy, size):
    s = size / 100
    canvas.rect(cx - 46 * s, cy + 22 * s, cx + 46 * s, cy + 44 * s, BUN, radius=10 * s)
    canvas.rect(cx - 50 * s, cy + 8 * s, cx + 50 * s, cy + 26 * s, PATTY, radius=9 * s)
    canvas.polygon([(cx - 50 * s, cy + 4 * s), (cx + 50 * s, cy + 4 * s), (cx + 30 * s, cy + 18 * s),
                    (cx + 16 * s, cy + 8 * s), (cx - 10 * s, cy + 20 * s), (cx - 28 * s, cy + 8 * s)], CHEESE)
    canvas.rect(cx - 44 * s, cy - 4 * s, cx + 44 * s, cy + 6 * s, TOMATO, radius=4 * s)
    for i in range(7):
        canvas.ellipse(cx - 45 * s + i * 15 * s, cy - 5 * s, 9 * s, 6 * s, LETTUCE)
    canvas.ellipse(cx, cy - 6 * s, 48 * s, 44 * s, BUN, bottom=cy - 6 * s)
    for dx, dy in ((-22, -30), (-4, -38), (16, -32), (30, -20), (-32, -16), (6, -22), (-14, -20)):
        canvas.ellipse(cx + dx * s, cy + dy * s, 3.5 * s, 2 * s, SEED)


def fries(canvas, cx, cy, size):
    s = size / 100
    for i, tilt in enumerate((-8, -3, 2, -5, 6, 1, 9)):
        x = cx - 24 * s + i * 8 * s
        top = cy - (42 - (i % 3) * 7) * s
        canvas.polygon([(x - 3.5 * s, cy), (x + 3.5 * s, cy), (x + 3.5 * s + tilt * s, top),
                        (x - 3.5 * s + tilt * s, top)], YELLOW if i % 2 else (240, 186, 30))
    canvas.polygon([(cx - 34 * s, cy - 12 * s), (cx + 34 * s, cy - 12 * s), (cx + 26 * s, cy + 48 * s),
                    (cx - 26 * s, cy + 48 * s)], RED)
    canvas.ellipse(cx, cy - 12 * s, 34 * s, 12 * s, RED, top=cy - 12 * s)
    canvas.ellipse(cx, cy + 16 * s, 14 * s, 14 * s, YELLOW)
    canvas.ellipse(cx, cy + 16 * s, 8 * s, 8 * s, RED)


def shake(canvas, cx, cy, size):
    s = size / 100
    canvas.line(cx + 4 * s, cy - 22 * s, cx + 20 * s, cy - 50 * s, 6 * s, RED)
    canvas.polygon([(cx - 24 * s, cy - 14 * s), (cx + 24 * s, cy - 14 * s), (cx + 16 * s, cy + 44 * s),
                    (cx - 16 * s, cy + 44 * s)], PINK)
    for offset in (6, 22):
        canvas.polygon([(cx - 23 * s + offset * 0.1 * s, cy + (offset - 4) * s),
                        (cx + 23 * s - offset * 0.1 * s, cy + (offset - 4) * s),
                        (cx + 22 * s - offset * 0.1 * s, cy + offset * s),
                        (cx - 22 * s + offset * 0.1 * s, cy + offset * s)], (232, 128, 164))
    canvas.rect(cx - 20 * s, cy + 42 * s, cx + 20 * s, cy + 48 * s, (232, 128, 164), radius=2 * s)
    for dx, dy, r in ((-14, -18, 12), (12, -18, 12), (0, -24, 14), (-4, -34, 10)):
        canvas.ellipse(cx + dx * s, cy + dy * s, r * s, r * 0.8 * s, WHITE)
    canvas.ellipse(cx + 2 * s, cy - 44 * s, 6 * s, 6 * s, TOMATO)


def coffee(canvas, cx, cy, size):
    s = size / 100
    for i in (-1, 0, 1):
        x = cx + i * 12 * s
        for k in range(4):
            canvas.line(x + (4 if k % 2 else -4) * s, cy - (20 + k * 7) * s,
                        x + (-4 if k % 2 else 4) * s, cy - (27 + k * 7) * s, 3.5 * s, STEAM)
    canvas.ellipse(cx, cy + 40 * s, 46 * s, 9 * s, (228, 228, 222))
    canvas.ellipse(cx + 28 * s, cy + 10 * s, 14 * s, 14 * s, CUP)
    canvas.ellipse(cx + 28 * s, cy + 10 * s, 7 * s, 7 * s, canvas_background(canvas, cx + 28 * s, cy + 10 * s))
    canvas.rect(cx - 30 * s, cy - 10 * s, cx + 30 * s, cy + 38 * s, CUP, radius=12 * s)
    canvas.rect(cx - 30 * s, cy - 10 * s, cx + 30 * s, cy + 10 * s, CUP)
    canvas.ellipse(cx, cy - 10 * s, 30 * s, 7 * s, CUP)
    canvas.ellipse(cx, cy - 10 * s, 25 * s, 5 * s, BROWN)
    canvas.rect(cx - 30 * s, cy + 6 * s, cx + 30 * s, cy + 14 * s, RED)


def burrito(canvas, cx, cy, size):
    s = size / 100
    angle = -0.35
    ux, uy = math.cos(angle), math.sin(angle)
    vx, vy = -uy, ux

    def at(u, v):
        return (cx + (u * ux + v * vx) * s, cy + (u * uy + v * vy) * s)
    canvas.polygon([at(-52, -22), at(30, -22), at(30, 22), at(-52, 22)], TORTILLA)
    canvas.polygon([at(-58, -20), at(-20, -24), at(-20, 24), at(-58, 20)], FOIL)
    for v in (-12, 0, 12):
        canvas.line(*at(-56, v), *at(-24, v + 2), 1.5 * s, (160, 168, 178))
    canvas.ellipse(*at(32, 0), 14 * s, 24 * s, TORTILLA)
    canvas.ellipse(*at(34, 0), 10 * s, 19 * s, (252, 226, 120))
    for u, v, colour in ((32, -10, TOMATO), (36, 6, LETTUCE), (30, 10, (250, 250, 240)), (37, -3, TOMATO),
                         (31, 0, CHEESE)):
        canvas.ellipse(*at(u, v), 3.5 * s, 3.5 * s, colour)
    canvas.line(*at(-14, -20), *at(-6, 20), 2 * s, (214, 172, 104))
    canvas.line(*at(4, -21), *at(12, 19), 2 * s, (214, 172, 104))


def canvas_background(canvas, x, y):
    row = canvas.rows[min(canvas.height - 1, int(y * canvas.fine))]
    at = min(canvas.width - 1, int(x * canvas.fine)) * 3
    return tuple(row[at:at + 3])


FOODS = {"burger": burger, "fries": fries, "shake": shake, "coffee": coffee, "burrito": burrito}


def plate(foods, background, size=150):
    """One or more foods side by side on a plain background."""
    canvas = Canvas(background)
    step = WIDTH / (len(foods) + 1)
    for index, food in enumerate(foods):
        FOODS[food](canvas, step * (index + 1), HEIGHT / 2 + 4, size / max(1, len(foods) * 0.8))
    return canvas


def labelled_plate(foods, background, label):
    """A plate with a band low across it, where the offer's light caption stands."""
    return banded_plate(foods, background, label, 0.77, 0.89)


def banded_plate(foods, background, label, top, bottom):
    """A plate with a band across it between the two shares of its height, for a light caption."""
    canvas = plate(foods, background)
    canvas.rect(0, HEIGHT * top, WIDTH, HEIGHT * bottom, label)
    return canvas


def hero(foods, lines, background, band, width=WIDTH):
    """The daypart's welcome, 180 high and as wide as its area's shape asks."""
    canvas = Canvas(background, width, HEIGHT)
    canvas.ellipse(width - 40, HEIGHT - 10, 100, 80, band)
    for index, food in enumerate(foods):
        FOODS[food](canvas, 62 + index * 110, 90, 80)
    # Low on the left: clear of the captions that the templates put across the top, and of the Learn-more button
    # that the playlists put low on the right (from x = 200).
    canvas.text(lines, 96, 140, 150, WHITE, shadow=BROWN)
    return canvas


TALL_WIDTH, TALL_HEIGHT = 270, 320


def tall_hero(foods, lines, background, band):
    """A portrait hero: the words across the top, the foods one above the other, the bottom right left free for
    the button."""
    canvas = Canvas(background, TALL_WIDTH, TALL_HEIGHT)
    canvas.ellipse(TALL_WIDTH - 30, TALL_HEIGHT - 20, 120, 110, band)
    canvas.text(lines, TALL_WIDTH / 2, 18, 220, WHITE, shadow=BROWN)
    for index, food in enumerate(foods):
        FOODS[food](canvas, TALL_WIDTH / 2 + (index * 2 - 1) * 40, 120 + index * 95, 100)
    return canvas


def tall_plate(food, background):
    canvas = Canvas(background, TALL_WIDTH, TALL_HEIGHT)
    FOODS[food](canvas, TALL_WIDTH / 2, TALL_HEIGHT / 2, 200)
    return canvas


def shaped_plate(food, background, width, height, size, cy=None, band=None):
    """One food on a picture of the shape of the area that shows it, centred across and at cy down; band is the
    (top, bottom) of a dark strip where a light caption stands."""
    canvas = Canvas(background, width, height)
    if band:
        canvas.rect(0, band[0], width, band[1], (40, 52, 92))
    FOODS[food](canvas, width / 2, height / 2 if cy is None else cy, size)
    return canvas


def shaped_hero(foods, background, width, height, top):
    """Foods side by side below a yellow strip at the top, where the show's dark title stands, set apart from the
    cream pictures of the slider above."""
    canvas = Canvas(background, width, height)
    canvas.ellipse(width - 30, height - 10, width * 0.45, height * 0.4, (64, 134, 190))
    canvas.rect(0, top[0], width, top[1], YELLOW)
    step = width / (len(foods) + 1)
    for index, food in enumerate(foods):
        FOODS[food](canvas, step * (index + 1), (top[1] + height) / 2, (height - top[1]) * 0.6)
    return canvas


# The 5.6 offers' area beside its tabs is portrait: 247 x 320 beside three tabs, 162 x 320 beside two. The words
# stand low: the caption from 44 up, the price and the button from 10 up.
TAB, NARROW_TAB = (247, 320), (162, 320)
# The drive-thru's lunch slider and show fill 1080 x 960; the caption stands at the top, the price and the button
# low.
DRIVE_THRU = (270, 240)
# The drive-thru's offers beside their tabs, and its suggestion's square.
SQUARE = (240, 240)
# The 5.6 sidebar's halves, 480 x 460, the upper one under a banner over its top eighth; the suggestion's price
# stands low on it.
SIDE = (240, 230)
# The suggestion bars' picture: 100 x 90 on the 5.6 stall, 100 x 100 on the drive-thru.
BAR = (200, 190)


def stacked_plates(foods, background, width, height, size, top):
    """Foods one above the other on a portrait picture, the first centred at top down, each a size further down."""
    canvas = Canvas(background, width, height)
    for index, food in enumerate(foods):
        FOODS[food](canvas, width / 2, top + index * size * 1.25, size)
    return canvas


def shaped_plates(foods, background, width, height, size, cy=None):
    """Foods side by side on a picture of the shape of the area that shows it."""
    canvas = Canvas(background, width, height)
    step = width / (len(foods) + 1)
    for index, food in enumerate(foods):
        FOODS[food](canvas, step * (index + 1), height / 2 if cy is None else cy, size)
    return canvas


MENU_SIZE = 90


def menu_disc(food):
    """The order row's picture: the food on a white plate, as large as the row's round picture."""
    canvas = Canvas(CREAM, MENU_SIZE, MENU_SIZE)
    canvas.ellipse(MENU_SIZE / 2, MENU_SIZE / 2, 44, 44, (245, 245, 240))
    canvas.ellipse(MENU_SIZE / 2, MENU_SIZE / 2, 36, 36, WHITE)
    FOODS[food](canvas, MENU_SIZE / 2, MENU_SIZE / 2 + 2, 62)
    return canvas


def background():
    canvas = Canvas(CREAM)
    cell = 20
    for row in range(2):
        for column in range(WIDTH // cell):
            if (row + column) % 2 == 0:
                canvas.rect(column * cell, HEIGHT - (row + 1) * cell, (column + 1) * cell, HEIGHT - row * cell,
                            (214, 70, 60))
    canvas.rect(0, 0, WIDTH, 10, (214, 70, 60))
    return canvas


def learn_more():
    canvas = Canvas((214, 70, 60))
    canvas.rect(14, 40, WIDTH - 14, HEIGHT - 40, YELLOW, radius=30)
    canvas.text(["LEARN MORE"], WIDTH / 2 - 20, 74, 210, BROWN)
    canvas.polygon([(WIDTH - 56, 72), (WIDTH - 34, 90), (WIDTH - 56, 108)], BROWN)
    return canvas


# Where the clip's food stands once it has slid in.
CLIP_FOOD = (90, 96)


@functools.lru_cache(maxsize=4)
def clip_parts(food, words, shown):
    """The clip's food, standing where it ends, and its words, placed once for every frame of that width."""
    food_part, words_part = Recording(), Recording()
    FOODS[food](food_part, CLIP_FOOD[0], CLIP_FOOD[1], 110)
    words_part.text(list(words), 236, 40, 140, WHITE, shadow=BROWN)
    return food_part, words_part


def clip_frame(food, words, background, index, count):
    """The food slides in from the left and bobs; the words drop in once it stands."""
    canvas = Canvas(background)
    canvas.rect(0, HEIGHT - 34, WIDTH, HEIGHT, (250, 204, 60))
    t = index / count
    food_part, words_part = clip_parts(food, tuple(words), Canvas.shown)
    food_part.paint(canvas, (min(1.0, t * 2.5) - 1) * 150, 6 * math.sin(t * 4 * math.pi))
    if t > 0.3:
        words_part.paint(canvas, 0, -max(0.0, 1 - (t - 0.3) * 6) * 40)
    return canvas


CLIP_FRAMES = 96
# The words drawn into each picture and clip, which a Spanish screen shows in Spanish.
WORDS = {
    "breakfast-hero.png": ["BREAKFAST"], "breakfast-hero-es.png": ["DESAYUNO"],
    "breakfast-hero-wait.png": ["BREAKFAST"], "breakfast-hero-wait-es.png": ["DESAYUNO"],
    "breakfast-hero-eat.png": ["BREAKFAST"], "breakfast-hero-eat-es.png": ["DESAYUNO"],
    "breakfast-hero-tall.png": ["BREAKFAST"], "breakfast-hero-tall-es.png": ["DESAYUNO"],
    "lunch-hero.png": ["LUNCH"], "lunch-hero-es.png": ["COMIDA"],
    "lunch-hero-wait.png": ["LUNCH"], "lunch-hero-wait-es.png": ["COMIDA"],
    "lunch-hero-eat.png": ["LUNCH"], "lunch-hero-eat-es.png": ["COMIDA"],
    "learn-more.png": ["LEARN MORE"],
    "lunch-promo.mp4": ["LUNCH", "DEALS!"], "lunch-promo-es.mp4": ["OFERTAS", "DE COMIDA"],
    "lunch-clip.mp4": ["FRESH", "FRIES!"],
}
BREAKFAST = ((236, 132, 40), (250, 196, 64))
LUNCH = ((36, 96, 150), (64, 134, 190))
# The areas that show the pictures, in pixels: each picture is drawn at the size of the largest area that shows it,
# in units of its own (the shape of the area) that place its shapes.
SCREEN = (1920, 1080)
WIDE = (1920, 920)        # the 5.6 menu slider and the show while the customer eats
WAIT = (1440, 920)        # the 5.6 show beside the sidebar
TAB_AREA, NARROW_TAB_AREA = (710, 920), (466, 920)
THUMB = (540, 338)        # a tab, 5.6 and drive-thru
SIDE_AREA = (480, 460)    # a half of the 5.6 sidebar
BAR_AREA = (105, 100)     # a suggestion bar's picture
TALL = (1080, 1280)       # the drive-thru's breakfast show
SPECIAL = (569, 640)      # the drive-thru's breakfast specials beside their tabs
DRIVE_THRU_AREA = (1080, 960)  # the drive-thru's lunch slider and show
TALL_SCREEN = (1080, 1920)     # the drive-thru's learn-more modals
PORTRAIT = (270, 480)
OFFER = (708, 708)        # the drive-thru's offers beside their tabs
SUGGESTION = (654, 654)   # the drive-thru's suggestion
SHAKE_BAND = (40, 52, 92)


def sized(area, draw):
    return (area[0], draw)


def heroes(name, foods, english, spanish, colours):
    """The welcome picture in both languages for the full screen, beside the sidebar and while the customer eats."""
    made = {}
    for suffix, area, width in (("", SCREEN, WIDTH), ("-wait", WAIT, 282), ("-eat", WIDE, 376)):
        for words, language in ((english, ""), (spanish, "-es")):
            made[f"{name}{suffix}{language}.png"] = sized(
                area, lambda foods=foods, words=words, width=width: hero(foods, [words], *colours, width=width))
    return made


PICTURES = {
    "background.png": sized(SCREEN, background),
    **heroes("breakfast-hero", ["coffee", "burrito"], "BREAKFAST", "DESAYUNO", BREAKFAST),
    **heroes("lunch-hero", ["burger", "fries"], "LUNCH", "COMIDA", LUNCH),
    "breakfast-hero-tall.png": sized(TALL, lambda: tall_hero(["coffee", "burrito"], ["BREAKFAST"], *BREAKFAST)),
    "breakfast-hero-tall-es.png": sized(TALL, lambda: tall_hero(["coffee", "burrito"], ["DESAYUNO"], *BREAKFAST)),
    "coffee-tall.png": sized(TALL, lambda: tall_plate("coffee", CREAM)),
    "burrito-tall.png": sized(TALL, lambda: tall_plate("burrito", CREAM)),
    # The sample's own pictures, which the demo lists but shows in the shapes below.
    "burger.png": lambda: plate(["burger"], CREAM),
    "fries.png": lambda: plate(["fries"], CREAM),
    "shake.png": lambda: labelled_plate(["shake"], CREAM, SHAKE_BAND),
    "coffee.png": lambda: plate(["coffee"], CREAM),
    "burrito.png": lambda: plate(["burrito"], CREAM),
    "learn-more.png": learn_more,
    "shake-plain.png": lambda: plate(["shake"], CREAM),
    "ss-shake.png": lambda: plate(["shake"], (255, 228, 236)),
    # The full screen: a picture with its caption, and the learn-more modals under their titles.
    # The caption and the price stand low across it, below the cup.
    "coffee-full.png": sized(SCREEN, lambda: shaped_plate("coffee", CREAM, WIDTH, HEIGHT, 110, cy=62)),
    "breakfast-modal.png": sized(SCREEN, lambda: shaped_plates(["coffee", "burrito"], BREAKFAST[1], WIDTH, HEIGHT,
                                                               90, cy=104)),
    "burger-modal.png": sized(SCREEN, lambda: shaped_plate("burger", CREAM, WIDTH, HEIGHT, 100, cy=94)),
    # The drive-thru's portrait screen: the title or caption across the top, the price low, right of the back arrow.
    "breakfast-modal-tall.png": sized(TALL_SCREEN, lambda: stacked_plates(["coffee", "burrito"], BREAKFAST[1],
                                                                          *PORTRAIT, 120, 190)),
    "burger-modal-tall.png": sized(TALL_SCREEN, lambda: shaped_plate("burger", CREAM, *PORTRAIT, 190, cy=250)),
    # The 5.6 menu slider: the caption and the price low on the left, the button low on the right.
    "burger-wide.png": sized(WIDE, lambda: shaped_plate("burger", CREAM, 376, 180, 120, cy=80)),
    "fries-wide.png": sized(WIDE, lambda: shaped_plate("fries", CREAM, 376, 180, 116, cy=76)),
    "shake-wide.png": sized(WIDE, lambda: shaped_plate("shake", CREAM, 376, 180, 120, cy=76, band=(134, 158))),
    "burrito-wide.png": sized(WIDE, lambda: shaped_plate("burrito", CREAM, 376, 180, 130, cy=80)),
    "coffee-wide.png": sized(WIDE, lambda: shaped_plate("coffee", CREAM, 376, 180, 110, cy=74)),
    "burger-tab.png": sized(TAB_AREA, lambda: shaped_plate("burger", CREAM, *TAB, 190, cy=130)),
    "fries-tab.png": sized(TAB_AREA, lambda: shaped_plate("fries", CREAM, *TAB, 180, cy=130)),
    "shake-tab.png": sized(TAB_AREA, lambda: shaped_plate("shake", CREAM, *TAB, 200, cy=130, band=(250, 284))),
    "burrito-tab.png": sized(NARROW_TAB_AREA, lambda: shaped_plate("burrito", CREAM, *NARROW_TAB, 100, cy=140)),
    "coffee-tab.png": sized(NARROW_TAB_AREA, lambda: shaped_plate("coffee", CREAM, *NARROW_TAB, 130, cy=140)),
    "thumb-burger.png": sized(THUMB, lambda: shaped_plate("burger", (255, 232, 190), 320, 200, 160, cy=104)),
    "fries-thumb.png": sized(THUMB, lambda: shaped_plate("fries", CREAM, 320, 200, 150, cy=104)),
    "shake-thumb.png": sized(THUMB, lambda: shaped_plate("shake", CREAM, 320, 200, 150, cy=104)),
    "coffee-thumb.png": sized(THUMB, lambda: shaped_plate("coffee", CREAM, 320, 200, 150, cy=104)),
    "burrito-thumb.png": sized(THUMB, lambda: shaped_plate("burrito", CREAM, 320, 200, 150, cy=100)),
    "shake-side.png": sized(SIDE_AREA, lambda: shaped_plate("shake", CREAM, *SIDE, 170, cy=120)),
    "fries-side.png": sized(SIDE_AREA, lambda: shaped_plate("fries", CREAM, *SIDE, 170, cy=120)),
    "ss-default.png": sized(SIDE_AREA, lambda: shaped_plates(["fries", "shake"], CREAM, *SIDE, 110)),
    "ss-shake-side.png": sized(SIDE_AREA, lambda: shaped_plate("shake", (255, 228, 236), *SIDE, 130, cy=108)),
    "ss-coffee.png": sized(SIDE_AREA, lambda: shaped_plate("coffee", (236, 224, 210), *SIDE, 150, cy=128)),
    # One thumbnail stands for every suggestion: the add-ons they offer.
    "ss-thumb.png": sized(BAR_AREA, lambda: shaped_plates(["fries", "shake", "coffee"], (255, 232, 190), *BAR, 70)),
    "burrito-special.png": sized(SPECIAL, lambda: shaped_plate("burrito", CREAM, 270, 304, 170, cy=160)),
    "coffee-special.png": sized(SPECIAL, lambda: shaped_plate("coffee", CREAM, 270, 304, 170, cy=160)),
    # The drive-thru's lunch: the caption at the top, the price and the button low.
    "burger-drivethru.png": sized(DRIVE_THRU_AREA, lambda: shaped_plate("burger", CREAM, *DRIVE_THRU, 125, cy=128)),
    "fries-drivethru.png": sized(DRIVE_THRU_AREA, lambda: shaped_plate("fries", CREAM, *DRIVE_THRU, 150, cy=115)),
    "shake-drivethru.png": sized(DRIVE_THRU_AREA, lambda: shaped_plate("shake", CREAM, *DRIVE_THRU, 120, cy=134,
                                                                       band=(6, 36))),
    "coffee-drivethru.png": sized(DRIVE_THRU_AREA, lambda: shaped_plate("coffee", CREAM, *DRIVE_THRU, 160)),
    "burrito-drivethru.png": sized(DRIVE_THRU_AREA, lambda: shaped_plate("burrito", CREAM, *DRIVE_THRU, 160)),
    "lunch-hero-drivethru.png": sized(DRIVE_THRU_AREA, lambda: shaped_hero(["burger", "fries"], LUNCH[0], *DRIVE_THRU,
                                                                           (0, 42))),
    "coffee-square.png": sized(OFFER, lambda: shaped_plate("coffee", CREAM, *SQUARE, 180)),
    "fries-square.png": sized(OFFER, lambda: shaped_plate("fries", CREAM, *SQUARE, 180)),
    "shake-square.png": sized(OFFER, lambda: shaped_plate("shake", CREAM, *SQUARE, 180)),
    "ss-shake-square.png": sized(SUGGESTION, lambda: shaped_plate("shake", (255, 228, 236), *SQUARE, 180)),
}
# The attract clip fills the screen: its frames are drawn at the screen's size, as a picture is. The sample's own
# clip, which the demo lists but does not show, stays small.
CLIPS = {
    "lunch-promo.mp4": (SCREEN[0], "burger", WORDS["lunch-promo.mp4"], (196, 36, 40)),
    "lunch-promo-es.mp4": (SCREEN[0], "burger", WORDS["lunch-promo-es.mp4"], (196, 36, 40)),
    "lunch-clip.mp4": (None, "fries", WORDS["lunch-clip.mp4"], (40, 110, 170)),
}


def draw(job):
    """Draws one listed medium below the output folder, or one frame of a clip into the clip's folder."""
    base, path, frame = job
    if base in CLIPS:
        Canvas.shown, food, words, colour = CLIPS[base]
        clip_frame(food, words, colour, frame, CLIP_FRAMES).write(path / f"{frame:04d}.png")
        return
    entry = PICTURES[base]
    shown, drawing = entry if isinstance(entry, tuple) else (None, entry)
    Canvas.shown = shown
    drawing().write(path)


def listed_media(sample):
    names = []
    for path in sorted(sample.rglob("*.json")):
        try:
            document = json.loads(path.read_text(encoding="utf-8"))
        except ValueError:
            continue
        media = document.get("Distribution", {}).get("MediaList", []) if isinstance(document, dict) else []
        for entry in media if isinstance(media, list) else []:
            name = entry.get("RelativeFileName", "") if isinstance(entry, dict) else ""
            if name and name not in names:
                names.append(name)
    return names


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sample, out = Path(sys.argv[1]), Path(sys.argv[2])
    missing, jobs = [], []
    for name in listed_media(sample):
        base = Path(name).name
        if base in CLIPS:
            jobs += [(base, out / name, frame) for frame in range(CLIP_FRAMES)]
        elif base in PICTURES:
            jobs.append((base, out / name, None))
        else:
            missing.append(name)
    # The large pictures and the frames take a while each: they are drawn side by side.
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        pool.map(draw, jobs, chunksize=1)
    # The order rows' pictures, by the catalog's image paths below "menu": the demo lays them over the experience
    # packages' folders, whose own pictures are the tests' stripes.
    for catalog in sorted(sample.rglob("productcatalog.json")):
        for item in json.loads(catalog.read_text(encoding="utf-8")).get("Items", []):
            for image in item.get("Images", []):
                food = Path(image["Path"]).stem
                if food in FOODS:
                    menu_disc(food).write_disc(out / "menu" / image["Path"])
                else:
                    missing.append(image["Path"])
    for name in missing:
        print(f"{name}: no drawing for this medium; it stays striped", file=sys.stderr)


if __name__ == "__main__":
    main()
