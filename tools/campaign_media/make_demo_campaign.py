#!/usr/bin/env python3
"""Makes the demo's campaign source from the tests' sample: the same campaign, with what the tests keep on purpose
and a customer should not see. The drive-thru's breakfast gets specials in place of its empty playlist; every
picture is drawn at the shape of the area that shows it (the 5.6 offers beside their tabs and its sidebar, the
drive-thru's portrait slideshow, its lunch slider, show and offers, the suggestions' square and bars), its words
and button placed where that picture has room for them. Every offer with a price is named, a picture with a caption
band is shown only where its caption stands on the band, and the demo's copy and descriptions ask only for what a
demo visit knows: it has no phone-app customer, so no customer's name. The media it adds are listed for
make_sample_food_images.py to draw.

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
         "TextOverlays": [caption("FriesCaption", 44, 18, 227), price("1002", 12, 16)]},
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
         "TextOverlays": [caption("BurritoCaption", 44, 18, 142), price("2002", 12, 16)]},
        {"MediaID": "CoffeeTab", "Duration": 5000, "Thumbnail": {"MediaID": "Coffee"},
         "TextOverlays": [caption("CoffeeCaption", 44, 18, 142), price("2001", 12, 16)]},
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
        # The fries reach higher: their caption stands above them.
        {"MediaID": "FriesDriveThru", "Duration": 6000,
         "TextOverlays": [caption("FriesCaption", 184, 24, 250), price("1002", 10, 22)]},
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


def top_name(copy_id):
    return {"CopyID": copy_id, "Layout": {"Bottom": 284, "Left": 12, "Width": 246, "Height": 24}}


def low_price(plu):
    return {"CopyID": plu, "Layout": {"Bottom": 12, "Left": 12, "Width": 90, "Height": 24}}


# The tabs take the landscape thumbnails; beside them the offer's area is about as tall as it is wide. The name
# stands at the top, above the food.
SPECIALS = {
    "ID": "DriveThruBreakfastSpecials",
    "Name": "Drive-thru breakfast specials",
    "Assets": [
        {"MediaID": "BurritoTall", "Duration": 5000, "Thumbnail": {"MediaID": "Burrito"},
         "TextOverlays": [top_name("BurritoCaption"), low_price("2002")]},
        {"MediaID": "CoffeeTall", "Duration": 5000, "Thumbnail": {"MediaID": "Coffee"},
         "TextOverlays": [top_name("CoffeeCaption"), low_price("2001")]},
    ],
}
# The sliders' offers that the sample shows with a price alone get their names where their pictures have room: beside
# the fries and the coffee, below the burrito.
NAMES = {
    "Fries": caption("FriesCaption", 23, 15, 96),
    "Coffee": caption("CoffeeCaption", 23, 15, 80),
    "Burrito": {"CopyID": "BurritoCaption", "Layout": {"Bottom": 6, "Left": 100, "Width": 214, "Height": 15}},
}
# Words for the offers the sample leaves unnamed, and the demo's own for those that ask for a customer's name or a size
# that a demo visit never has.
COPY = [
    {"ID": "FriesCaption", "Text": "Golden fries", "Translations": [{"Language": "es", "Text": "Papas doradas"}]},
    {"ID": "BurritoCaption", "Text": "Breakfast burrito",
     "Translations": [{"Language": "es", "Text": "Burrito de desayuno"}]},
    {"ID": "ShakeName", "Text": "Vanilla shake", "Translations": [{"Language": "es", "Text": "Malteada de vainilla"}]},
]
OWN_COPY = {
    "Welcome": {"Text": "Welcome!",
                "Translations": [{"Language": "en", "DayPart": "Breakfast", "Text": "Good morning!"},
                                 {"Language": "es", "Text": "\u00a1Bienvenido!"},
                                 {"Language": "es", "DayPart": "B", "Text": "\u00a1Buenos d\u00edas!"}]},
    "SS_Shake": {"Text": "Add a creamy shake?",
                 "Translations": [{"Language": "es", "Text": "\u00bfAgregamos una malteada?"}]},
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
    document["Media"].extend(TALL_MEDIA)


def add_suggestion_media(document):
    document["Media"].extend(SUGGESTION_MEDIA)


def list_media(document):
    listed = document["Distribution"]["MediaList"]
    for medium in TALL_MEDIA + SUGGESTION_MEDIA:
        names = [medium["RelativeFileName"]] + [t["RelativeFileName"] for t in medium.get("Translations", [])]
        listed.extend({"RelativeFileName": name} for name in names)


def playlists(document):
    document["Playlists"].extend([SPECIALS, LUNCH_TABS, BREAKFAST_TABS])
    for playlist in document["Playlists"]:
        if playlist["ID"] == "DriveThruMorning":
            playlist["Assets"] = MORNING
        playlist["Assets"] = SHAPED_PLAYLISTS.get(playlist["ID"], playlist["Assets"])
        for asset in playlist["Assets"]:
            if asset["MediaID"] in NAMES and len(asset.get("TextOverlays", [])) == 1:
                asset["TextOverlays"].insert(0, NAMES[asset["MediaID"]])
            # A tab shows no words: the shake without its caption band.
            if asset.get("Thumbnail", {}).get("MediaID") == "Shake":
                asset["Thumbnail"]["MediaID"] = "ShakePlain"


def own_copy(document):
    for entry in document["Copy"]:
        entry.update(OWN_COPY.get(entry["ID"], {}))


def copy(document):
    own_copy(document)
    document["Copy"].extend(COPY)


def descriptions(document):
    for item in document["Items"]:
        for description in item.get("Descriptions", {}).get("Long", []):
            description["Text"] = DESCRIPTIONS.get(item["PLU"], {}).get(description["Language"], description["Text"])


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
        # The suggested shake's name at the top of its picture, above the shake.
        if rule.get("PrimaryAsset", {}).get("MediaID") == "SSShakeSide":
            rule["PrimaryAsset"]["TextOverlays"].insert(
                0, {"CopyID": "ShakeName", "Layout": {"Bottom": 198, "Left": 20, "Width": 200, "Height": 24}})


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
    edit(folder / "Copy.json", copy)
    edit(folder / "SuggestiveSellCopy.json", own_copy)
    edit(out / "ProductCatalogs/Sample/productcatalog.json", descriptions)


if __name__ == "__main__":
    main()
