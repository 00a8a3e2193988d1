#!/usr/bin/env python3
"""Makes the demo's campaign source from the tests' sample: the same campaign, with what the tests keep on purpose
and a customer should not see. The drive-thru's breakfast gets specials in place of its empty playlist; every
picture is drawn at the shape of the area that shows it (the 5.6 offers beside their tabs and its sidebar, the
drive-thru's portrait slideshow, its lunch slider, show and offers, the suggestions' square and bars), its words
and button placed where that picture has room for them. The media it adds are listed for make_sample_food_images.py
to draw.

Usage: make_demo_campaign.py <sample campaign folder> <demo campaign source folder>
"""
import json
import shutil
import sys
from pathlib import Path

CAMPAIGN = "Campaigns/Sample"
# Portrait pictures (270 x 320) for the drive-thru's breakfast slideshow, which fills 1080 x 1280.
TALL_MEDIA = [
    {"ID": "BreakfastHeroTall", "RelativeFileName": "media/sample/breakfast-hero-tall.png", "PromoName": "Breakfast",
     "Type": "IMAGE",
     "Translations": [{"Language": "es", "RelativeFileName": "media/sample/breakfast-hero-tall-es.png"}]},
    {"ID": "CoffeeTall", "RelativeFileName": "media/sample/coffee-tall.png", "Type": "IMAGE"},
    {"ID": "BurritoTall", "RelativeFileName": "media/sample/burrito-tall.png", "Type": "IMAGE"},
    # Each picture below is drawn at the shape of the one area that shows it.
    {"ID": "ShakeDriveThru", "RelativeFileName": "media/sample/shake-drivethru.png", "Type": "IMAGE"},
    {"ID": "ShakePlain", "RelativeFileName": "media/sample/shake-plain.png", "Type": "IMAGE"},
] + [{"ID": medium_id, "RelativeFileName": "media/sample/" + name, "Type": "IMAGE"} for medium_id, name in (
    ("BurgerTab", "burger-tab.png"), ("FriesTab", "fries-tab.png"), ("ShakeTab", "shake-tab.png"),
    ("BurritoTab", "burrito-tab.png"), ("CoffeeTab", "coffee-tab.png"),
    ("BurgerDriveThru", "burger-drivethru.png"), ("FriesDriveThru", "fries-drivethru.png"),
    ("CoffeeDriveThru", "coffee-drivethru.png"), ("BurritoDriveThru", "burrito-drivethru.png"),
    ("LunchHeroDriveThru", "lunch-hero-drivethru.png"),
    ("CoffeeSquare", "coffee-square.png"), ("FriesSquare", "fries-square.png"), ("ShakeSquare", "shake-square.png"),
)]
SUGGESTION_MEDIA = [{"ID": "SSShakeSquare", "RelativeFileName": "media/sample/ss-shake-square.png", "Type": "IMAGE"},
                {"ID": "SSShakeSide", "RelativeFileName": "media/sample/ss-shake-side.png", "Type": "IMAGE"}]


def price(copy_id, bottom, height):
    return {"CopyID": copy_id, "Layout": {"Bottom": bottom, "Left": 10, "Width": 80, "Height": height}}


def caption(copy_id, bottom, height, width):
    return {"CopyID": copy_id, "Layout": {"Bottom": bottom, "Left": 10, "Width": width, "Height": height}}


# The 5.6 offers beside their tabs (portrait areas): the caption from 44 up, the price and the button low, apart.
LUNCH_TABS = {
    "ID": "LunchMenuTabs",
    "Name": "Lunch menu beside its tabs",
    "Assets": [
        {"MediaID": "BurgerTab", "Duration": 6000, "Thumbnail": {"MediaID": "ThumbBurger"},
         "TextOverlays": [caption("BurgerCaption", 44, 18, 227), price("1001", 12, 16)],
         "Button": {"ActionID": "LearnMoreBurger", "CopyID": "LearnMore",
                    "Layout": {"Bottom": 8, "Left": 130, "Width": 107, "Height": 30}}},
        {"MediaID": "FriesTab", "Duration": 5000, "Thumbnail": {"MediaID": "Fries"},
         "TextOverlays": [price("1002", 12, 16)]},
        # The shake's white caption stands on its picture's dark band.
        {"MediaID": "ShakeTab", "Duration": 5000, "Thumbnail": {"MediaID": "Shake"},
         "TextOverlays": [caption("ShakeCaption", 44, 18, 227), price("1003", 12, 16)]},
    ],
}
BREAKFAST_TABS = {
    "ID": "BreakfastMenuTabs",
    "Name": "Breakfast menu beside its tabs",
    "Assets": [
        {"MediaID": "BurritoTab", "Duration": 5000, "Thumbnail": {"MediaID": "Burrito"},
         "TextOverlays": [price("2002", 12, 16)]},
        {"MediaID": "CoffeeTab", "Duration": 5000, "Thumbnail": {"MediaID": "Coffee"},
         "TextOverlays": [price("2001", 12, 16)]},
    ],
}
TABS = {"Lunch": LUNCH_TABS, "Breakfast": BREAKFAST_TABS}
# Playlists that one area shows. The drive-thru's lunch slider and show: the caption at the top, the price and the
# button low.
SHAPED_PLAYLISTS = {
    "DriveThruMenu": [
        {"MediaID": "BurgerDriveThru", "Duration": 6000,
         "TextOverlays": [caption("BurgerCaption", 172, 24, 250), price("1001", 10, 22)],
         "Button": {"ActionID": "LearnMoreBurger", "CopyID": "LearnMore",
                    "Layout": {"Bottom": 8, "Left": 150, "Width": 110, "Height": 28}}},
        {"MediaID": "FriesDriveThru", "Duration": 6000, "TextOverlays": [price("1002", 10, 22)]},
        # The shake's white caption stands on its picture's dark band at the top.
        {"MediaID": "ShakeDriveThru", "Duration": 6000,
         "TextOverlays": [caption("ShakeCaption", 172, 24, 250), price("1003", 10, 22)]},
    ],
    # The title stands on the hero's yellow strip at the top.
    "DriveThruShow": [
        {"MediaID": "LunchHeroDriveThru", "Duration": 3000, "TextOverlays": [caption("ModalTitle", 172, 24, 250)]},
        {"MediaID": "CoffeeDriveThru", "Duration": 3000},
        {"MediaID": "BurritoDriveThru", "Duration": 3000},
    ],
    # The 5.6 sidebar's lower half.
    "Treats": [{"MediaID": "ShakeSquare", "Duration": 5000}, {"MediaID": "FriesSquare", "Duration": 5000}],
    "DriveThruOffers": [
        {"MediaID": "CoffeeSquare", "Duration": 5000, "Thumbnail": {"MediaID": "Coffee"}},
        {"MediaID": "FriesSquare", "Duration": 5000, "Thumbnail": {"MediaID": "Fries"}},
        {"MediaID": "ShakeSquare", "Duration": 5000, "Thumbnail": {"MediaID": "ShakePlain"}},
    ],
}
MORNING = [
    {"MediaID": "BreakfastHeroTall", "Duration": 5000,
     # Low on the right of the 270-wide picture, below its words and its food.
     "Button": {"ActionID": "LearnMoreBreakfast", "CopyID": "LearnMore",
                "Layout": {"Bottom": 14, "Left": 150, "Width": 104, "Height": 30}}},
    {"MediaID": "CoffeeTall", "Duration": 5000},
]
# The tabs take the landscape thumbnails; beside them the offer's area is about as tall as it is wide.
SPECIALS = {
    "ID": "DriveThruBreakfastSpecials",
    "Name": "Drive-thru breakfast specials",
    "Assets": [
        {"MediaID": "BurritoTall", "Duration": 5000, "Thumbnail": {"MediaID": "Burrito"},
         "TextOverlays": [{"CopyID": "2002", "Layout": {"Bottom": 12, "Left": 12, "Width": 90, "Height": 24}}]},
        {"MediaID": "CoffeeTall", "Duration": 5000, "Thumbnail": {"MediaID": "Coffee"},
         "TextOverlays": [{"CopyID": "2001", "Layout": {"Bottom": 12, "Left": 12, "Width": 90, "Height": 24}}]},
    ],
}


def edit(path, change):
    document = json.loads(path.read_text(encoding="utf-8"))
    change(document)
    path.write_text(json.dumps(document, indent=4, ensure_ascii=False) + "\n", encoding="utf-8")


def add_media(document):
    document["Media"].extend(TALL_MEDIA)


def add_suggestion_media(document):
    document["Media"].extend(SUGGESTION_MEDIA)


def list_media(document):
    listed = document["Distribution"]["MediaList"]
    for medium in TALL_MEDIA + SUGGESTION_MEDIA:
        names = [medium["RelativeFileName"]] + [t["RelativeFileName"] for t in medium.get("Translations", [])]
        listed.extend({"RelativeFileName": name} for name in names)


def playlists(document):
    for playlist in document["Playlists"]:
        if playlist["ID"] == "DriveThruMorning":
            playlist["Assets"] = MORNING
        playlist["Assets"] = SHAPED_PLAYLISTS.get(playlist["ID"], playlist["Assets"])
    document["Playlists"].extend([SPECIALS, LUNCH_TABS, BREAKFAST_TABS])


def template(document):
    for daypart, playlist in TABS.items():
        for control in document["Template"]["DayParts"][daypart]["Phases"]["Ordering"]["Controls"]:
            if control["Control"] == "Tabbed":
                control["PlaylistID"] = playlist["ID"]


def drive_thru_template(document):
    for control in document["Template"]["DayParts"]["Breakfast"]["Phases"]["PreOrder"]["Controls"]:
        if control["Control"] == "Tabbed":
            control["PlaylistID"] = SPECIALS["ID"]


def suggestion_rules(document):
    # The drive-thru shows its suggestion in a square, the 5.6 sidebar in its near-square halves.
    shaped = {"DriveThruAsset": {"SSShake": "SSShakeSquare"}, "PrimaryAsset": {"SSShake": "SSShakeSide"},
              "SecondaryAsset": {"Shake": "ShakeSquare"}}
    for rule in document["Rules"]:
        for slot, media in shaped.items():
            if rule.get(slot, {}).get("MediaID") in media:
                rule[slot]["MediaID"] = media[rule[slot]["MediaID"]]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sample, out = Path(sys.argv[1]), Path(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(sample, out)
    folder = out / CAMPAIGN
    edit(folder / "Media.json", add_media)
    edit(folder / "campaign.json", list_media)
    edit(folder / "Playlists.json", playlists)
    edit(folder / "DriveThruTemplate.json", drive_thru_template)
    edit(folder / "Template.json", template)
    edit(folder / "SuggestiveSellMedia.json", add_suggestion_media)
    edit(folder / "SuggestiveSellRules.json", suggestion_rules)


if __name__ == "__main__":
    main()
