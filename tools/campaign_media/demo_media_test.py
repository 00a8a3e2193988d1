#!/usr/bin/env python3
"""Checks the demo's copy of the sample campaign: every medium it lists is the drawn one, not the stripes or flat
clip the tests' copy carries, its listed MD5 is the file's, and each drawn clip moves; the order rows' pictures are
drawn too; the drive-thru's breakfast has specials and portrait pictures, every picture has the shape of the area
that shows it, and no words stand under a button. Every offer with a price is named, a picture with a caption band is
shown only with its caption on the band, and every copy the screens show and every order row's description exists and
asks only for what a demo visit knows.

Usage: demo_media_test.py <demo campaign source> <demo campaign folder> <drawn media folder> <tests' campaign folder>
"""
import hashlib
import json
import re
import struct
import sys
import unittest
import zlib
from pathlib import Path

SOURCE, DEMO, DRAWN, STRIPED = (Path(arg) for arg in sys.argv[1:5])
REPOSITORY = Path(__file__).resolve().parents[2]
PACKAGES = REPOSITORY / "stall" / "LKResources" / "Experiences"
CAMPAIGN = "Campaigns/Sample"


def md5(path):
    return hashlib.md5(path.read_bytes()).hexdigest()


def listed(root):
    """(json file relative to root, medium name, listed MD5) of every MediaList entry below root."""
    entries = []
    for name in ("campaign.json", "productcatalog.json"):
        for path in sorted(root.rglob(name)):
            document = json.loads(path.read_text(encoding="utf-8"))
            for entry in document.get("Distribution", {}).get("MediaList", []):
                entries.append((path.relative_to(root), entry["RelativeFileName"], entry.get("MD5", "")))
    return entries


class DemoMediaTest(unittest.TestCase):
    def test_every_listed_medium_is_drawn_and_listed_with_its_md5(self):
        source = listed(SOURCE)
        self.assertTrue(source, "the sample lists no media")
        demo = {(file, name): md5sum for file, name, md5sum in listed(DEMO)}
        for file, name, _ in source:
            with self.subTest(medium=name, listed_in=str(file)):
                medium = DEMO / name
                self.assertTrue(medium.is_file(), "missing from the demo campaign")
                self.assertTrue((DRAWN / name).exists(), "not drawn: the demo would show stripes")
                if (STRIPED / name).is_file():
                    self.assertNotEqual(md5(medium), md5(STRIPED / name), "the demo shows the tests' stripes")
                self.assertEqual(demo.get((file, name)), md5(medium))

    def test_every_drawn_clip_moves(self):
        clips = [name for _, name, _ in listed(SOURCE) if Path(name).suffix in (".mp4", ".avi")]
        self.assertTrue(clips, "the sample lists no clip")
        for name in clips:
            with self.subTest(clip=name):
                frames = sorted((DRAWN / name).glob("*.png"))
                self.assertGreater(len(frames), 1)
                self.assertNotEqual(frames[0].read_bytes(), frames[len(frames) // 2].read_bytes())


def png_size(path):
    """(width, height) of any PNG, from its header."""
    return struct.unpack(">II", path.read_bytes()[16:24])


def read_png(path):
    """(width, height, rows of RGB(A) tuples) of a PNG the picture scripts wrote (8-bit, unfiltered rows)."""
    data = path.read_bytes()
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), path
    channels = 3 if colour == 2 else 4
    return width, height, Rows(unfiltered(zlib.decompress(b"".join(chunks)), width, height, channels), width, height,
                               channels)


def unfiltered(raw, width, height, channels):
    """The rows with their filters undone (each then marked unfiltered); rows already unfiltered stay as they are."""
    stride = width * channels
    if all(raw[y * (stride + 1)] == 0 for y in range(height)):
        return raw
    rows, previous = bytearray(), bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 255
        rows += b"\x00" + line
        previous = line
    return bytes(rows)


class Rows:
    """A picture's rows of pixel tuples, each made when it is first asked for; every `step`-th pixel alone when given."""

    def __init__(self, raw, width, height, channels, step=1):
        self.raw, self.width, self.height, self.channels, self.step = raw, width, height, channels, step

    def __len__(self):
        return self.height

    def __getitem__(self, y):
        stride = 1 + self.width * self.channels
        line = self.raw[y * stride:(y + 1) * stride]
        assert line[0] == 0, "a filtered row"
        c = self.channels
        return [tuple(line[1 + x * c:1 + (x + 1) * c]) for x in range(0, self.width, self.step)]

    def __iter__(self):
        return (self[y] for y in range(self.height))

    def every(self, step):
        return Rows(self.raw, self.width, self.height, self.channels, step)


def demo_json(name):
    return json.loads((DEMO / CAMPAIGN / name).read_text(encoding="utf-8"))


# A tabbed control's tabs stand in a column of its height split among them, each this much wider than tall; the
# offer is shown beside them. The drive-thru shows its suggestion in a square of this side; the 5.6 sidebar shows its
# playlist and a suggestion in halves this high; the suggestion bars' pictures have these sizes.
TAB_WIDTH_PER_HEIGHT = 1.565217 * 1.02
DRIVE_THRU_SQUARE = 654
SIDEBAR_HALF = 460
BARS = {"Template": (100, 90), "DriveThruTemplate": (100, 100)}
# Slightly more or less than this stretch goes unseen; the pictures are drawn within it. A picture shown more than
# SIZE times larger than it is drawn looks soft, and one drawn that much larger than shown is wasted.
STRETCH = 1.06
SIZE = 1.5
SCREENS = {"Template": (1920, 1080), "DriveThruTemplate": (1080, 1920)}


def shown_areas():
    """(where, medium ID, (width, height) of the area it fills) for every picture a playlist's control or a
    suggestion rule shows, from the campaign's layout."""
    playlists = {playlist["ID"]: playlist["Assets"] for playlist in demo_json("Playlists.json")["Playlists"]}
    files = json.loads((DEMO / CAMPAIGN / "campaign.json").read_text(encoding="utf-8"))["Campaign"]["Files"]
    areas = []
    for kind in ("Template", "DriveThruTemplate"):
        dayparts = demo_json(Path(files[kind]).name)["Template"]["DayParts"]
        for daypart, phases in ((name, part["Phases"]) for name, part in dayparts.items()):
            for phase, controls in ((name, phase["Controls"]) for name, phase in phases.items()):
                background = dayparts[daypart]["Phases"][phase].get("Background", {}).get("MediaID")
                if background:
                    areas.append((f"{kind} {daypart} {phase} background", background, SCREENS[kind]))
                for control in controls:
                    where = f"{kind} {daypart} {phase} {control['ControlID']}"
                    assets = playlists.get(control.get("PlaylistID"), [])
                    width, height = control["Width"], control["Height"]
                    if control["Control"] in ("Slideshow", "Slider"):
                        areas += [(where, asset["MediaID"], (width, height)) for asset in assets]
                    elif control["Control"] == "Tabbed" and assets:
                        tab = (height / len(assets) * TAB_WIDTH_PER_HEIGHT, height / len(assets))
                        areas += [(where, asset["MediaID"], (width - tab[0], height)) for asset in assets]
                        areas += [(where + " tab", asset["Thumbnail"]["MediaID"], tab) for asset in assets]
                    elif control["Control"] == "Sidebar":
                        half = (width, SIDEBAR_HALF)
                        areas += [(where, asset["MediaID"], half) for asset in assets]
                        areas += [(f"{where} {rule['RuleID']}", rule[slot]["MediaID"], half)
                                  for rule in demo_json("SuggestiveSellRules.json")["Rules"]
                                  for slot in ("PrimaryAsset", "SecondaryAsset") if slot in rule]
        areas += [(f"{kind} suggestion bar {rule['RuleID']}", rule["ThumbnailAsset"]["MediaID"], BARS[kind])
                  for rule in demo_json("SuggestiveSellRules.json")["Rules"]]
    for rule in demo_json("SuggestiveSellRules.json")["Rules"]:
        if rule.get("DriveThruAsset", {}).get("MediaID"):
            areas.append(("drive-thru suggestion " + rule["RuleID"], rule["DriveThruAsset"]["MediaID"],
                          (DRIVE_THRU_SQUARE, DRIVE_THRU_SQUARE)))
    # A learn-more modal fills the screen of each experience whose buttons open it.
    opened = action_screens()
    areas += [(f"{kind} action {action['ID']}", action["Data"]["MediaID"], SCREENS[kind])
              for action in demo_json("Actions.json")["Actions"] if action["Data"].get("MediaID")
              for kind in opened.get(action["ID"], ())]
    return areas


def action_screens():
    """{action ID: the templates whose screens show a button that opens it}."""
    playlists = {playlist["ID"]: playlist["Assets"] for playlist in demo_json("Playlists.json")["Playlists"]}
    opened = {}
    for kind in SCREENS:
        for part in demo_json(kind + ".json")["Template"]["DayParts"].values():
            for phase in part["Phases"].values():
                for control in phase["Controls"]:
                    for asset in playlists.get(control.get("PlaylistID"), []):
                        if "Button" in asset:
                            opened.setdefault(asset["Button"]["ActionID"], set()).add(kind)
    return opened


def drawn_size(medium, name):
    """(width, height) of a picture, or of the first frame of a clip."""
    if medium["Type"] == "IMAGE":
        return png_size(DEMO / name)
    return png_size(sorted((DRAWN / name).glob("*.png"))[0])


class DemoCampaignTest(unittest.TestCase):
    def test_every_order_rows_picture_is_drawn_food_not_the_packages_stripes(self):
        catalog = json.loads((SOURCE / "ProductCatalogs/Sample/productcatalog.json").read_text(encoding="utf-8"))
        paths = [image["Path"] for item in catalog["Items"] for image in item.get("Images", [])]
        self.assertTrue(paths)
        for path in paths:
            with self.subTest(picture=path):
                drawn = DRAWN / "menu" / path
                width, height, rows = read_png(drawn)
                self.assertEqual((width, height), (90, 90))
                self.assertEqual(rows[0][0][3], 0, "the corners stay transparent, as the packages' pictures")
                self.assertNotEqual(md5(drawn), md5(PACKAGES / "5.6" / path))

    def test_the_drive_thrus_breakfast_has_specials_and_portrait_pictures(self):
        playlists = {playlist["ID"]: playlist for playlist in demo_json("Playlists.json")["Playlists"]}
        media = {medium["ID"]: medium for medium in demo_json("Media.json")["Media"]}
        breakfast = demo_json("DriveThruTemplate.json")["Template"]["DayParts"]["Breakfast"]["Phases"]["PreOrder"]
        for control in breakfast["Controls"]:
            with self.subTest(control=control["ControlID"]):
                assets = playlists[control["PlaylistID"]]["Assets"]
                self.assertTrue(assets, "an empty playlist shows its placeholder")
                if control["Height"] > control["Width"]:
                    for asset in assets:
                        files = [media[asset["MediaID"]]["RelativeFileName"]] + [
                            t["RelativeFileName"] for t in media[asset["MediaID"]].get("Translations", [])]
                        for name in files:
                            width, height = png_size(DEMO / name)
                            self.assertGreater(height, width, name + " stretched to a portrait screen")

    def test_every_picture_and_clip_has_the_shape_of_the_area_that_shows_it_and_about_its_size(self):
        media = {medium["ID"]: medium for name in ("Media.json", "SuggestiveSellMedia.json")
                 for medium in demo_json(name)["Media"]}
        areas = shown_areas()
        self.assertTrue(any(" tab" in where for where, _, _ in areas), "no tabbed control found")
        for where, medium_id, (width, height) in areas:
            medium = media[medium_id]
            for name in [medium["RelativeFileName"]] + [t["RelativeFileName"] for t in medium.get("Translations", [])]:
                with self.subTest(area=where, picture=name):
                    picture_width, picture_height = drawn_size(medium, name)
                    stretch = (width / height) / (picture_width / picture_height)
                    self.assertLessEqual(max(stretch, 1 / stretch), STRETCH,
                                         f"{picture_width}x{picture_height} stretched to {width:.0f}x{height:.0f}")
                    scale = width / picture_width
                    self.assertLessEqual(max(scale, 1 / scale), SIZE,
                                         f"{picture_width}x{picture_height} shown at {width:.0f}x{height:.0f}")

    def test_a_drive_thru_screen_without_an_order_has_no_empty_totals_band(self):
        # The totals strip shows nothing before an order: the screen is the campaign's, wall to wall.
        screen = SCREENS["DriveThruTemplate"]
        for daypart, part in demo_json("DriveThruTemplate.json")["Template"]["DayParts"].items():
            phase = part["Phases"].get("PreOrder")
            with self.subTest(daypart=daypart):
                self.assertIsNotNone(phase)
                self.assertFalse(phase.get("TaskbarVisible", True), "the empty totals band is shown")
                covered = sum(c["Width"] * c["Height"] for c in phase["Controls"]
                              if c["Left"] >= 0 and c["Bottom"] >= 0 and c["Left"] + c["Width"] <= screen[0]
                              and c["Bottom"] + c["Height"] <= screen[1])
                self.assertEqual(covered, screen[0] * screen[1], "the controls leave part of the screen empty")

    def test_no_words_of_a_picture_stand_under_its_button(self):
        # The pictures' words are white; a button's rectangle is in the picture's own pixels, from its bottom.
        media = {medium["ID"]: medium for medium in demo_json("Media.json")["Media"]}
        checked = 0
        for playlist in demo_json("Playlists.json")["Playlists"]:
            for asset in playlist["Assets"]:
                button = asset.get("Button")
                if not button or media[asset["MediaID"]]["Type"] != "IMAGE":
                    continue
                files = [media[asset["MediaID"]]["RelativeFileName"]] + [
                    t["RelativeFileName"] for t in media[asset["MediaID"]].get("Translations", [])]
                for name in files:
                    with self.subTest(playlist=playlist["ID"], picture=name):
                        width, height, rows = read_png(DEMO / name)
                        layout = button["Layout"]
                        left, right = layout["Left"], layout["Left"] + layout["Width"]
                        top = height - layout["Bottom"] - layout["Height"]
                        self.assertLessEqual(right, width, "the button leaves its picture")
                        self.assertGreaterEqual(top, 0, "the button leaves its picture")
                        white = [(x, y) for y, row in ((y, rows[y]) for y in range(top, height - layout["Bottom"]))
                                 for x in range(left, right) if min(row[x][:3]) >= 250]
                        self.assertEqual(white[:5], [], "words under the button")
                        for overlay in asset.get("TextOverlays", []):
                            words = overlay["Layout"]
                            apart = (words["Left"] + words["Width"] <= left or words["Left"] >= right
                                     or words["Bottom"] + words["Height"] <= layout["Bottom"]
                                     or words["Bottom"] >= layout["Bottom"] + layout["Height"])
                            self.assertTrue(apart, overlay["CopyID"] + " stands under the button")
                        checked += 1
        self.assertGreater(checked, 0)


    def test_the_words_of_a_picture_stand_on_a_clear_ground(self):
        # The words lie anywhere in their box: the whole box is of one colour, the picture's ground or a band.
        media = {medium["ID"]: medium for name in ("Media.json", "SuggestiveSellMedia.json")
                 for medium in demo_json(name)["Media"]}
        checked = 0
        for where, asset in shown_assets():
            medium = media[asset["MediaID"]]
            if medium["Type"] != "IMAGE" or not asset.get("TextOverlays"):
                continue
            for name in [medium["RelativeFileName"]] + [t["RelativeFileName"] for t in medium.get("Translations", [])]:
                width, height, rows = read_png(DEMO / name)
                for overlay in asset["TextOverlays"]:
                    layout = overlay["Layout"]
                    left, top = layout["Left"], height - layout["Bottom"] - layout["Height"]
                    right, bottom = left + layout["Width"], height - layout["Bottom"]
                    with self.subTest(asset=where, picture=name, copy=overlay["CopyID"]):
                        self.assertTrue(0 <= left < right <= width and 0 <= top < bottom <= height,
                                        "the words leave their picture")
                        # Every third pixel is enough to find the food's edge.
                        ground = rows[top][left]
                        drawn = [(x, y) for y in range(top, bottom, 3) for x, pixel in
                                 zip(range(left, right, 3), rows[y][left:right:3]) if pixel != ground]
                        self.assertEqual(drawn[:3], [], f"rows {top} to {bottom}, columns {left} to {right}: "
                                                        f"{len(drawn)} pixels of the drawing under the words")
                        checked += 1
        self.assertGreater(checked, 0)

    def test_a_learn_more_modals_words_stand_inside_every_screen_that_opens_it(self):
        # The modal's words are placed in the screen's pixels, whatever its picture's size.
        opened = action_screens()
        self.assertTrue(all(any(kind in kinds for kinds in opened.values()) for kind in SCREENS),
                        "an experience opens no learn-more modal")
        for action in demo_json("Actions.json")["Actions"]:
            for kind in opened.get(action["ID"], ()):
                width, height = SCREENS[kind]
                for overlay in action["Data"].get("TextOverlays", []):
                    layout = overlay["Layout"]
                    with self.subTest(action=action["ID"], screen=kind, copy=overlay["CopyID"]):
                        self.assertLessEqual(layout["Left"] + layout["Width"], width, "the words leave the screen")
                        self.assertLessEqual(layout["Bottom"] + layout["Height"], height, "the words leave the screen")

    def test_the_learn_more_back_arrow_stands_inside_the_screens_corner(self):
        # The button is drawn off the bottom-left corner; its arrow (white) stays in the part the screen shows,
        # even while the button is held down.
        size, position, layer, scale, pressed = 269, -70, -20, 1.3, 10
        shown_from = -layer / scale - position + pressed
        for package in ("5.6", "DriveThru"):
            path = PACKAGES / package / "Images" / "Controls" / "ModalClose_Arrow_BottomLeft.png"
            with self.subTest(package=package):
                width, height, rows = read_png(path)
                self.assertEqual((width, height), (size, size))
                arrow = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row)
                         if min(pixel[:3]) >= 240 and pixel[3] >= 128]
                self.assertGreater(len(arrow), 200, "no arrow")
                cut = [(x, y) for x, y in arrow if x < shown_from or y > size - shown_from]
                self.assertEqual(cut[:3], [], f"{len(cut)} of the arrow's {len(arrow)} pixels off the screen "
                                              f"(it shows x from {shown_from:.0f} and y up to {size - shown_from:.0f})")


def copy_table():
    """Every copy ID of the demo's campaign with its texts in every language: the campaign's, the themes', the
    suggestions' and the prices (a PLU's copy is its price)."""
    table = {}
    names = ["Copy.json", "SuggestiveSellCopy.json"] + [
        f"ThemeCopy/{path.name}" for path in sorted((DEMO / CAMPAIGN / "ThemeCopy").glob("*.json"))]
    for name in names:
        for entry in demo_json(name)["Copy"]:
            texts = [entry["Text"]] + [t["Text"] for t in entry.get("Translations", [])]
            table.setdefault(entry["ID"], texts)
    for entry in demo_json("Pricing.json")["Pricing"]:
        table.setdefault(entry["PLU"], [entry["Price"]])
    return table


def shown_assets():
    """(where, asset) of every playlist entry and suggestion a screen shows; a thumbnail is an asset without words."""
    assets = []
    for playlist in demo_json("Playlists.json")["Playlists"]:
        for asset in playlist["Assets"]:
            assets.append((f"playlist {playlist['ID']}", asset))
            if "Thumbnail" in asset:
                assets.append((f"playlist {playlist['ID']} tab", asset["Thumbnail"]))
    for rule in demo_json("SuggestiveSellRules.json")["Rules"]:
        for slot in ("PrimaryAsset", "SecondaryAsset", "ThumbnailAsset", "DriveThruAsset"):
            if rule.get(slot, {}).get("MediaID"):
                assets.append((f"suggestion {rule['RuleID']} {slot}", rule[slot]))
    for action in demo_json("Actions.json")["Actions"]:
        assets.append((f"action {action['ID']}", action["Data"]))
    return assets


def caption_band(path):
    """The rows (top, bottom) of a band across the picture in one colour other than its background, or None."""
    width, height, rows = read_png(path)
    # Every fifth pixel is enough to tell a band from the food.
    rows = list(rows.every(5))
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    banded = [y for y, row in enumerate(rows)
              if row[0] != background and sum(pixel == row[0] for pixel in row) >= 0.95 * len(row)]
    return (banded[0], banded[-1] + 1) if banded else None


# Set only for a customer checked in with the phone app, which no demo visit has.
CUSTOMER_VARIABLES = {"CustomerFirstName", "CustomerLastName", "PersonalizedMessage", "WelcomeMessage"}


def variables_a_visit_knows():
    """The copy variables the stall sets by name, less the checked-in customer's."""
    named = set()
    for path in (REPOSITORY / "stall").rglob("*.cpp"):
        named.update(re.findall(r'SetCopyVariable\("(\w+)"', path.read_text(encoding="utf-8")))
    return named - CUSTOMER_VARIABLES


def base_id(copy_id):
    """The copy an overlay's copy ID stands for: the demo sizes its words for each picture as "<ID>@<size>"."""
    return copy_id.split("@")[0]


def words_of(text):
    """The lower-case words of a copy text, without its markup."""
    return set(re.findall(r"\w{4,}", re.sub(r"\[[^\]]*\]", "", text).lower()))


def copy_entries():
    """Every copy entry of the demo's campaign, the themes' and the suggestions' included."""
    names = ["Copy.json", "SuggestiveSellCopy.json"] + [
        f"ThemeCopy/{path.name}" for path in sorted((DEMO / CAMPAIGN / "ThemeCopy").glob("*.json"))]
    return [(name, entry) for name in names for entry in demo_json(name)["Copy"]]


# Words a Spanish text has wherever its English names the same thing.
GLOSSARY = {r"\bcarhops?\b": "mesero", r"\bcards?\b": "tarjeta", r"\btips?\b": "propina", r"\bcash\b": "efectivo",
            r"\border\b": "orden"}


def drawing():
    sys.path.insert(0, str(REPOSITORY / "tools" / "images"))
    import make_sample_food_images
    return make_sample_food_images


DAYPART_CODES = {"": 0, "B": 1, "Breakfast": 1, "L": 2, "Lunch": 2, "A": 3, "Afternoon": 3, "D": 4, "Dinner": 4,
                 "E": 5, "Evening": 5}


def file_for(medium, language, daypart):
    """The file the stall shows for a medium in a language at a daypart: that daypart's, else the all-day one, else
    the medium's own."""
    code = DAYPART_CODES[daypart]
    for wanted in (code, 0):
        for translation in medium.get("Translations", []):
            if translation["Language"] == language and DAYPART_CODES[translation.get("DayPart", "")] == wanted:
                return translation["RelativeFileName"]
    return medium["RelativeFileName"]


def media_by_daypart():
    """(template, daypart, medium ID) of every medium a daypart's screens, suggestions and actions show."""
    playlists = {playlist["ID"]: playlist["Assets"] for playlist in demo_json("Playlists.json")["Playlists"]}
    rules = demo_json("SuggestiveSellRules.json")["Rules"]
    shown = []
    for kind in ("Template", "DriveThruTemplate"):
        for daypart, part in demo_json(kind + ".json")["Template"]["DayParts"].items():
            ids = []
            for phase in part["Phases"].values():
                ids.append(phase.get("Background", {}).get("MediaID"))
                for control in phase["Controls"]:
                    for asset in playlists.get(control.get("PlaylistID"), []):
                        ids += [asset["MediaID"], asset.get("Thumbnail", {}).get("MediaID")]
            for rule in rules:
                if rule["Dayparts"] in ("*", daypart[0]) or daypart[0] in rule["Dayparts"]:
                    ids += [rule.get(slot, {}).get("MediaID") for slot in
                            ("PrimaryAsset", "SecondaryAsset", "ThumbnailAsset", "DriveThruAsset")]
            ids += [action["Data"].get("MediaID") for action in demo_json("Actions.json")["Actions"]]
            shown += [(kind, daypart, medium_id) for medium_id in dict.fromkeys(ids) if medium_id]
    return shown


class DemoCopyTest(unittest.TestCase):
    def test_every_offer_with_a_price_is_named_by_its_products_name(self):
        copy, prices = copy_table(), {entry["PLU"] for entry in demo_json("Pricing.json")["Pricing"]}
        catalog = json.loads((SOURCE / "ProductCatalogs/Sample/productcatalog.json").read_text(encoding="utf-8"))
        names = {item["PLU"]: {d["Language"][:2]: words_of(d["Text"]) for d in item["Descriptions"]["Long"]}
                 for item in catalog["Items"]}
        translations = {entry["ID"]: entry for _, entry in copy_entries()}
        offers = 0
        for where, asset in shown_assets():
            ids = [overlay["CopyID"] for overlay in asset.get("TextOverlays", [])]
            priced = [base_id(copy_id) for copy_id in ids if base_id(copy_id) in prices]
            if not priced:
                continue
            offers += 1
            words = [translations.get(copy_id) for copy_id in ids if base_id(copy_id) not in prices]
            english = set().union(*(words_of(entry["Text"]) for entry in words if entry))
            spanish = set().union(*(words_of(t["Text"]) for entry in words if entry
                                    for t in entry.get("Translations", []) if t["Language"] == "es"))
            with self.subTest(asset=where, medium=asset["MediaID"]):
                self.assertTrue([copy_id for copy_id in ids if base_id(copy_id) not in prices and copy.get(copy_id)],
                                "a price with no name")
                self.assertTrue(english & names[priced[0]]["en"], f"no words name {names[priced[0]]['en']}")
                self.assertTrue(spanish & names[priced[0]]["es"], f"no Spanish words name {names[priced[0]]['es']}")
        self.assertGreater(offers, 0)

    def test_every_copy_a_picture_shows_has_its_spanish_and_says_what_the_english_says(self):
        prices = {entry["PLU"] for entry in demo_json("Pricing.json")["Pricing"]}
        asked = {base_id(o["CopyID"]) for _, asset in shown_assets() for o in asset.get("TextOverlays", [])}
        asked |= {asset["Button"]["CopyID"] for _, asset in shown_assets() if "Button" in asset}
        checked = 0
        for name, entry in copy_entries():
            texts = [entry["Text"]] + [t["Text"] for t in entry.get("Translations", []) if t["Language"] == "en"]
            spanish = [t["Text"] for t in entry.get("Translations", []) if t["Language"] == "es"]
            with self.subTest(copy=entry["ID"], file=name):
                if base_id(entry["ID"]) in asked - prices:
                    self.assertTrue(spanish, "no Spanish")
                for english, term in ((text, term) for text in texts for term in GLOSSARY):
                    if re.search(term, english, re.IGNORECASE):
                        checked += 1
                        for text in spanish:
                            self.assertIn(GLOSSARY[term], text.lower(), f"{text!r} does not say all of {english!r}")
        self.assertGreater(checked, 0)

    def test_no_copy_nests_its_styles(self):
        # The stall's markup does not nest styles: a copy that does shows nothing but a warning in the log.
        for name, entry in copy_entries():
            for text in [entry["Text"]] + [t["Text"] for t in entry.get("Translations", [])]:
                with self.subTest(copy=entry["ID"], text=text):
                    depth = 0
                    for tag in re.findall(r"\[(/?)style\b", text):
                        depth += -1 if tag else 1
                        self.assertLessEqual(depth, 1, "a style inside a style")

    def test_a_picture_with_words_has_spanish_words_at_every_daypart_it_is_shown(self):
        words = drawing().WORDS
        media = {medium["ID"]: medium for name in ("Media.json", "SuggestiveSellMedia.json")
                 for medium in demo_json(name)["Media"]}
        worded = 0
        for kind, daypart, medium_id in media_by_daypart():
            medium = media[medium_id]
            english = Path(file_for(medium, "en", daypart)).name
            if not words.get(english):
                continue
            worded += 1
            with self.subTest(template=kind, daypart=daypart, medium=medium_id):
                spanish = Path(file_for(medium, "es", daypart)).name
                self.assertNotEqual(spanish, english, f"{english} with its words {words[english]} on Spanish screens")
                self.assertTrue(words.get(spanish), spanish + " has no words")
                self.assertNotEqual(words.get(spanish), words[english])
        self.assertGreater(worded, 0)

    def test_a_caption_band_is_shown_only_with_its_caption_on_it(self):
        media = {medium["ID"]: medium for name in ("Media.json", "SuggestiveSellMedia.json")
                 for medium in demo_json(name)["Media"]}
        copy, bands = copy_table(), 0
        for where, asset in shown_assets():
            medium = media[asset["MediaID"]]
            if medium["Type"] != "IMAGE":
                continue
            for name in [medium["RelativeFileName"]] + [t["RelativeFileName"] for t in medium.get("Translations", [])]:
                band = caption_band(DEMO / name)
                if not band:
                    continue
                bands += 1
                with self.subTest(asset=where, picture=name):
                    height = png_size(DEMO / name)[1]
                    # An overlay's rows in the picture, from its layout's bottom.
                    rows = [(height - o["Layout"]["Bottom"] - o["Layout"]["Height"], height - o["Layout"]["Bottom"], o)
                            for o in asset.get("TextOverlays", [])]
                    on_band = [(top, bottom, o["CopyID"]) for top, bottom, o in rows
                               if copy.get(o["CopyID"]) and top < band[1] and bottom > band[0]]
                    self.assertTrue(on_band, f"an empty band across rows {band[0]} to {band[1]}")
                    # The words stand in the middle of their box: the box is in the middle of the band.
                    for top, bottom, copy_id in on_band:
                        off = (top + bottom) / 2 - (band[0] + band[1]) / 2
                        self.assertLessEqual(abs(off), 0.1 * (band[1] - band[0]),
                                             f"{copy_id} stands {off:+.0f} rows off the middle of its band, rows "
                                             f"{band[0]} to {band[1]}")
        self.assertGreater(bands, 0, "no banded picture found")

    def test_the_screens_copy_and_the_order_rows_descriptions_ask_only_for_what_a_visit_knows(self):
        copy, known = copy_table(), variables_a_visit_knows()
        self.assertIn("StallNumber", known)
        asked = {overlay["CopyID"] for _, asset in shown_assets() for overlay in asset.get("TextOverlays", [])}
        asked |= {asset["Button"]["CopyID"] for _, asset in shown_assets() if "Button" in asset}
        asked |= {rule["CopyID"] for rule in demo_json("SuggestiveSellRules.json")["Rules"] if "CopyID" in rule}
        texts = []
        for copy_id in sorted(asked):
            with self.subTest(copy=copy_id):
                self.assertIn(copy_id, copy, "not in the campaign")
                texts += [(copy_id, text) for text in copy.get(copy_id, [])]
        catalog = json.loads((SOURCE / "ProductCatalogs/Sample/productcatalog.json").read_text(encoding="utf-8"))
        texts += [("PLU " + item["PLU"], d["Text"]) for item in catalog["Items"]
                  for d in item.get("Descriptions", {}).get("Long", [])]
        for source, text in texts:
            with self.subTest(copy=source, text=text):
                self.assertEqual(set(re.findall(r"@\((\w+)\)", text)) - known, set(), "never set in a demo visit")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
