#!/usr/bin/env python3
"""Draws the 5.6 package's payment and tip pictures (cards that say what they do in English and Spanish, pressed
looks, side images, tipping cards, the check mark, the new-content badge) and the pop-ups' red buttons, drawn at
the largest size a screen shows them at, so that none is stretched up. The texture atlases that let the
screens name them by file name alone are kept by hand.

Run from the repository root; writes into stall/LKResources/Experiences/5.6/Images.
"""
import math
from pathlib import Path

from png_file import framed_face, in_round_rect, write_png

OUT = Path("stall/LKResources/Experiences/5.6/Images")
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)




def rgb(text, alpha=255):
    return (int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16), alpha)


def darker(colour):
    return tuple(int(c * 0.6) for c in colour[:3]) + (colour[3],)


# Pictograms in a 200 by 200 box centred on (0, 0): each says whether a point is drawn white.
def banknote(x, y):
    outer = in_round_rect(x, y, -90, -50, 90, 50, 10)
    inner = in_round_rect(x, y, -78, -38, 78, 38, 6)
    return (outer and not inner) or math.hypot(x, y) <= 24


def payment_card(x, y):
    body = in_round_rect(x, y, -90, -58, 90, 58, 12)
    stripe = -38 <= y <= -18
    chip = in_round_rect(x, y, -70, 0, -34, 28, 4)
    return body and not stripe and not chip


def phone(x, y):
    body = in_round_rect(x, y, -50, -90, 50, 90, 14)
    screen = in_round_rect(x, y, -40, -72, 40, 62, 4)
    return body and not screen or math.hypot(x, y - 76) <= 7


def question(x, y):
    ring = 30 <= math.hypot(x, y + 30) <= 46 and (y < -30 or x > 0)
    stem = -10 <= x <= 10 and -4 <= y <= 30
    return ring or stem or math.hypot(x, y - 58) <= 11


def crossed_phone(x, y):
    return phone(x, y) != (abs(x - y) <= 9 and abs(x) <= 80)


def coins(count):
    def draw(x, y):
        for i in range(count):
            cx = (i - (count - 1) / 2) * 80
            d = math.hypot(x - cx, y)
            if 26 <= d <= 44 or d <= 16:
                return True
        return False
    return draw


def jar(x, y):
    body = in_round_rect(x, y, -60, -40, 60, 90, 18) and not in_round_rect(x, y, -48, -28, 48, 78, 10)
    lid = in_round_rect(x, y, -70, -70, 70, -44, 6)
    return body or lid or math.hypot(x, y - 30) <= 18


# A stroke font for the cards' words: each glyph is polylines on a grid 4 wide and 6 high (y grows downwards,
# accents reach above 0), drawn as lines of a given thickness.
O_RING = [(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]
P_BOWL = [(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]
S_CURVE = [(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]
E_SHAPE = [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]]
ACUTE = [[(1.6, -1.2), (2.8, -2.4)]]
GLYPHS = {
    "A": [[(0, 6), (0, 2), (2, 0), (4, 2), (4, 6)], [(0, 4), (4, 4)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(0, 0), (3, 0), (4, 1), (4, 2), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (2, 6), (4, 4), (4, 2), (2, 0), (0, 0)]],
    "E": E_SHAPE,
    "\u00c9": E_SHAPE + ACUTE,
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 0), (3, 0)], [(2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 4)], [(1.5, 2.5), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [O_RING],
    "\u00d3": [O_RING] + ACUTE,
    "P": [P_BOWL],
    "Q": [O_RING, [(2.5, 4.5), (4, 6.2)]],
    "R": [P_BOWL, [(2, 3), (4, 6)]],
    "S": [S_CURVE],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "$": [S_CURVE, [(2, -1), (2, 7)]],
    "1": [[(1, 1), (2, 0), (2, 6)], [(1, 6), (3, 6)]],
    "2": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (0, 6), (4, 6)]],
    " ": [],
}
ADVANCE = 5.8


def segments_of(text, unit, left, top):
    """The text's strokes as pixel segments, each with the x range it can touch."""
    segments = []
    for index, char in enumerate(text):
        for line in GLYPHS[char]:
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                segments.append((left + (index * ADVANCE + ax) * unit, top + ay * unit,
                                 left + (index * ADVANCE + bx) * unit, top + by * unit))
    return segments


def text_width(text, unit):
    return ((len(text) - 1) * ADVANCE + 4) * unit


def words(text, centre_x, top, widest, largest_unit):
    """A predicate for one centred line of words no wider than `widest`."""
    unit = min(largest_unit, widest / ((len(text) - 1) * ADVANCE + 4))
    left = centre_x - text_width(text, unit) / 2
    thickness = max(2.5, unit * 0.55)
    segments = segments_of(text, unit, left, top)
    low, high = top - 3 * unit - thickness, top + 7 * unit + thickness

    def drawn(x, y):
        if y < low or y > high:
            return False
        for ax, ay, bx, by in segments:
            if x < min(ax, bx) - thickness or x > max(ax, bx) + thickness:
                continue
            length = (bx - ax) ** 2 + (by - ay) ** 2
            t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length))
            if math.hypot(x - ax - t * (bx - ax), y - ay - t * (by - ay)) <= thickness:
                return True
        return False
    return drawn


def card(colour, pictogram, width=480, height=520, english=None, spanish=None):
    """A card with its pictogram and, when given, what it does in English and, smaller, in Spanish."""
    lines = []
    if english:
        lines.append(words(english, width / 2, height - 170, width - 60, 6.5))
    if spanish:
        lines.append(words(spanish, width / 2, height - 92, width - 80, 5.0))
    lift = 70 if lines else 20

    def pixel(x, y):
        if not in_round_rect(x, y, 0, 0, width, height, 36):
            return CLEAR
        if pictogram(x - width / 2, y - height / 2 + lift) or any(line(x, y) for line in lines):
            return WHITE
        return colour
    return width, height, pixel


def not_today(colour):
    width, height = 1000, 160
    english = words("NOT TODAY", 600, 34, 420, 7.0)
    spanish = words("HOY NO", 600, 100, 300, 4.5)

    def pixel(x, y):
        if not in_round_rect(x, y, 0, 0, width, height, 30):
            return CLEAR
        dx, dy = x - 260, y - height / 2
        if abs(dx) <= 50 and abs(dy) <= 50 and (abs(dx - dy) <= 9 or abs(dx + dy) <= 9):
            return WHITE
        if english(x, y) or spanish(x, y):
            return WHITE
        return colour
    return width, height, pixel


def badge(ring_only):
    def pixel(x, y):
        d = math.hypot(x - 60, y - 60)
        if ring_only:
            return rgb("#ffc107") if 48 <= d <= 56 else CLEAR
        if d <= 40:
            return rgb("#ffc107")
        return CLEAR
    return 120, 120, pixel


def check(x, y):
    d = math.hypot(x - 100, y - 100)
    if d > 96:
        return CLEAR

    def near(ax, ay, bx, by):
        t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(x - ax - t * (bx - ax), y - ay - t * (by - ay)) <= 10
    return WHITE if near(52, 104, 88, 140) or near(88, 140, 152, 66) else rgb("#2e7d32")


# The red buttons of the tip confirmation, the payment screen's way back and the pop-ups: the largest is shown at
# 420 x 120.
MODAL_BUTTON = (420, 120)


def modal_button(fill, edge):
    width, height = MODAL_BUTTON
    return width, height, framed_face(width, height, 36, 6, fill, edge)


CASH, CARD, APP = rgb("#2e7d32"), rgb("#1565c0"), rgb("#c62828")
LEARN, UNAVAILABLE = rgb("#6a1b9a"), rgb("#616161")


def pictures():
    looks = [("payment_menu_cash", CASH, banknote, "CASH", "EFECTIVO"),
             ("payment_menu_card", CARD, payment_card, "CARD", "TARJETA"),
             ("payment_menu_app", APP, phone, "APP", "APP"),
             ("payment_menu_app_learn_more", LEARN, question, "APP", "APP"),
             ("payment_menu_app_unavailable", UNAVAILABLE, crossed_phone, "APP", "APP")]
    for name, colour, pictogram, english, spanish in looks:
        yield name, card(colour, pictogram, english=english, spanish=spanish)
        yield name + "_pressed", card(darker(colour), pictogram, english=english, spanish=spanish)
    yield "TippingCardKeepChange", card(CASH, jar, english="KEEP THE CHANGE", spanish="QU\u00c9DESE EL CAMBIO")
    yield "TippingCard1", card(CARD, coins(1), english="$1 TIP", spanish="PROPINA $1")
    yield "TippingCard2", card(APP, coins(2), english="$2 TIP", spanish="PROPINA $2")
    yield "TippingCardNotToday", not_today(UNAVAILABLE)
    for name, colour, pictogram in [("payment_mode_cash_side", CASH, banknote),
                                    ("payment_mode_card_side", CARD, payment_card),
                                    ("payment_mode_app_side", APP, phone)]:
        yield name, card(colour, pictogram, 560, 640)
    yield "payment_menu_new", badge(False)
    yield "payment_menu_new_ring", badge(True)
    yield "payment_mode_check", (200, 200, check)
    yield "modal_button_idle", modal_button(rgb("#ef242b"), rgb("#a0141a"))
    yield "modal_button_pressed", modal_button(rgb("#b0181e"), rgb("#780c10"))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, (width, height, pixel) in pictures():
        write_png(OUT / f"{name}.png", width, height, pixel)


if __name__ == "__main__":
    main()
