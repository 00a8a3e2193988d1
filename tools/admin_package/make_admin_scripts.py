#!/usr/bin/env python3
"""Writes the admin package's screen scripts (stall/LKResources/Admin/Scripts).

The screens are anchored to the edges and the centre of the window and sized to fit its short side (1080 design
units), so one script serves the landscape and the portrait window. Run from the repository root.
"""
from pathlib import Path

OUT = Path("stall/LKResources/Admin/Scripts")
FACE = "Images/Buttons/face_{}.png"
WHITE = "#ffffffff"
GREY = "#ffa9a9a9"
RED = "#ffff6b6b"
BACKDROP = "#ff1d3557"
PANEL = "#ff243f66"


class Script:
    def __init__(self, comment):
        self.lines = [f"// {line}" for line in comment.splitlines()]
        self.depth = 0

    def open(self, kind, **props):
        pad = "    " * self.depth
        self.lines.append(f"{pad}{kind} {{")
        self.depth += 1
        for name, value in props.items():
            self.prop(name.replace("_", "-"), value)

    def prop(self, name, value):
        pad = "    " * self.depth
        if isinstance(value, bool):
            text = "true" if value else "false"
        elif isinstance(value, (int, float)):
            text = str(value)
        elif name in ("id", "anchors", "font-name", "font-weight", "horizontal-alignment",
                      "vertical-alignment"):
            text = value
        else:
            text = '"' + value + '"' if "'" in value else "'" + value + "'"
        self.lines.append(f"{pad}{name}: {text}")

    def close(self):
        self.depth -= 1
        self.lines.append("    " * self.depth + "}")

    def item(self, kind, **props):
        self.open(kind, **props)
        self.close()

    def write(self, name):
        (OUT / f"{name}.ss").write_text("\n".join(self.lines) + "\n")


def ident(name):
    # Ids made of digits or starting with one need quotes.
    return name if name[0].isalpha() or name[0] == "_" else f"'{name}'"


def backdrop(s, title, id_="backdrop"):
    s.item("Rectangle", id=id_, anchors="fill", color=BACKDROP)
    s.item("Text", id="title", anchors="left|right|top", padding_top=40, height=70, text=title, font_name="Tahoma",
           font_size=40, font_weight="bold", color=WHITE, horizontal_alignment="center")


def button(s, id_, x, y, w, h, text, look="idle", visible=True, font_size=None, **extra):
    props = dict(id=ident(id_))
    if x is not None:
        props.update(x=x, y=y)
    props.update(width=w, height=h, text=text, image_idle=FACE.format(look), image_pressed=FACE.format("pressed"),
                 image_disabled=FACE.format("disabled"), text_color=WHITE, pressed_text_color="#ffffe080")
    if font_size:
        props["font_size"] = font_size
    if not visible:
        props["visible"] = False
    props.update(extra)
    s.item("Button", **props)


def text(s, id_, x, y, w, h, value, size=24, color=WHITE, align="near", bold=False, visible=True, **extra):
    props = dict(id=id_)
    if x is not None:
        props.update(x=x, y=y)
    props.update(width=w, height=h, text=value, font_name="Tahoma", font_size=size, color=color,
                 horizontal_alignment=align, vertical_alignment="center")
    if bold:
        props["font_weight"] = "bold"
    if not visible:
        props["visible"] = False
    props.update(extra)
    s.item("Text", **props)


def image_version(s):
    s.open("Item", id="ImageVersion", anchors="left|bottom", padding_left=20, padding_bottom=10, width=600, height=30)
    s.item("Text", id="Text", anchors="fill", text="", font_name="Tahoma", font_size=18, color=GREY,
           horizontal_alignment="near", vertical_alignment="center")
    s.close()


def login():
    s = Script("The admin login screen: the password typed on an on-screen keyboard, shown masked.")
    backdrop(s, "Administrator Login")
    s.open("Item", id="PasswordEntryArea", anchors="horizontal-center|vertical-center", padding_top=240, width=700,
           height=170)
    text(s, "PasswordLabel", 0, 120, 700, 44, "Password", size=26)
    s.open("Rectangle", id="PasswordTextField", x=0, y=44, width=700, height=72, color=PANEL, border_color=WHITE,
           border_thickness=2)
    button(s, "btn", None, None, 700, 72, "", look="idle", anchors="fill")
    s.close()
    text(s, "PasswordError", 0, 0, 700, 40, "", size=22, color=RED, visible=False)
    s.close()
    rows = [
        ("row1", [(c, c) for c in "1234567890"] + [("backspace", "<-")]),
        ("row2", [(c, c) for c in "qwertyuiop"]),
        ("row3", [(c, c) for c in "asdfghjkl"]),
        ("row4", [("shift", "Shift")] + [(c, c) for c in "zxcvbnm"]),
    ]
    s.open("Item", id="Keyboard", anchors="horizontal-center|bottom", padding_bottom=140, width=968, height=400)
    s.open("Item", id="KeyboardArea", anchors="fill")
    for index, (row, keys) in enumerate(rows):
        s.open("Item", id=row, x=0, y=300 - 100 * index, width=968, height=90)
        x = 22 * index
        for key, label in keys:
            width = 168 if key == "shift" else (124 if key == "backspace" else 80)
            if key == "shift":
                s.item("ToggleButton", id="key_shift", x=x, y=0, width=width, height=90, text=label,
                       image_idle=FACE.format("idle"), image_toggling=FACE.format("toggling"),
                       image_toggled=FACE.format("toggled"), image_disabled=FACE.format("disabled"),
                       text_color=WHITE, toggling_text_color=WHITE, toggled_text_color=WHITE)
            else:
                button(s, f"key_{key}", x, 0, width, 90, label)
            x += width + 8
        s.close()
    s.close()
    s.close()
    button(s, "LoginButton", None, None, 240, 84, "Login", anchors="horizontal-center|bottom", padding_left=140,
           padding_bottom=30)
    button(s, "CancelButton", None, None, 240, 84, "Cancel", anchors="horizontal-center|bottom",
           padding_right=140, padding_bottom=30)
    image_version(s)
    s.write("AdminLoginScreen")


def identity():
    s = Script("The set-up's identity step: store and stall number typed on a keypad into two fields.")
    backdrop(s, "Store and Stall Number")
    s.open("Item", id="EntryArea", anchors="horizontal-center|top", padding_top=150, width=700, height=220)
    for index, (field, label) in enumerate([("StoreNumberTextField", "Store"), ("StallNumberTextField", "Stall")]):
        y = 120 - 120 * index
        text(s, f"{field}Label", 0, y, 160, 90, label, size=28)
        s.open("Rectangle", id=field, x=180, y=y, width=520, height=90, color=PANEL, border_color=GREY,
               border_thickness=3)
        button(s, "btn", None, None, 520, 90, "", anchors="fill", font_size=20)
        s.close()
    s.close()
    s.open("Item", id="ErrorMsgArea", anchors="horizontal-center|top", padding_top=385, width=700, height=80)
    text(s, "StoreNumberError", 0, 40, 700, 36, "The store number has four digits (1000 to 9999).", size=20,
         color=RED)
    text(s, "StallNumberError", 0, 0, 700, 36, "The stall number is 1 to 57, 94 or 95.", size=20, color=RED)
    s.close()
    s.open("Item", id="Keypad", anchors="horizontal-center|bottom", padding_bottom=130, width=520, height=470)
    keys = [("Row1", ["1", "2", "3"]), ("Row2", ["4", "5", "6"]), ("Row3", ["7", "8", "9"]), ("Row4", [None, "0", "Clr"])]
    for index, (row, labels) in enumerate(keys):
        s.open("Item", id=row, x=0, y=360 - 120 * index, width=520, height=110)
        for column, label in enumerate(labels):
            if label:
                button(s, f"Key{label}", 180 * column, 0, 160, 110, label)
        s.close()
    s.close()
    button(s, "ConfirmButton", None, None, 240, 84, "Confirm", anchors="right|bottom", padding_right=40,
           padding_bottom=30, visible=False)
    s.write("SetupIdentity")


def choice_group(s, id_, caption, top, choices, visible=True):
    props = dict(id=id_, anchors="horizontal-center|top", padding_top=top, width=900, height=240, color=PANEL,
                 border_color=GREY, border_thickness=2)
    if not visible:
        props["visible"] = False
    s.open("Rectangle", **props)
    text(s, "caption", 20, 170, 860, 50, caption, size=28)
    for column, (name, label) in enumerate(choices):
        x = 20 + 295 * column
        button(s, name, x, 30, 270, 110, label)
        button(s, f"{name}Selected", x, 30, 270, 110, label, look="toggled", visible=False)
    s.close()


def hardware():
    s = Script("The set-up's hardware step: the stall type first, then the network type.")
    backdrop(s, "Stall Hardware")
    choice_group(s, "background_stalltype", "Stall type", 150,
                 [("StandardButton", "Standard"), ("PatioButton", "Patio"), ("DriveThruButton", "DriveThru")])
    choice_group(s, "background_networktype", "Network type", 430,
                 [("WiredButton", "Wired"), ("WirelessButton", "Wireless"), ("IDKButton", "I Don't Know")],
                 visible=False)
    button(s, "ContinueButton", None, None, 240, 84, "Continue", anchors="right|bottom", padding_right=40,
           padding_bottom=30, visible=False)
    s.write("SetupHardware")


def orientation():
    s = Script("The set-up's first step: the arrow at the screen's top edge tells the stall's orientation.")
    backdrop(s, "Screen Orientation")
    text(s, "hint", None, None, 900, 120, "Tap the arrow at the top of the screen", size=32, align="center",
         anchors="horizontal-center|vertical-center")
    arrows = [("Top", "up", "horizontal-center|top", dict(padding_top=130)),
              ("Left", "left", "left|vertical-center", dict(padding_left=40)),
              ("Bottom", "down", "horizontal-center|bottom", dict(padding_bottom=40)),
              ("Right", "right", "right|vertical-center", dict(padding_right=40))]
    for name, picture, anchors, pads in arrows:
        s.open("Item", id=f"{name}ArrowLayer", anchors=anchors, width=160, height=160, **pads)
        s.item("Button", id=f"{name}Arrow", anchors="fill", text="", image_idle=f"Images/arrow_{picture}.png",
               image_pressed=f"Images/arrow_{picture}.png", image_disabled=f"Images/arrow_{picture}.png")
        s.close()
    s.write("SetupOrientation")


def red_button_auto():
    s = Script("The set-up's red-button detection: three bubbles pulse while the stall looks for the button.")
    backdrop(s, "Red Button")
    text(s, "hint", None, None, 900, 80, "Looking for the red button...", size=32, align="center",
         anchors="horizontal-center|vertical-center", padding_top=160)
    # Each bubble is a small layer of its own: layers scale, and the pulsing redraws only them.
    s.open("Item", id="BubbleBox", anchors="horizontal-center|vertical-center", width=320, height=140)
    for name, anchors in [("LeftBubble", "left|bottom"), ("CenterBubble", "horizontal-center|bottom"),
                          ("RightBubble", "right|bottom")]:
        s.open("Layer", id=name, anchors=anchors, width=64, height=64)
        s.item("Image", id="picture", anchors="fill", image_src="Images/bubble.png", preserve_aspect_ratio=True)
        s.close()
    s.close()
    s.write("SetupRedButtonAuto")


def red_button_manual():
    s = Script("The set-up's manual red-button step: the button hardware named by hand, or detection again.")
    s.open("Rectangle", id="background", anchors="fill", color=BACKDROP)
    button(s, "autodetect", None, None, 360, 84, "Detect Again", anchors="horizontal-center|bottom",
           padding_bottom=140)
    s.close()
    s.item("Text", id="title", anchors="left|right|top", padding_top=40, height=70, text="Red Button",
           font_name="Tahoma", font_size=40, font_weight="bold", color=WHITE, horizontal_alignment="center")
    text(s, "hint", None, None, 900, 60, "The red button was not found. Which one is fitted?", size=26,
         align="center", anchors="horizontal-center|top", padding_top=130)
    choice_group(s, "background_sonartype", "Red button", 220,
                 [("TarvexButton", "Tarvex"), ("IDTechButton", "IDTech"), ("IDKButton", "I Don't Know")])
    button(s, "ContinueButton", None, None, 240, 84, "Continue", anchors="right|bottom", padding_right=40,
           padding_bottom=30, visible=False)
    s.write("SetupRedButtonManual")


def summary():
    s = Script("The set-up's summary: the values gathered, and save, start again or redo the red button.")
    s.open("Rectangle", id="background", anchors="fill", color=BACKDROP)
    button(s, "reconfigure_redbtn", None, None, 300, 84, "Red Button", anchors="horizontal-center|bottom",
           padding_right=330, padding_bottom=60)
    button(s, "retry", None, None, 300, 84, "Start Again", anchors="horizontal-center|bottom", padding_bottom=60)
    button(s, "save", None, None, 300, 84, "Save", anchors="horizontal-center|bottom", padding_left=330,
           padding_bottom=60)
    s.close()
    s.item("Text", id="title", anchors="left|right|top", padding_top=40, height=70, text="Setup Summary",
           font_name="Tahoma", font_size=40, font_weight="bold", color=WHITE, horizontal_alignment="center")
    rows = [("hardware_type", "Stall type"), ("hardware_network", "Network type"), ("stall_number", "Stall number"),
            ("store_number", "Store number"), ("time_zone", "Time zone"), ("red_button_type", "Red button")]
    for group, column in [("Labels", 0), ("Values", 1)]:
        s.open("Item", id=group, anchors="horizontal-center|top", padding_top=170, width=900, height=480)
        for index, (name, label) in enumerate(rows):
            y = 400 - 80 * index
            if column == 0:
                text(s, name, 0, y, 420, 70, label + ":", size=30, color=GREY)
            else:
                text(s, name, 460, y, 440, 70, "", size=30, bold=True)
        s.close()
    s.write("SetupSummary")


def timezone():
    s = Script("The set-up's time-zone step: four zones, each highlighted while pressed and once chosen.")
    backdrop(s, "Time Zone")
    s.open("Item", id="TimeZoneRect", anchors="horizontal-center|vertical-center", width=800, height=600)
    zones = [("Eastern", "Eastern"), ("Central", "Central"), ("Mountain", "Mountain"), ("Pacific", "Pacific")]
    s.item("Rectangle", id="NoSelection", x=0, y=0, width=800, height=600, color="#00000000", border_color=GREY,
           border_thickness=2)
    for index, (name, _) in enumerate(zones):
        s.item("Rectangle", id=f"{name}TZ", x=20, y=460 - 140 * index, width=760, height=120, color="#ff3d6fa8",
               border_color=WHITE, border_thickness=3, visible=False)
    for index, (name, label) in enumerate(zones):
        s.open("Rectangle", id=f"{name}MouseAreaRect", x=20, y=460 - 140 * index, width=760, height=120,
               color="#00000000", border_color=GREY, border_thickness=1)
        s.open("MouseArea", id="MouseArea", anchors="fill")
        text(s, "label", None, None, 760, 120, label, size=34, align="center", anchors="fill")
        s.close()
        s.close()
    s.close()
    s.write("SetupTimezone")


def sonar():
    s = Script("The sonar analysis screen: run, save and back in its left side bar.")
    backdrop(s, "Sonar Analysis")
    s.open("Rectangle", id="leftSidebar", anchors="left|top|bottom", width=300, color=PANEL)
    for index, (name, label) in enumerate([("RunStopButton", "Run / Stop"), ("SaveButton", "Save"),
                                           ("BackButton", "Back")]):
        button(s, name, None, None, 260, 84, label, anchors="left|top", padding_left=20, padding_top=140 + 110 * index)
    s.close()
    s.write("SonarAnalysis")


def diagnostics():
    s = Script("The stall diagnostics: the stall's identity, network, store link and devices, with the admin menu.")
    s.item("Rectangle", id="backdrop", anchors="fill", color=BACKDROP)
    s.open("Item", id="TopMenu", anchors="horizontal-center|top", padding_top=20, width=1040, height=84)
    for index, (name, label) in enumerate([("StallSetupButton", "Stall Setup"), ("LogOffButton", "Log Off"),
                                           ("RestartButton", "Restart"), ("RefreshButton", "Refresh"),
                                           ("SonarButton", "Sonar")]):
        button(s, name, 212 * index, 0, 196, 84, label, font_size=24)
    s.close()
    rows = [("Store", "Store Number"), ("Stall", "Stall Number"), ("ComputerName", "Computer Name"),
            ("SystemTime", "System Time"), ("CurrentVersion", "Software Version"), ("IPAddress", "IP Address"),
            ("Subnet", "Subnet Mask"), ("Gateway", "Default Gateway"), ("PrimaryDNS", "Primary DNS"),
            ("SecondaryDNS", "Secondary DNS"), ("AccessPoint", "Access Point"), ("StoreConnection", None),
            ("StoreConn", "Store Link"), ("CardReaderStatus", "Card Reader"), ("CardDetectStatus", None),
            ("CarDetectionStatus", "Car Detection"), ("RedPressmon", "Red Button")]
    height = 40 * len(rows)
    for group in ["Labels", "Titles", "Values"]:
        s.open("Item", id=group, anchors="horizontal-center|top", padding_top=130, width=1000, height=height)
        for index, (name, label) in enumerate(rows):
            y = height - 40 * (index + 1)
            if label is None and group == "Titles":
                text(s, name, 0, y, 1000, 38, "", size=24, bold=True, color="#ffffe080")
            elif label is not None and group == "Labels":
                text(s, name, 0, y, 380, 38, label, size=22, color=GREY)
            elif label is not None and group == "Values":
                text(s, name, 400, y, 600, 38, "", size=22)
        s.close()
    button(s, "ContinueButton", None, None, 240, 84, "Continue", anchors="right|bottom", padding_right=40,
           padding_bottom=30)
    image_version(s)
    s.write("StallDiagnostics")


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for make in [login, identity, hardware, orientation, red_button_auto, red_button_manual, summary, timezone,
                 sonar, diagnostics]:
        make()


if __name__ == "__main__":
    main()
