#!/usr/bin/env python3
"""Makes the demo's campaign source from the tests' sample: the same campaign, with what the tests keep on purpose
and a customer should not see. The drive-thru's breakfast gets specials in place of its empty playlist; its
portrait slideshow and the specials' offer area play pictures drawn portrait, the button placed where a portrait
picture has room for it. The media it adds are listed for make_sample_food_images.py to draw.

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
    # The shake's picture carries a dark band under the 5.6 offer's white caption, low on it. The drive-thru's
    # menu sets the caption at the top, and its offers set none: each gets a shake of its own.
    {"ID": "ShakeDriveThru", "RelativeFileName": "media/sample/shake-drivethru.png", "Type": "IMAGE"},
    {"ID": "ShakePlain", "RelativeFileName": "media/sample/shake-plain.png", "Type": "IMAGE"},
]
SHAKES = {"DriveThruMenu": "ShakeDriveThru", "DriveThruOffers": "ShakePlain"}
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


def list_media(document):
    listed = document["Distribution"]["MediaList"]
    for medium in TALL_MEDIA:
        names = [medium["RelativeFileName"]] + [t["RelativeFileName"] for t in medium.get("Translations", [])]
        listed.extend({"RelativeFileName": name} for name in names)


def playlists(document):
    for playlist in document["Playlists"]:
        if playlist["ID"] == "DriveThruMorning":
            playlist["Assets"] = MORNING
        for asset in playlist["Assets"] if playlist["ID"] in SHAKES else []:
            for entry in (asset, asset.get("Thumbnail", {})):
                if entry.get("MediaID") == "Shake":
                    entry["MediaID"] = SHAKES[playlist["ID"]]
    document["Playlists"].append(SPECIALS)


def drive_thru_template(document):
    for control in document["Template"]["DayParts"]["Breakfast"]["Phases"]["PreOrder"]["Controls"]:
        if control["Control"] == "Tabbed":
            control["PlaylistID"] = SPECIALS["ID"]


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


if __name__ == "__main__":
    main()
