#!/usr/bin/env python3
"""Plays customer visits at the demo's stall, the way the program tests feed it.

It runs the store simulator (tools/store_sim) as the store and rings up tickets there line by line, stands in
for the car sensor on a pseudo-terminal listed in the root folder's registry file (the sonar streams a frame
every 20 ms), tells the simulated card terminal what to do through its control file, and, when the stall shows
its window, taps the payment and tip choices where a customer would (xdotool on $DISPLAY, the positions read
from the stall's UI test hook). Standard library only.

    demo_driver.py --root ROOT --engine ENGINE_FOLDER --store-port 8005 [--hook-port PORT] [--visits N]
                   [--plan card,cancel,...] [--drivethru] [--ready FILE] [--pace 1.0] [--tool-seconds 30]

Once the sensor, the registry file and the store are in place it creates the --ready file: the stall may start
then. It plays the plan's visits in turn, for ever unless --visits says how many, and ends on SIGINT, SIGTERM or
SIGHUP, taking the store with it; its sensor leaves the registry file as it ends. Each visit is logged on standard
output, a card sale with what the store booked for it; a visit that does not end as planned (a tap whose xdotool
fails or takes longer than --tool-seconds included) is logged, the store settles its open ticket as a store would
(voided, or closed as paid when a card paid on it), the car leaves and the next visit starts. With --visits the
exit status is 1 when any visit failed. When the store simulator ends under it, the driver ends too, with exit status 3.
"""

import argparse
import glob
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
STORE_SIM = os.path.join(HERE, "..", "store_sim", "store_sim.py")
CARHOP_TICKETS = os.path.join(HERE, "carhop-tickets.json")
# The demo's campaign is made from the sample: its menu's prices are the ones the store rings up.
SAMPLE_PRICING = os.path.join(HERE, "..", "..", "tests", "data", "campaign", "sample", "Campaigns", "Sample",
                              "Pricing.json")
TAX_RATE_PERCENT = 8
# Where the stall's serial ports are listed under the dry run, and the sensor's entry there.
SERIAL_KEY = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"
SONAR_ENTRY = "\\Device\\Serial0"
# The exit status when the store simulator ended under the driver.
STORE_ENDED = 3
# How long an outside tool (xdotool) may take before the visit it serves fails.
TOOL_SECONDS = 30
# How long the simulated host takes to answer a sale, as a card network does: the customer has taken the card back
# by the time the stall has the result.
SALE_HOST_MS = 1500
# The store's resolution codes of a card sale.
RESOLUTION_DECLINED = 3


class Stopped(Exception):
    """The driver was asked to stop."""


class VisitFailed(Exception):
    """The stall did not show what the visit waited for in time."""


class StoreEnded(Exception):
    """The store simulator is gone: the visits cannot go on."""


def registry_path(root):
    return os.path.join(root, "data", "system", "registry.json")


def update_registry(root, change):
    """Changes the registry file's serial ports (a dict, changed in place by change), keeping its other keys. The
    stall reads the file at any time: it is replaced whole."""
    path = registry_path(root)
    try:
        with open(path, encoding="utf-8") as file:
            registry = json.load(file)
    except (OSError, ValueError):
        registry = {}
    if not isinstance(registry, dict):
        registry = {}
    ports = registry.get(SERIAL_KEY)
    ports = registry[SERIAL_KEY] = ports if isinstance(ports, dict) else {}
    if change(ports) is False:
        return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8") as file:
        json.dump(registry, file, indent=2)
    os.replace(temporary, path)


def forget_sonar(root, path=None):
    """Takes the sensor's port out of the registry file (only when it is that path, when one is given): a
    pseudo-terminal freed by its driver may be given to any program next, and a stall that found it listed would
    open that program's terminal."""
    def change(ports):
        if ports.get(SONAR_ENTRY) is None or (path is not None and ports[SONAR_ENTRY] != path):
            return False
        del ports[SONAR_ENTRY]
        return True

    update_registry(root, change)


def money(cents):
    return "%d.%02d" % (cents // 100, cents % 100)


def menu_prices(path=SAMPLE_PRICING):
    """The menu's price of each PLU in cents, as the campaign's pricing shows it ("$4.99")."""
    with open(path, encoding="utf-8") as file:
        pricing = json.load(file)["Pricing"]
    prices = {}
    for entry in pricing:
        units, _, fraction = entry["Price"].lstrip("$").partition(".")
        prices[entry["PLU"]] = int(units) * 100 + int(fraction.ljust(2, "0")[:2])
    return prices


MENU = menu_prices()


class Ticket:
    """A ticket as the store's point of sale keeps it: lines with modifiers, totals with tax."""

    def __init__(self, ticket_id):
        self.id = ticket_id
        self.state = "ACTIVE"
        self.lines = []
        self.paid = False

    def add(self, plu, name, cents, quantity=1, modifiers=()):
        self.lines.append({"plu": plu, "name": name, "cents": cents, "quantity": quantity,
                           "modifiers": list(modifiers)})

    def change_quantity(self, plu, quantity):
        for line in self.lines:
            if line["plu"] == plu:
                line["quantity"] = quantity

    def remove(self, plu):
        self.lines = [line for line in self.lines if line["plu"] != plu]

    def subtotal(self):
        return sum(line["quantity"] * (line["cents"] + sum(price for _, _, price in line["modifiers"]))
                   for line in self.lines)

    def tax(self):
        return (self.subtotal() * TAX_RATE_PERCENT + 50) // 100

    def total(self):
        return self.subtotal() + self.tax()

    def as_json(self):
        entries = []
        for line in self.lines:
            # Every line at the price charged for it: a modifier on two items is charged twice.
            quantity = line["quantity"]
            entry = {"Id": line["plu"], "MktgDescription": line["name"], "Quantity": quantity,
                     "Price": money(line["cents"] * quantity),
                     "ModifierList": [{"Id": plu, "MktgDescription": name, "Quantity": 1,
                                       "Price": money(price * quantity)} for plu, name, price in line["modifiers"]]}
            entries.append(entry)
        total = money(self.total())
        due = "0.00" if self.paid else total
        return {"Id": self.id, "State": self.state, "Total": total, "Tax": money(self.tax()), "AmountDue": due,
                "SelectedSubticketID": "0",
                "SubTicketList": [{"Id": "0", "Total": total, "Tax": money(self.tax()), "AmountDue": due,
                                   "EntryList": entries}]}


# The visits, in turn. Amounts ending in .01 are declined by the simulated terminal.
PLANS = {
    "card": {"pay": "card", "tip": "card_two_dollar_tip"},
    "decline": {"pay": "card", "tip": "card_not_today", "declined": True},
    "cancel": {"pay": None},
    "cash": {"pay": "cash", "tip": "card_not_today"},
    "spanish": {"pay": "card", "tip": "card_keep_the_change", "spanish": True},
}
DEFAULT_PLAN = ["card", "spanish", "decline", "cancel", "card", "cash"]


def ring_up(plan, ticket_id):
    """The ticket's successive states as a crew member rings it up: (pause before, what the ticket is then)."""
    ticket = Ticket(ticket_id)
    steps = []

    def step(pause):
        steps.append((pause, json.loads(json.dumps(ticket.as_json()))))

    # The items and modifiers are the sample catalog's, so the stall shows their own pictures and Spanish names; the
    # items cost what the menu says, the modifiers (not on the menu) what the store adds for them.
    if plan == "decline":
        # 12.05 and 8% tax: 13.01, whose cents make the simulated terminal decline the card.
        ticket.add("1001", "Classic burger", MENU["1001"], modifiers=[("3003", "Add bacon", 99)])
        step(3)
        ticket.add("1002", "Golden fries", MENU["1002"])
        step(3)
        ticket.add("2001", "Hot coffee", MENU["2001"])
        step(3)
        ticket.change_quantity("2001", 2)
        step(3)
    elif plan == "spanish":
        ticket.add("2002", "Breakfast burrito", MENU["2002"], modifiers=[("3005", "Salsa verde", 0)])
        step(3)
        ticket.add("1003", "Vanilla shake", MENU["1003"])
        step(3)
        ticket.add("2001", "Hot coffee", MENU["2001"], modifiers=[("3006", "Add cream", 50)])
        step(3)
        ticket.change_quantity("2001", 2)
        step(3)
        ticket.remove("1003")
        step(3)
    else:
        ticket.add("1001", "Classic burger", MENU["1001"],
                   modifiers=[("3001", "Extra cheese", 60), ("3002", "No onions", 0)])
        step(3)
        ticket.add("1002", "Golden fries", MENU["1002"])
        step(3)
        ticket.add("1003", "Vanilla shake", MENU["1003"], modifiers=[("3004", "Whipped cream", 50)])
        step(3)
        ticket.change_quantity("1002", 2)
        step(3)
        ticket.remove("1003")
        step(3)
        ticket.add("2001", "Hot coffee", MENU["2001"])
        step(3)
    if plan != "cancel":
        ticket.state = "TOTALED"
    else:
        ticket.state = "VOIDED"
    step(4)
    return ticket, steps


# The ticket states in which the store still expects the order to be paid or changed.
OPEN_STATES = ("ACTIVE", "RECALLED", "TOTALED")


def settled(state, paid_cents):
    """The ticket the store sends when it settles a visit given up: voided when nothing was paid on it, else
    closed with nothing due (the carhop collects the rest and hands over the order), never voided with a card's
    payment on it."""
    ticket = json.loads(json.dumps(state))
    if not paid_cents:
        ticket["State"] = "VOIDED"
        return ticket
    ticket["State"] = "COMPLETE"
    ticket["AmountDue"] = "0.00"
    for subticket in ticket.get("SubTicketList") or []:
        subticket["AmountDue"] = "0.00"
    return ticket


class Store:
    """The store simulator, fed commands on its standard input; what it recorded is read back from its record."""

    def __init__(self, port, record, output, carhop_code=None):
        self.record = record
        # Read on from where the record ended when the driver started; a partial last line waits for its end.
        self.offset = os.path.getsize(record) if os.path.exists(record) else 0
        self.partial = b""
        self.cache_requests = 0
        self.cache_answered = 0
        # The ticket claims the store answered: each follows a card the terminal read.
        self.claims = 0
        # The card sales' results as the store recorded them, each with the resolution the stall sent for it.
        self.booked = []
        self.resolution = None
        with open(output, "a") as out:
            command = [sys.executable, STORE_SIM, "--port", str(port), "--record", record]
            if carhop_code:
                # A carhop who logs in with the demo code finds the demo's carhop ticket.
                command += ["--carhop", carhop_code, "--carhop-tickets", CARHOP_TICKETS]
            self.process = subprocess.Popen(command,
                                            stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT, text=True,
                                            # Ctrl-C is for the driver, which ends the store in order.
                                            start_new_session=True)
        # The stall connects as soon as it starts: it may start once the store listens.
        self.listening = False
        deadline = time.monotonic() + 10
        while not self.listening and self.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
            self.read()

    def send(self, command):
        try:
            self.process.stdin.write(command + "\n")
            self.process.stdin.flush()
        except (OSError, ValueError):
            raise StoreEnded()

    def ended(self):
        return self.process.poll() is not None

    def read(self):
        """Takes in what the store recorded since the last look: ticket cache requests and booked results."""
        if not os.path.exists(self.record):
            return
        with open(self.record, "rb") as record:
            record.seek(self.offset)
            data = record.read()
        self.offset += len(data)
        lines = (self.partial + data).split(b"\n")
        self.partial = lines.pop()
        for line in lines:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if event.get("event") == "listening":
                self.listening = True
            elif event.get("event") == "pos-claim":
                self.claims += 1
            elif event.get("event") == "pos-booked" and event.get("kind") == "payment":
                # The store records what it booked right after the stall's result it booked.
                self.booked.append(dict(event, resolution=self.resolution))
            elif event.get("event") == "received" and (event.get("service") or {}).get("ServiceId") == "retail":
                try:
                    message = json.loads(event.get("channel") or "{}")
                except ValueError:
                    continue
                if not isinstance(message, dict):
                    continue
                self.cache_requests += message.get("Resource") == "/retail/TicketCache"
                if message.get("Resource") == "/retail/PaymentResolved":
                    info = (message.get("Payload Retail") or {}).get("PayInfo")
                    self.resolution = info.get("RESOLUTION") if isinstance(info, dict) else None

    def answer_ticket_cache(self):
        """Answers each ticket cache request (one per login) as the store; true when a new one was answered."""
        self.read()
        answered = self.cache_answered
        while self.cache_answered < self.cache_requests:
            self.cache_answered += 1
            self.send('service retail {"ChannelId":"retail","Type":"RESP","Verb":"GET",'
                      '"Resource":"/retail/TicketCache","Payload Retail":{}}')
        return self.cache_answered > answered

    def stop(self):
        if self.process.poll() is None:
            try:
                self.send("quit")
                self.process.stdin.close()
                self.process.wait(5)
            except (OSError, StoreEnded, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()


class Sonar:
    """The car sensor on a pseudo-terminal: a frame every 20 ms, as the real one streams."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.car = False
        self.running = True
        self.thread = threading.Thread(target=self.stream, daemon=True)
        self.thread.start()

    def stream(self):
        while self.running:
            try:
                os.write(self.master, b"R020 P1\r\n" if self.car else b"R300 P0\r\n")
            except OSError:
                # Nobody reads while the stall restarts; the terminal's buffer fills and is drained later.
                pass
            time.sleep(0.02)


class Engine:
    """The simulated card terminal's control file."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "sim-control.txt")

    def set(self, **values):
        text = "".join("%s = %s\n" % item for item in values.items())
        temporary = self.path + ".new"
        with open(temporary, "w") as file:
            file.write(text)
        os.replace(temporary, self.path)


class Screen:
    """What the stall's window shows (its test hook's item tree) and taps on it through xdotool."""

    def __init__(self, port, tool_seconds=TOOL_SECONDS, stopped=lambda: False):
        self.port = port
        self.socket = None
        self.received = b""
        self.window = None
        self.tool_seconds = tool_seconds
        self.stopped = stopped

    def tree(self):
        for _ in range(2):
            try:
                if self.socket is None:
                    self.socket = socket.create_connection(("127.0.0.1", self.port), timeout=10)
                    self.received = b""
                self.socket.sendall(b"tree\n")
                while b"\n" not in self.received:
                    block = self.socket.recv(65536)
                    if not block:
                        raise OSError("closed")
                    self.received += block
                line, self.received = self.received.split(b"\n", 1)
                return json.loads(line)
            except (OSError, ValueError):
                self.close()
        return None

    def close(self):
        if self.socket is not None:
            self.socket.close()
        self.socket = None
        self.window = None

    def tap(self, tree, parent, item_id):
        """Taps the middle of the item; False when it or the window is not shown. A tap that fails fails the visit."""
        item = shown_item(tree, parent, item_id)
        rect = item and item.get("window")
        if not rect or len(rect) != 4:
            return False
        if self.window is None:
            # No window found yet is no failure: xdotool then ends with status 1 and says nothing.
            found = self.run_tool(["xdotool", "search", "--onlyvisible", "--classname", "^StallWnd$"], quiet_status=1)
            self.window = (found.split() or [None])[0]
            if self.window is None:
                return False
        x, y = int(rect[0] + rect[2] / 2), int(rect[1] + rect[3] / 2)
        self.run_tool(["xdotool", "mousemove", "--window", self.window, str(x), str(y)])
        self.run_tool(["xdotool", "click", "1"])
        return True

    def run_tool(self, command, quiet_status=None):
        """Runs xdotool and gives its output. One that cannot start, fails (a status other than 0, or quiet_status
        with nothing said) or does not answer in time fails the visit, and the window is looked for again then, as
        it may be gone."""
        try:
            status, output, said = run_outside_tool(command, self.tool_seconds, self.stopped)
            if status != 0 and not (status == quiet_status and not said.strip()):
                raise VisitFailed("%s failed (exit status %d): %s" % (" ".join(command[:2]), status,
                                                                      " ".join(said.split()) or "nothing said"))
            return output
        except VisitFailed:
            self.window = None
            raise


def run_outside_tool(command, seconds, stopped):
    """The tool's exit status, output and error output. One that cannot start or does not end within the seconds
    fails the visit; a stop asked meanwhile ends the wait at once. The limit holds for the whole tool: the tool and
    the children it leaves in its group do not outlive the call, and pipes still held by a child are not waited for."""
    name = " ".join(command[:2])
    try:
        # In a group of its own: a wrapper (timeout, a sandbox) leaves the real tool as its child, which holds the
        # output pipes after the wrapper is gone.
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   start_new_session=True)
    except OSError as error:
        raise VisitFailed("%s could not run: %s" % (name, error))
    end = time.monotonic() + seconds
    try:
        while True:
            try:
                output, said = process.communicate(timeout=0.2)
                return process.returncode, output, said
            except subprocess.TimeoutExpired:
                if stopped():
                    raise Stopped()
                if time.monotonic() >= end:
                    raise VisitFailed("%s did not answer within %g s" % (name, seconds))
    finally:
        # Not yet reaped, the tool's pid still names its group. A child that left the group may still hold the
        # pipes: they are closed, never read to their end.
        if process.returncode is None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except OSError:
                pass
            process.stdout.close()
            process.stderr.close()
            process.wait()


def find_shown(item, item_id, shown):
    shown = shown and item.get("visible", False)
    if item.get("id") == item_id:
        return item, shown
    for child in item.get("children", []):
        found, child_shown = find_shown(child, item_id, shown)
        if found is not None:
            return found, child_shown
    return None, False


def shown_item(tree, parent, item_id):
    """The item of that id below the parent id when it and everything above it are visible."""
    for root in (tree or {}).get("roots", []):
        within, parent_shown = find_shown(root, parent, True)
        if within is not None:
            item, item_shown = find_shown(within, item_id, parent_shown)
            if item is not None and item_shown:
                return item
    return None


def shows_text(item, text):
    if not item.get("visible", False):
        return False
    if any(text in str(value) for value in item.get("properties", {}).values()):
        return True
    return any(shows_text(child, text) for child in item.get("children", []))


def tree_shows(tree, texts):
    """Whether a visible item shows one of the texts (a screen's English and Spanish copy)."""
    return any(shows_text(root, text) for root in (tree or {}).get("roots", []) for text in texts)


# The payment screens, told apart by the campaign's copy in either language: what a copy shows before its first
# variable. These are the sample's; the campaign the stall plays replaces them (load_screen_texts).
PAID = ("Paid $", "Pagó $", "Pagado $")
CASH = ("Your carhop will collect", "Su mesero cobrará")
DECLINED = ("Your card was declined", "Su tarjeta fue rechazada")
TIP_MENU = ("Add a tip to your", "¿Agregar propina")
CARD_VIEW = ("Swipe your card below", "Deslice su tarjeta abajo")
PAYMENT_MENU = ("Total due:", "Total a pagar:")
SCREEN_COPY = {
    "PAID": ("PaymentMode_ApprovedResults", "PaymentMode_ApprovedResults_CustomerCheckin"),
    "CASH": ("PaymentMode_CashMessage",),
    "DECLINED": ("PaymentMode_CardDeclined",),
    "TIP_MENU": ("TippingMode_TipMenuTitle",),
    "CARD_VIEW": ("PaymentMode_CardMessage",),
    "PAYMENT_MENU": ("PaymentMenu_BannerText",),
}


def load_screen_texts(root):
    """Takes the payment screens' texts from the campaigns under the stall's root, so that the driver follows
    their copy in every language instead of a list of its own."""
    texts = {}
    pattern = os.path.join(root, "data", "stall", "marketing", "Campaigns", "*", "Copy.json")
    for path in glob.glob(pattern):
        try:
            with open(path, encoding="utf-8") as file:
                entries = json.load(file).get("Copy", [])
        except (OSError, ValueError, AttributeError):
            continue
        for entry in entries:
            if isinstance(entry, dict) and "ID" in entry:
                shown = [entry.get("Text", "")] + [t.get("Text", "") for t in entry.get("Translations", [])]
                texts.setdefault(entry["ID"], []).extend(text for text in shown if isinstance(text, str))
    for name, ids in SCREEN_COPY.items():
        found = tuple(dict.fromkeys(text.split("@(")[0].strip() for copy_id in ids for text in texts.get(copy_id, [])))
        found = tuple(text for text in found if text)
        if found:
            globals()[name] = found


class Driver:
    def __init__(self, args):
        self.args = args
        self.stopping = False
        self.sonar = Sonar()
        update_registry(args.root, lambda ports: ports.update({SONAR_ENTRY: self.sonar.path}))
        self.engine = Engine(args.engine)
        self.engine.set(swipe="none")
        self.store = Store(args.store_port, os.path.join(args.root, "store-record.jsonl"),
                           os.path.join(args.root, "store-sim.txt"), args.carhop_code)
        self.screen = Screen(args.hook_port, args.tool_seconds, lambda: self.stopping) if args.hook_port else None
        self.ticket_number = 100
        self.ticket_open = False
        # The visit's ticket as last sent to the store, and the store's card results booked before the visit.
        self.sent = None
        self.booked_before_visit = 0
        # The store's claims when a card was put on the terminal; None while it holds none.
        self.card_claims = None

    def say(self, text):
        print("demo: " + text, flush=True)

    def pause(self, seconds):
        end = time.monotonic() + seconds * self.args.pace
        while time.monotonic() < end:
            if self.stopping:
                raise Stopped()
            if self.store.ended():
                raise StoreEnded()
            if self.store.answer_ticket_cache() and self.ticket_open:
                # The stall logged in again (restarted, or the link dropped): the store shows it the open ticket.
                self.store.send("pos-ticket-again")
            if self.card_claims is not None and self.store.claims > self.card_claims:
                self.take_card_back()
            time.sleep(min(0.2, max(0.0, end - time.monotonic())))

    def give_card(self, **values):
        """Puts a card on the terminal. The customer takes it back once it was read (the store's claim of the ticket
        follows the read): the stall begins what a result leaves due as soon as the store acknowledges it, and the
        terminal must not read the same card again."""
        self.store.read()
        self.card_claims = self.store.claims
        self.engine.set(swipe="good", sale_host_delay_ms=SALE_HOST_MS, **values)

    def take_card_back(self):
        self.card_claims = None
        self.engine.set(swipe="none")

    def wait(self, what, test, seconds=60):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if test():
                return
            self.pause(0.3)
        raise VisitFailed("no " + what + " within %d s" % seconds)

    def online(self):
        """The stall logged in and asked for its tickets."""
        self.wait("login of the stall", lambda: self.store.cache_answered > 0, 300)
        if self.screen:
            self.wait("window of the stall", lambda: self.screen.tree() is not None, 120)
        # The experience starts and the payment processor signs on after the login.
        self.pause(8)

    def run(self):
        plan = self.args.plan.split(",")
        failures = 0
        played = 0
        self.online()
        while not self.args.visits or played < self.args.visits:
            name = plan[played % len(plan)]
            played += 1
            try:
                self.visit(name)
            except VisitFailed as failure:
                failures += 1
                self.say("visit %d (%s) did not end as planned: %s" % (played, name, failure))
                self.take_card_back()
                self.give_up()
        return 1 if failures else 0

    def give_up(self):
        """Ends a visit that did not end as planned as the store would, before the car leaves: its open ticket is
        voided, or closed as paid when a card paid on it (the carhop collects the rest). An open ticket left at
        the store stays the stall's own, and the next car would see that order in place of its own."""
        if self.ticket_open and self.sent["State"] in OPEN_STATES:
            self.store.read()
            paid = sum(self.booked_cents(result) for result in self.store.booked[self.booked_before_visit:])
            self.send_ticket(settled(self.sent, paid))
            self.ticket_open = False
            self.say("the store %s ticket %s" % ("closes as paid" if paid else "voids", self.sent["Id"]))
            # In the payment phases the stall does not act on a car that leaves: it takes the ticket's end first.
            self.pause(4)
        self.car_leaves()

    def send_ticket(self, state):
        """Sends the visit's ticket as the store has it now."""
        self.sent = state
        self.store.send("pos-ticket " + json.dumps(state, separators=(",", ":")))

    def visit(self, name):
        plan = PLANS[name]
        self.ticket_number += 1
        ticket, steps = ring_up(name, str(self.ticket_number))
        self.booked_before_visit = len(self.store.booked)
        paid = "to pay at the window" if self.args.drivethru else "to pay by " + str(plan["pay"])
        self.say("visit %s: ticket %s, %s" % (name, ticket.id, "to be cancelled" if plan["pay"] is None else paid))
        self.say("a car pulls in")
        self.sonar.car = True
        self.pause(6)
        for pause, state in steps:
            self.pause(pause)
            first = not self.ticket_open
            self.send_ticket(state)
            self.ticket_open = True
            if plan.get("spanish") and self.screen and first:
                # The screen goes back to English when the order starts: the customer switches once it shows.
                self.pause(2)
                if self.screen.tap(self.screen.tree(), "SpanishButtonBackground", "SpanishButton"):
                    self.say("the customer switches the screen to Spanish")
        if plan["pay"] is None:
            self.say("the order is cancelled")
            self.pause(8)
        else:
            self.say("total %s" % money(ticket.total()))
            if self.args.drivethru:
                self.pay_at_window(ticket)
            elif self.screen:
                self.pay_at_screen(ticket, plan)
            else:
                self.pay_headless(ticket, plan)
            self.deliver(ticket)
        self.ticket_open = False
        self.car_leaves()

    def car_leaves(self):
        self.say("the car leaves")
        self.sonar.car = False
        self.pause(10)

    def pay_at_window(self, ticket):
        """The drive-thru pays at the window while the total stands on the screen."""
        self.pause(15)
        ticket.paid = True
        self.send_ticket(ticket.as_json())
        self.say("paid at the window")

    def sale_booked(self, count):
        return len(self.store.booked) >= count

    @staticmethod
    def booked_cents(result):
        """What the store booked for a card sale's result: 0 when it took nothing off the ticket."""
        return result["amount"] if result.get("booked") and result.get("amount", 0) > 0 else 0

    @staticmethod
    def card_result(result):
        """A card sale as the store booked it."""
        cents = Driver.booked_cents(result)
        if cents:
            return "paid by card %s" % money(cents)
        refused = "declined" if result.get("resolution") == RESOLUTION_DECLINED else "refused"
        return "the card is %s; the store booked nothing" % refused

    def collect_cash(self, ticket):
        """The carhop takes the cash and the store marks the ticket paid: no card sale is booked for it."""
        self.say("the carhop collects the cash")
        self.pause(6)
        ticket.paid = True
        self.send_ticket(ticket.as_json())
        self.say("paid by cash %s" % money(ticket.total()))

    def pay_headless(self, ticket, plan):
        """Without a window nothing can be tapped: the card is on the terminal when the payment screen asks, and
        cash is handed to the carhop."""
        if plan["pay"] == "cash":
            self.collect_cash(ticket)
            return
        before = len(self.store.booked)
        self.give_card()
        self.wait("card sale", lambda: self.sale_booked(before + 1), 120)
        if not self.booked_cents(self.store.booked[-1]):
            self.say(self.card_result(self.store.booked[-1]) + "; another card")
            self.take_card_back()
            self.store.send("pos-ticket-again")
            self.pause(3)
            self.give_card(result="approve")
            self.wait("second card sale", lambda: self.sale_booked(before + 2), 120)
        self.take_card_back()
        self.store.send("pos-ticket-again")
        self.say(self.card_result(self.store.booked[-1]))
        if not self.booked_cents(self.store.booked[-1]):
            raise VisitFailed("nothing paid")

    @staticmethod
    def payment_screen(tree, plan):
        """Which payment screen the stall shows; None for none the customer acts on."""
        if tree_shows(tree, PAID):
            return "paid"
        if tree_shows(tree, CASH):
            return "cash"
        if tree_shows(tree, DECLINED):
            return "declined"
        if shown_item(tree, "full_content", "confirm"):
            return "confirm"
        if shown_item(tree, "base", plan["tip"]) and tree_shows(tree, TIP_MENU):
            return "tip"
        if tree_shows(tree, CARD_VIEW):
            return "card"
        if tree_shows(tree, PAYMENT_MENU) and shown_item(tree, "base", "card_center"):
            return "menu"
        return None

    def pay_at_screen(self, ticket, plan):
        """The customer's taps, each on the screen that asks for it, until the stall shows the sale paid. A tap
        that changed nothing (made while the screen still moved) is made again."""
        acted = {}
        declines = 0
        booked = len(self.store.booked)
        end = time.monotonic() + 180
        while time.monotonic() < end:
            self.pause(0.5)
            if len(self.store.booked) > booked:
                booked = len(self.store.booked)
                # The terminal holds no card once the store has the result; the store shows the ticket again.
                self.take_card_back()
                self.store.send("pos-ticket-again")
                self.say("card sale: " + self.card_result(self.store.booked[-1]))
            tree = self.screen.tree()
            screen = self.payment_screen(tree, plan) if tree else None
            if screen == "paid":
                self.say("the screen shows the sale paid")
                return
            acted = {name: when for name, when in acted.items() if name == screen}
            if screen is None or time.monotonic() - acted.get(screen, float("-inf")) < 10:
                continue
            first = screen not in acted
            if screen == "cash":
                self.collect_cash(ticket)
                return
            if screen == "declined":
                declines += first
                self.pause(4)
                self.say("the customer tries another card")
                self.screen.tap(self.screen.tree(), "main_box", "back")
            elif screen == "confirm":
                self.pause(3)
                self.say("the tip is confirmed")
                self.screen.tap(self.screen.tree(), "full_content", "confirm")
            elif screen == "tip":
                self.pause(3)
                self.say("the customer chooses a tip (%s)" % plan["tip"])
                self.screen.tap(self.screen.tree(), "base", plan["tip"])
            elif screen == "card":
                self.pause(3)
                self.say("the customer swipes a card")
                # After a decline the next card is a good one.
                self.give_card(**({"result": "approve"} if declines else {}))
            elif screen == "menu":
                self.pause(4)
                self.say("the customer pays by %s" % plan["pay"])
                self.screen.tap(self.screen.tree(), "base", "card_left" if plan["pay"] == "cash" else "card_center")
            acted[screen] = time.monotonic()
        raise VisitFailed("paid sale on the screen")

    def deliver(self, ticket):
        self.pause(6)
        self.say("the carhop brings the order")
        ticket.paid = True
        ticket.state = "COMPLETE"
        self.send_ticket(ticket.as_json())
        self.pause(15)

    def stop(self):
        # Out of the registry before the port is freed: the stall must not find it once it may be another's.
        forget_sonar(self.args.root, self.sonar.path)
        self.sonar.running = False
        self.store.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the stall's root folder")
    parser.add_argument("--engine", required=True, help="the simulated card terminal's folder")
    parser.add_argument("--store-port", type=int, default=8005)
    parser.add_argument("--hook-port", type=int, help="the stall's UI test hook port (with a window)")
    parser.add_argument("--visits", type=int, default=0, help="visits to play (default: for ever)")
    parser.add_argument("--plan", default=",".join(DEFAULT_PLAN), help="the visits, in turn: " + ", ".join(PLANS))
    parser.add_argument("--drivethru", action="store_true", help="the stall is a drive-thru: it pays at the window")
    parser.add_argument("--carhop-code", help="the security code the store logs a carhop in with")
    parser.add_argument("--ready", help="created once the stall may start")
    parser.add_argument("--pace", type=float, default=1.0, help="the customer's pauses, times this (tests: less)")
    parser.add_argument("--tool-seconds", type=float, default=TOOL_SECONDS,
                        help="how long a tap's xdotool may take before the visit fails (tests: less)")
    args = parser.parse_args()
    for name in args.plan.split(","):
        if name not in PLANS:
            parser.error("unknown visit %s" % name)

    load_screen_texts(args.root)
    driver = Driver(args)

    def stop(signum, frame):
        driver.stopping = True

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    if args.ready:
        open(args.ready, "w").close()
    status = 0
    try:
        status = driver.run()
    except Stopped:
        pass
    except VisitFailed as failure:
        driver.say(str(failure))
        status = 1
    except StoreEnded:
        driver.say("the store simulator ended %s; the driver ends" % ended_how(driver.store.process))
        status = STORE_ENDED
    finally:
        driver.stop()
    sys.exit(status)


def ended_how(process):
    try:
        returncode = process.wait(5)
    except subprocess.TimeoutExpired:
        return "(no longer reading its input)"
    if returncode < 0:
        return "by signal %d (%s)" % (-returncode, signal.Signals(-returncode).name.removeprefix("SIG"))
    return "with exit status %d" % returncode


if __name__ == "__main__":
    main()
