#!/usr/bin/env python3
"""Makes the demo's campaign source from the tests' sample: the same campaign, with what the tests keep on purpose
and a customer should not see. The drive-thru's breakfast gets specials in place of its empty playlist and its lunch
fills the screen before an order; every picture is drawn at the shape and the size of the area that shows it (an
area of another shape or size shows a picture of its own), so its words carry their size on screen and are placed in
the picture's pixels, where that picture has room for them. Every offer with a price is named, a picture with a
caption band is shown only where its caption stands on the band, Spanish screens show Spanish pictures, and the
demo's copy and descriptions ask only for what a demo visit knows: it has no phone-app customer, so no customer's
name. The media it adds are listed for make_sample_food_images.py to draw.

Usage: make_demo_campaign.py <sample campaign folder> <demo campaign source folder>
"""
import json
import shutil
import sys
from pathlib import Path

CAMPAIGN = "Campaigns/Sample"


def medium(medium_id, name, spanish=None, kind="IMAGE"):
    entry = {"ID": medium_id, "RelativeFileName": "media/sample/" + name, "Type": kind}
    if spanish:
        entry["Translations"] = [{"Language": "es", "RelativeFileName": "media/sample/" + spanish}]
    return entry


# Every picture is drawn at the size of the area that shows it (make_sample_food_images.py): an area of another
# shape or size shows a picture of its own.
ADDED_MEDIA = [
    medium("BreakfastHeroTall", "breakfast-hero-tall.png", "breakfast-hero-tall-es.png"),
    medium("CoffeeTall", "coffee-tall.png"),
    medium("BreakfastHeroWait", "breakfast-hero-wait.png", "breakfast-hero-wait-es.png"),
    medium("BreakfastHeroEat", "breakfast-hero-eat.png", "breakfast-hero-eat-es.png"),
    medium("LunchHeroWait", "lunch-hero-wait.png", "lunch-hero-wait-es.png"),
    medium("LunchHeroEat", "lunch-hero-eat.png", "lunch-hero-eat-es.png"),
    medium("CoffeeFull", "coffee-full.png"),
    medium("BreakfastModal", "breakfast-modal.png"),
    medium("BurgerModal", "burger-modal.png"),
    medium("BreakfastModalTall", "breakfast-modal-tall.png"),
    medium("BurgerModalTall", "burger-modal-tall.png"),
] + [medium(medium_id, name) for medium_id, name in (
    ("BurgerWide", "burger-wide.png"), ("FriesWide", "fries-wide.png"), ("ShakeWide", "shake-wide.png"),
    ("BurritoWide", "burrito-wide.png"), ("CoffeeWide", "coffee-wide.png"),
    ("BurgerTab", "burger-tab.png"), ("FriesTab", "fries-tab.png"), ("ShakeTab", "shake-tab.png"),
    ("BurritoTab", "burrito-tab.png"), ("CoffeeTab", "coffee-tab.png"),
    ("FriesThumb", "fries-thumb.png"), ("ShakeThumb", "shake-thumb.png"), ("CoffeeThumb", "coffee-thumb.png"),
    ("BurritoThumb", "burrito-thumb.png"),
    ("ShakeSide", "shake-side.png"), ("FriesSide", "fries-side.png"),
    ("BurritoSpecial", "burrito-special.png"), ("CoffeeSpecial", "coffee-special.png"),
    ("BurgerDriveThru", "burger-drivethru.png"), ("FriesDriveThru", "fries-drivethru.png"),
    ("ShakeDriveThru", "shake-drivethru.png"), ("CoffeeDriveThru", "coffee-drivethru.png"),
    ("BurritoDriveThru", "burrito-drivethru.png"), ("LunchHeroDriveThru", "lunch-hero-drivethru.png"),
    ("CoffeeSquare", "coffee-square.png"), ("FriesSquare", "fries-square.png"), ("ShakeSquare", "shake-square.png"),
)]
# The sample's lunch welcome and clip, in Spanish at every daypart.
SPANISH_MEDIA = {"LunchHero": "lunch-hero-es.png", "LunchPromo": "lunch-promo-es.mp4"}
SUGGESTION_MEDIA = [medium("SSShakeSquare", "ss-shake-square.png"), medium("SSShakeSide", "ss-shake-side.png")]

# The stall sizes an overlay's words by how much its picture is stretched; drawn at the size it is shown, a picture
# stretches nothing, so the demo's words carry their size on screen: "<copy ID>@<size>" is that copy at that size.
SIZED = {}


def sized(copy_id, size):
    SIZED[f"{copy_id}@{size}"] = (copy_id, size)
    return f"{copy_id}@{size}"


def words(copy_id, size, bottom, left, width, height):
    """An overlay, in the pixels of its picture from its bottom left."""
    return {"CopyID": sized(copy_id, size), "Layout": {"Bottom": bottom, "Left": left, "Width": width,
                                                       "Height": height}}


def button(action_id, bottom, left, width=300, height=90):
    return {"ActionID": action_id, "CopyID": "LearnMore",
            "Layout": {"Bottom": bottom, "Left": left, "Width": width, "Height": height}}


def asset(medium_id, duration, overlays=(), thumbnail=None, action=None):
    entry = {"MediaID": medium_id, "Duration": duration}
    if thumbnail:
        entry["Thumbnail"] = {"MediaID": thumbnail}
    if overlays:
        entry["TextOverlays"] = list(overlays)
    if action:
        entry["Button"] = action
    return entry


def playlist(playlist_id, name, assets):
    return {"ID": playlist_id, "Name": name, "Assets": assets}


# The welcome's words stand across the top of the heroes, above the food, the Learn-more button low on the right (its
# words low on the left).
def welcome(width):
    return words("Welcome", 72, 800, 120, width - 240, 110)


# 1920 x 920 on the 5.6 menu slider: the name and the price low on the left, the button low on the right; the
# shake's name in the middle of its band.
def wide_offer(medium_id, name, plu, action=None, band=False):
    overlays = [words(name, 56, 135 if band else 130, 60, 1000, 80), words(plu, 52, 40, 60, 300, 70)]
    return asset(medium_id, 6000, overlays, action=action and button(action, 50, 1540, 320, 96))


# 710 x 920 (466 x 920) beside the 5.6 tabs: the name from 220 up, the price and the button low, apart.
def tab_offer(medium_id, name, plu, thumbnail, width=710, action=None, band=False):
    overlays = [words(name, 36, 122 if band else 220, 30, width - 60, 60), words(plu, 36, 40, 30, 200, 60)]
    return asset(medium_id, 5000, overlays, thumbnail, action and button(action, 30, width - 330))


# 1080 x 960 on the drive-thru's lunch slider: the name at the top, the price and the button low.
def drive_thru_offer(medium_id, name, plu, action=None):
    overlays = [words(name, 52, 830, 60, 960, 90), words(plu, 52, 40, 60, 300, 90)]
    return asset(medium_id, 6000, overlays, action=action and button(action, 40, 660, 360, 100))


PLAYLISTS = [
    playlist("LunchIdle", "Lunch idle", [asset("LunchHero", 8000, [welcome(1920)]), asset("LunchPromo", 4000)]),
    playlist("LunchWait", "Lunch beside the sidebar", [asset("LunchHeroWait", 8000, [welcome(1440)])]),
    playlist("LunchEat", "Lunch while the customer eats", [asset("LunchHeroEat", 8000, [welcome(1920)])]),
    playlist("BreakfastIdle", "Breakfast idle", [
        asset("BreakfastHero", 8000, [welcome(1920)], action=button("LearnMoreBreakfast", 70, 1380, 360, 108)),
        asset("CoffeeFull", 6000, [words("CoffeeCaption", 72, 230, 120, 1300, 110),
                                   words("2001", 64, 90, 120, 400, 100)])]),
    playlist("BreakfastWait", "Breakfast beside the sidebar", [asset("BreakfastHeroWait", 8000, [welcome(1440)])]),
    playlist("BreakfastEat", "Breakfast while the customer eats", [asset("BreakfastHeroEat", 8000, [welcome(1920)])]),
    playlist("LunchMenu", "Lunch menu", [
        wide_offer("BurgerWide", "BurgerCaption", "1001", "LearnMoreBurger"),
        wide_offer("FriesWide", "FriesCaption", "1002"),
        wide_offer("ShakeWide", "ShakeBandName", "1003", band=True)]),
    playlist("BreakfastMenu", "Breakfast menu", [wide_offer("BurritoWide", "BurritoCaption", "2002"),
                                                 wide_offer("CoffeeWide", "CoffeeCaption", "2001")]),
    playlist("LunchMenuTabs", "Lunch menu beside its tabs", [
        tab_offer("BurgerTab", "BurgerCaption", "1001", "ThumbBurger", action="LearnMoreBurger"),
        tab_offer("FriesTab", "FriesCaption", "1002", "FriesThumb"),
        # The shake's white name stands on its picture's dark band.
        tab_offer("ShakeTab", "ShakeBandName", "1003", "ShakeThumb", band=True)]),
    playlist("BreakfastMenuTabs", "Breakfast menu beside its tabs", [
        tab_offer("BurritoTab", "BurritoCaption", "2002", "BurritoThumb", width=466),
        tab_offer("CoffeeTab", "CoffeeCaption", "2001", "CoffeeThumb", width=466)]),
    # The 5.6 sidebar's lower half.
    playlist("Treats", "Treats", [asset("ShakeSide", 5000), asset("FriesSide", 5000)]),
    playlist("DriveThruMenu", "Drive-thru menu", [
        drive_thru_offer("BurgerDriveThru", "BurgerCaption", "1001", "LearnMoreBurgerDriveThru"),
        drive_thru_offer("FriesDriveThru", "FriesCaption", "1002"),
        # The shake's white name stands on its picture's dark band at the top.
        drive_thru_offer("ShakeDriveThru", "ShakeBandName", "1003")]),
    # The title stands on the hero's yellow strip at the top.
    playlist("DriveThruShow", "Drive-thru show", [
        asset("LunchHeroDriveThru", 3000, [words("ModalTitle", 52, 830, 60, 960, 90)]),
        asset("CoffeeDriveThru", 3000), asset("BurritoDriveThru", 3000)]),
    playlist("DriveThruOffers", "Drive-thru offers", [asset("CoffeeSquare", 5000, thumbnail="CoffeeThumb"),
                                                      asset("FriesSquare", 5000, thumbnail="FriesThumb"),
                                                      asset("ShakeSquare", 5000, thumbnail="ShakeThumb")]),
    # Low on the right of the portrait picture, below its words and its food.
    playlist("DriveThruMorning", "Drive-thru morning", [
        asset("BreakfastHeroTall", 5000, action=button("LearnMoreBreakfastDriveThru", 56, 600, 400, 120)),
        asset("CoffeeTall", 5000)]),
    # The tabs take the landscape thumbnails; beside them the offer's area is about as tall as it is wide. The name
    # stands at the top, above the food, the price low.
    playlist("DriveThruBreakfastSpecials", "Drive-thru breakfast specials", [
        asset("BurritoSpecial", 5000, [words("BurritoCaption", 36, 570, 24, 520, 56), words("2002", 36, 24, 24, 200, 56)],
              "BurritoThumb"),
        asset("CoffeeSpecial", 5000, [words("CoffeeCaption", 36, 570, 24, 520, 56), words("2001", 36, 24, 24, 200, 56)],
              "CoffeeThumb")]),
]
# The learn-more modals fill the screen: their words are placed and sized in the screen's pixels, so the portrait
# drive-thru opens actions of its own, with portrait pictures and their words placed for its screen.
ACTIONS = {
    "LearnMoreBreakfast": {"MediaID": "BreakfastModal", "Duration": 10000,
                           "TextOverlays": [words("ModalTitle", 80, 860, 200, 1520, 120)]},
    "LearnMoreBurger": {"MediaID": "BurgerModal", "Duration": 8000,
                        "TextOverlays": [words("BurgerCaption", 80, 860, 200, 1520, 120),
                                         words("1001", 72, 100, 200, 400, 100)]},
    # The title smaller, for the Spanish to fit across the narrow screen.
    "LearnMoreBreakfastDriveThru": {"MediaID": "BreakfastModalTall", "Duration": 10000,
                                    "TextOverlays": [words("ModalTitle", 60, 1640, 60, 960, 100)]},
    "LearnMoreBurgerDriveThru": {"MediaID": "BurgerModalTall", "Duration": 8000,
                                 "TextOverlays": [words("BurgerCaption", 80, 1620, 60, 960, 120),
                                                  words("1001", 72, 140, 340, 400, 100)]},
}
# The phases that show a playlist of the demo's own, by daypart, phase and control.
TEMPLATE_PLAYLISTS = {
    ("Lunch", "PostOrder", "WaitShow"): "LunchWait", ("Lunch", "PostOrderEat", "EatShow"): "LunchEat",
    ("Lunch", "Ordering", "Offers"): "LunchMenuTabs",
    ("Breakfast", "PostOrder", "WaitShow"): "BreakfastWait", ("Breakfast", "PostOrderEat", "EatShow"): "BreakfastEat",
    ("Breakfast", "Ordering", "Offers"): "BreakfastMenuTabs",
}
WHITE = "[style color=\"#FFFFFFFF\" weight=\"bold\"]"
# Words for the offers the sample leaves unnamed, and the demo's own for those that ask for a customer's name or a size
# that a demo visit never has.
COPY = [
    {"ID": "FriesCaption", "Text": "Golden fries", "Translations": [{"Language": "es", "Text": "Papas doradas"}]},
    {"ID": "BurritoCaption", "Text": "Breakfast burrito",
     "Translations": [{"Language": "es", "Text": "Burrito de desayuno"}]},
    {"ID": "ShakeName", "Text": "Vanilla shake", "Translations": [{"Language": "es", "Text": "Malteada de vainilla"}]},
    {"ID": "ShakeBandName", "Text": WHITE + "Vanilla shake[/style]",
     "Translations": [{"Language": "es", "Text": WHITE + "Malteada de vainilla[/style]"}]},
]
OWN_COPY = {
    # White, as the heroes' own words, on their dark and orange grounds.
    "Welcome": {"Text": WHITE + "Welcome![/style]",
                "Translations": [{"Language": "en", "DayPart": "Breakfast", "Text": WHITE + "Good morning![/style]"},
                                 {"Language": "es", "Text": WHITE + "\u00a1Bienvenido![/style]"},
                                 {"Language": "es", "DayPart": "B", "Text": WHITE + "\u00a1Buenos d\u00edas![/style]"}]},
    "SS_Shake": {"Text": "Add a creamy shake?",
                 "Translations": [{"Language": "es", "Text": "\u00bfAgregamos una malteada?"}]},
    "ModalTitle": {"Text": "Made fresh for every order",
                   "Translations": [{"Language": "es", "Text": "Hecho al momento para cada orden"}]},
    "TrayMessage_PressRedButton_CustomerCheckin": {
        "Text": "Press the red button to call a carhop",
        "Translations": [{"Language": "es", "Text": "Pulse el bot\u00f3n rojo para llamar a un mesero"}]},
}
DESCRIPTIONS = {
    "1001": {"en-US": "Classic burger with lettuce, tomato and onion",
             "es-MX": "Hamburguesa cl\u00e1sica con lechuga, jitomate y cebolla"},
}


def edit(path, change):
    document = json.loads(path.read_text(encoding="utf-8"))
    change(document)
    path.write_text(json.dumps(document, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")


def add_media(document):
    document["Media"].extend(ADDED_MEDIA)
    for entry in document["Media"]:
        if entry["ID"] in SPANISH_MEDIA:
            entry["Translations"] = [{"Language": "es",
                                      "RelativeFileName": "media/sample/" + SPANISH_MEDIA[entry["ID"]]}]


def add_suggestion_media(document):
    document["Media"].extend(SUGGESTION_MEDIA)


def list_media(document):
    listed = document["Distribution"]["MediaList"]
    names = [name for name in (entry["RelativeFileName"] for entry in listed)]
    for entry in ADDED_MEDIA + SUGGESTION_MEDIA:
        names += [entry["RelativeFileName"]] + [t["RelativeFileName"] for t in entry.get("Translations", [])]
    names += ["media/sample/" + name for name in SPANISH_MEDIA.values()]
    document["Distribution"]["MediaList"] = [{"RelativeFileName": name} for name in dict.fromkeys(names)]


def playlists(document):
    own = {entry["ID"]: entry for entry in PLAYLISTS}
    document["Playlists"] = [own.pop(entry["ID"], entry) for entry in document["Playlists"]] + list(own.values())


def actions(document):
    known = {action["ID"] for action in document["Actions"]}
    for action in document["Actions"]:
        action["Data"] = ACTIONS.get(action["ID"], action["Data"])
    document["Actions"] += [{"ID": action_id, "Type": "Modal", "Data": data}
                            for action_id, data in ACTIONS.items() if action_id not in known]


def own_copy(document):
    for entry in document["Copy"]:
        entry.update(OWN_COPY.get(entry["ID"], {}))


def copy(document, prices):
    own_copy(document)
    document["Copy"].extend(COPY)
    texts = {entry["ID"]: entry for entry in document["Copy"]}
    texts.update({plu: {"Text": price} for plu, price in prices.items()})

    def at(size, text):
        # Styles do not nest: a styled copy takes the size into its own style.
        if text.startswith("[style ") and text.count("[style") == 1:
            return text.replace("[style ", f"[style size={size} ", 1)
        return f"[style size={size}]{text}[/style]"
    for copy_id, (source, size) in sorted(SIZED.items()):
        entry = texts[source]
        document["Copy"].append({"ID": copy_id, "Text": at(size, entry["Text"]), "Translations": [
            dict(translation, Text=at(size, translation["Text"])) for translation in entry.get("Translations", [])]})


def descriptions(document):
    for item in document["Items"]:
        for description in item.get("Descriptions", {}).get("Long", []):
            description["Text"] = DESCRIPTIONS.get(item["PLU"], {}).get(description["Language"], description["Text"])


def template(document):
    for daypart, part in document["Template"]["DayParts"].items():
        for phase, content in part["Phases"].items():
            for control in content["Controls"]:
                control["PlaylistID"] = TEMPLATE_PLAYLISTS.get((daypart, phase, control["ControlID"]),
                                                               control.get("PlaylistID"))


def drive_thru_template(document):
    dayparts = document["Template"]["DayParts"]
    for control in dayparts["Breakfast"]["Phases"]["PreOrder"]["Controls"]:
        if control["Control"] == "Tabbed":
            control["PlaylistID"] = "DriveThruBreakfastSpecials"
    # Before an order the totals strip would show an empty band: the lunch slider and show fill the screen.
    lunch = dayparts["Lunch"]["Phases"]["PreOrder"]
    lunch["TaskbarVisible"] = False
    for control in lunch["Controls"]:
        control["Bottom"], control["Height"] = {"MenuSlider": (960, 960), "IdleShow": (0, 960)}[control["ControlID"]]


def suggestion_rules(document):
    # The drive-thru shows its suggestion in a square, the 5.6 sidebar in its near-square halves.
    shaped = {"DriveThruAsset": {"SSShake": "SSShakeSquare"}, "PrimaryAsset": {"SSShake": "SSShakeSide"},
              "SecondaryAsset": {"Shake": "ShakeSide"}}
    for rule in document["Rules"]:
        for slot, media in shaped.items():
            if rule.get(slot, {}).get("MediaID") in media:
                rule[slot]["MediaID"] = media[rule[slot]["MediaID"]]
        # The suggested shake's name at the top of its picture, above the shake, and its price low.
        if rule.get("PrimaryAsset", {}).get("MediaID") == "SSShakeSide":
            rule["PrimaryAsset"]["TextOverlays"] = [words("ShakeName", 40, 390, 40, 400, 56),
                                                    words("1003", 40, 30, 40, 240, 56)]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sample, out = Path(sys.argv[1]), Path(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(sample, out)
    folder = out / CAMPAIGN
    prices = {entry["PLU"]: entry["Price"]
              for entry in json.loads((folder / "Pricing.json").read_text(encoding="utf-8"))["Pricing"]}
    edit(folder / "Media.json", add_media)
    edit(folder / "campaign.json", list_media)
    edit(folder / "Playlists.json", playlists)
    edit(folder / "Actions.json", actions)
    edit(folder / "DriveThruTemplate.json", drive_thru_template)
    edit(folder / "Template.json", template)
    edit(folder / "SuggestiveSellMedia.json", add_suggestion_media)
    edit(folder / "SuggestiveSellRules.json", suggestion_rules)
    edit(folder / "Copy.json", lambda document: copy(document, prices))
    edit(folder / "SuggestiveSellCopy.json", own_copy)
    edit(out / "ProductCatalogs/Sample/productcatalog.json", descriptions)


if __name__ == "__main__":
    main()
