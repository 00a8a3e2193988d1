#!/usr/bin/env python3
"""Writes the carhop package's scripts (stall/LKResources/Carhop/Scripts).

Every screen is centred in the window and sized to fit its short side (1080 design units), with its corner
hotspots anchored to the window's corners, so one script serves the landscape and the portrait window. Run from
the repository root.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "admin_package"))
from make_admin_scripts import GREY, RED, WHITE, Script, button, text  # noqa: E402

OUT = Path("stall/LKResources/Carhop/Scripts")
BACKDROP = "#ff3a1f0a"
PANEL = "#ff5a2d0c"
FIELD = "#fffdf6ec"
INK = "#ff2a1606"
GOLD = "#ffffc040"
HOLD_MS = 2000


def save(s, name):
    (OUT / f"{name}.ss").write_text("\n".join(s.lines) + "\n")


def backdrop(s, title):
    s.item("Rectangle", id="background", anchors="fill", color=BACKDROP)
    s.item("Text", id="title", anchors="left|right|top", padding_top=40, height=70, text=title, font_name="Tahoma",
           font_size=40, font_weight="bold", color=WHITE, horizontal_alignment="center")


def hotspots(s):
    for name, anchors in [("AdminLeft", "left|top"), ("AdminRight", "right|top")]:
        s.item("Hotspot", id=name, anchors=anchors, width=160, height=160, hold_duration=HOLD_MS)


def labelled_text(s, id_, x, y, w, h, value, size=28, color=WHITE, align="near", bold=False, visible=True):
    props = dict(id=id_, x=x, y=y, width=w, height=h)
    if not visible:
        props["visible"] = False
    s.open("Item", **props)
    text(s, "Text", None, None, w, h, value, size=size, color=color, align=align, bold=bold, anchors="fill")
    s.close()


def field(s, id_, x, y, w, h):
    s.item("CarhopField", id=id_, x=x, y=y, width=w, height=h)


def keypad(s, x, y):
    s.open("Item", id="Keypad", x=x, y=y, width=460, height=460)
    rows = [["1", "2", "3"], ["4", "5", "6"], ["7", "8", "9"], ["Clear", "0", None]]
    for index, labels in enumerate(rows):
        for column, label in enumerate(labels):
            if label:
                button(s, label, 160 * column, 360 - 120 * index, 140, 100, label,
                       font_size=28 if label == "Clear" else 40)
    s.close()


def navigation(s, prefix_y=0):
    button(s, "ExitButton", 0, prefix_y, 220, 84, "Exit")
    button(s, "PreviousButton", 390, prefix_y, 220, 84, "Previous")
    button(s, "NextButton", 780, prefix_y, 220, 84, "Next")


def error(s, y):
    s.open("Item", id="Error", x=0, y=y, width=1000, height=50, visible=False)
    text(s, "Text", None, None, 1000, 50, "", size=26, color=RED, align="center", anchors="fill")
    s.close()


def container(s):
    s.open("Item", id="Container", anchors="horizontal-center|vertical-center", width=1000, height=1000)


def carhop_field():
    s = Script("An entry field of the carhop screens: its text, its touch area and a focused look.")
    s.lines.append("property has-focus focusFrame.visible")
    s.item("Rectangle", id="frame", anchors="fill", color=FIELD, border_color=GREY, border_thickness=2)
    s.item("Rectangle", id="focusFrame", anchors="fill", color="#00000000", border_color=GOLD, border_thickness=6,
           visible=False)
    s.item("Text", id="Text", anchors="fill", padding_left=24, text="", font_name="Tahoma", font_size=44,
           color=INK, vertical_alignment="center")
    s.item("MouseArea", id="MouseArea", anchors="fill")
    save(s, "CarhopField")


def login():
    s = Script("The carhop login screen: the security code typed on a keypad, shown masked.")
    backdrop(s, "Carhop Login")
    container(s)
    text(s, "Prompt", 0, 860, 1000, 60, "Enter your security code.", size=32, align="center")
    field(s, "Input", 150, 760, 700, 90)
    error(s, 700)
    keypad(s, 270, 140)
    navigation(s)
    s.close()
    hotspots(s)
    save(s, "CarhopLoginScreen")


def ticket():
    s = Script("The carhop's ticket retrieval: the ticket number typed and then confirmed.")
    backdrop(s, "Ticket Retrieval")
    container(s)
    labelled_text(s, "CarhopName", 0, 870, 1000, 50, "", size=28, color=GOLD, align="center")
    labelled_text(s, "Instructions", 0, 810, 1000, 56, "Enter ticket number.", size=32, align="center")
    field(s, "Input", 0, 710, 480, 90)
    field(s, "ConfirmInput", 520, 710, 480, 90)
    error(s, 650)
    keypad(s, 270, 140)
    navigation(s)
    s.close()
    save(s, "CarhopTicketRetrievalScreen")


def subticket():
    s = Script("The carhop's sub-ticket choice: the sub-ticket's number, or 0 for the entire ticket.")
    backdrop(s, "Sub-Ticket Selection")
    container(s)
    labelled_text(s, "CarhopName", 0, 870, 1000, 50, "", size=28, color=GOLD, align="center")
    labelled_text(s, "TicketNumber", 0, 810, 1000, 56, "", size=34, align="center", bold=True)
    text(s, "Prompt", 0, 765, 1000, 44, "Enter sub-ticket number, or 0 for the entire ticket.", size=24,
         align="center", color=GREY)
    field(s, "Input", 250, 670, 500, 90)
    error(s, 615)
    keypad(s, 270, 140)
    navigation(s)
    s.close()
    save(s, "CarhopSubTicketSelectionScreen")


def table(s, id_, rows):
    s.open("Item", id=id_, anchors="left|right|top", height=60 * len(rows), visible=False)
    for index, row in enumerate(rows):
        y = 60 * (len(rows) - 1 - index)
        labelled_text(s, f"{row}Label", 0, y, 330, 56, "", size=20)
        labelled_text(s, f"{row}Value", 340, y, 240, 56, "", size=20, align="far", bold=True)
    s.close()


def prompt():
    s = Script("The carhop payment prompt: title, amounts, card pictures, and the logo or a side message.")
    s.open("Rectangle", id="Dialog", anchors="fill", color=PANEL, border_color=GOLD, border_thickness=3)
    s.open("Item", id="TitleBar", anchors="left|right|top", height=150)
    s.open("Item", id="TitleTextArea", anchors="fill")
    s.item("Text", id="TitleText", anchors="fill", padding_top=-34, text="", font_name="Tahoma", font_size=32,
           font_weight="bold", color=WHITE, horizontal_alignment="center", vertical_alignment="center")
    s.item("Text", id="SubTitleText", anchors="left|right|bottom", padding_bottom=14, height=44, text="",
           font_name="Tahoma", font_size=28, color="white", horizontal_alignment="center",
           vertical_alignment="center")
    s.close()
    s.close()
    s.open("Item", id="Content", anchors="fill", padding_top=150, padding_left=30, padding_right=30,
           padding_bottom=30)
    s.open("Item", id="TableArea", anchors="left|top|bottom", width=580)
    s.open("Item", id="PaymentTable1By2", anchors="left|right|top", height=60, visible=False)
    labelled_text(s, "Label", 0, 0, 330, 56, "", size=20)
    labelled_text(s, "Value", 340, 0, 240, 56, "", size=20, align="far", bold=True)
    s.close()
    table(s, "PaymentTable2By2", ["Top", "Bottom"])
    table(s, "PaymentTable3By2", ["Top", "Middle", "Bottom"])
    s.open("Item", id="CardImages", anchors="left|right|bottom", height=80, visible=False)
    for index, colour in enumerate(["#ff1a4fa0", "#ffd04a1a", "#ff2a8a4a", "#ff6a3aa0"]):
        s.open("Rectangle", id=f"Card{index + 1}", x=140 * index, y=0, width=120, height=76, color=colour,
               border_color=WHITE, border_thickness=2)
        s.item("Rectangle", id="stripe", anchors="left|right|top", padding_top=14, height=12, color="#ff101010")
        s.close()
    s.close()
    s.close()
    s.open("Item", id="SideMessageArea", anchors="right|top|bottom", width=340)
    s.open("Rectangle", id="ValkoLogo", anchors="horizontal-center|vertical-center", width=240, height=240,
           color=GOLD, visible=False)
    text(s, "word", None, None, 240, 240, "VALKO", size=48, color=INK, align="center", bold=True, anchors="fill")
    s.close()
    s.open("Item", id="TextInformationArea", anchors="fill", visible=False)
    s.item("Text", id="Text", anchors="fill", text="", font_name="Tahoma", font_size=28, color=WHITE,
           horizontal_alignment="center", vertical_alignment="center")
    s.close()
    s.close()
    s.close()
    s.close()
    save(s, "CarhopPaymentPrompt")


def customer_corner(s):
    s.open("Item", id="CustomerBase", anchors="right|top", padding_right=30, padding_top=30, width=420, height=170)
    s.open("Rectangle", id="StallNumberArea", anchors="fill", color=PANEL, border_color=GOLD, border_thickness=2,
           visible=False)
    text(s, "StallNumberText", 20, 60, 200, 50, "", size=30, color=GREY, bold=True)
    text(s, "StallNumber", 220, 60, 180, 50, "", size=40, bold=True)
    s.close()
    s.open("Item", id="CustomerInfoArea", anchors="fill", visible=False)
    s.item("Rectangle", id="box", anchors="fill", color=PANEL, border_color=GOLD, border_thickness=2)
    s.item("Image", id="DefaultCustomerImage", anchors="left|vertical-center", padding_left=15, width=140,
           height=140, image_src="Images/empty_profile.png", preserve_aspect_ratio=True)
    s.item("Image", id="CustomerImage", anchors="left|vertical-center", padding_left=15, width=140, height=140,
           image_src="", preserve_aspect_ratio=True, visible=False)
    s.item("CarhopRichText", id="CustomerText", anchors="fill", padding_left=170, padding_right=10, text="",
           font_name="Tahoma", font_size=36, color=WHITE, vertical_alignment="center")
    s.item("MouseArea", id="CustomerLogoutButton", anchors="fill")
    s.close()
    s.open("Item", id="LogoutArea", anchors="fill", visible=False)
    for name, label, anchors, colour in [("LogoutArea", "Log out", "left|top|bottom", "#ffb03020"),
                                         ("CancelArea", "Cancel", "right|top|bottom", "#ff606060")]:
        s.open("Item", id=name, anchors=anchors, width=205)
        s.item("Rectangle", id="face", anchors="fill", color=colour, border_color=WHITE, border_thickness=2)
        text(s, "label", None, None, 205, 170, label, size=32, align="center", bold=True, anchors="fill")
        s.item("MouseArea", id=name.replace("Area", "Button"), anchors="fill")
        s.close()
    s.close()
    s.close()


def payment_screen():
    s = Script("The carhop payment screen: who serves, what is paid, the payment prompt and the customer corner.")
    s.item("Rectangle", id="background", anchors="fill", color=BACKDROP)
    for name, top, size, colour in [("CarhopName", 40, 30, GOLD), ("TicketNumber", 90, 40, WHITE),
                                    ("SubTicketNumber", 150, 32, GREY)]:
        s.open("Item", id=name, anchors="left|top", padding_left=40, padding_top=top, width=560, height=56)
        text(s, "Text", None, None, 560, 56, "", size=size, color=colour, bold=True, anchors="fill")
        s.close()
    s.item("CarhopPaymentPrompt", id="CarhopPaymentPrompt", anchors="horizontal-center|vertical-center",
           padding_top=40, width=1000, height=560)
    for name, label, offset in [("ExitButton", "Exit", "padding_right"), ("PreviousButton", "Previous", None),
                                ("NextButton", "Done", "padding_left")]:
        extra = {offset: 390} if offset else {}
        button(s, name, None, None, 220, 84, label, anchors="horizontal-center|bottom", padding_bottom=40, **extra)
    customer_corner(s)
    save(s, "CarhopPaymentScreen")


def modal():
    s = Script("The disconnected pop-up: a root of its own over the carhop screens; a press anywhere leaves.\n"
               "Drawn into a surface of its own: only layers reach the screen; the hotspots need no drawing.")
    s.open("Layer", id="Background", anchors="fill")
    s.item("Rectangle", id="shade", anchors="fill", color="#e0201008")
    s.open("Rectangle", id="Panel", anchors="horizontal-center|vertical-center", width=900, height=420, color=PANEL,
           border_color=RED, border_thickness=4)
    text(s, "Title", 0, 290, 900, 90, "Disconnected", size=56, align="center", bold=True)
    text(s, "Message", 0, 150, 900, 110, "This stall has lost its connection to the store.", size=30,
         align="center")
    text(s, "Hint", 0, 40, 900, 80, "Touch the screen to return.", size=28, color=GREY, align="center")
    s.close()
    s.item("MouseArea", id="MouseArea", anchors="fill")
    s.close()
    hotspots(s)
    save(s, "CarhopDisconnectedModalScreen")


def layout():
    s = Script("The carhop layout: a touch area behind the four carhop screens, the login screen shown first.")
    s.open("Item", id="Background", anchors="fill")
    s.item("Rectangle", id="backdrop", anchors="fill", color=BACKDROP)
    s.item("MouseArea", id="MouseArea", anchors="fill")
    s.close()
    s.item("CarhopLoginScreen", id="Login", anchors="fill")
    s.item("CarhopTicketRetrievalScreen", id="Ticket", anchors="fill", visible=False)
    s.item("CarhopSubTicketSelectionScreen", id="SubTicket", anchors="fill", visible=False)
    s.item("CarhopPaymentScreen", id="Payment", anchors="fill", visible=False)
    save(s, "Carhop")


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for make in [carhop_field, login, ticket, subticket, prompt, payment_screen, modal, layout]:
        make()


if __name__ == "__main__":
    main()
