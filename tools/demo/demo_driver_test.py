#!/usr/bin/env python3
"""Checks of the demo driver: the tickets it rings up, what it says of a card sale the store booked or did not,
the sensor's port it leaves in the registry file, a visit given up at a failed tap whose ticket the store settles
before the next car, and visits played through the real headless stall, its payment processor and the simulated
card terminal, paid by card or in cash and delivered as the store's record shows.

    demo_driver_test.py BUILD_FOLDER
"""

import glob
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "store_sim"))
import demo_driver  # noqa: E402
import store_sim  # noqa: E402

BUILD = None


def serve_tree(hook, tree):
    """Answers each "tree" line with tree(), as the stall's hook does, one client at a time, until hook closes."""
    while True:
        try:
            client, _ = hook.accept()
        except OSError:
            return
        with client, client.makefile("rb") as lines:
            for line in lines:
                if line.strip() == b"tree":
                    client.sendall((json.dumps(tree()) + "\n").encode("utf-8"))


def cents(text):
    units, _, fraction = text.partition(".")
    return int(units) * 100 + int(fraction)


class RingUpTest(unittest.TestCase):
    def test_each_plan_rings_up_line_by_line_and_ends_totalled_or_voided(self):
        for plan in demo_driver.PLANS:
            with self.subTest(plan=plan):
                ticket, steps = demo_driver.ring_up(plan, "7")
                states = [state for _, state in steps]
                self.assertTrue(all(state["State"] == "ACTIVE" for state in states[:-1]))
                self.assertEqual(states[-1]["State"], "VOIDED" if plan == "cancel" else "TOTALED")
                counts = [len(state["SubTicketList"][0]["EntryList"]) for state in states]
                self.assertEqual(counts[0], 1, "the first update holds the first line alone")
                for state in states:
                    # Each line at the price charged for it, as the stall shows its rows: the item's price and
                    # its modifiers' prices, the quantity already in them.
                    entries = state["SubTicketList"][0]["EntryList"]
                    rows = sum(cents(entry["Price"]) + sum(cents(modifier["Price"]) for modifier in entry["ModifierList"])
                               for entry in entries)
                    self.assertEqual(cents(state["Total"]), rows + cents(state["Tax"]), entries)
                    self.assertEqual(state["AmountDue"], state["Total"])
                self.assertTrue(any(entry["ModifierList"] for entry in states[-1]["SubTicketList"][0]["EntryList"]))

    def test_the_longer_orders_change_a_quantity_and_remove_a_line(self):
        for plan in ("card", "spanish"):
            with self.subTest(plan=plan):
                _, steps = demo_driver.ring_up(plan, "7")
                entries = [state["SubTicketList"][0]["EntryList"] for _, state in steps]
                quantities = [{entry["Id"]: entry["Quantity"] for entry in listed} for listed in entries]
                self.assertTrue(any(q > 1 for listed in quantities for q in listed.values()))
                ids = [set(listed) for listed in quantities]
                self.assertTrue(any(before - after for before, after in zip(ids, ids[1:])), "a line removed")

    def test_the_declined_visit_costs_what_the_terminal_declines(self):
        # The simulated terminal declines amounts whose cents are .01; the tip chosen there is none.
        ticket, _ = demo_driver.ring_up("decline", "7")
        self.assertEqual(ticket.total() % 100, 1)
        self.assertEqual(demo_driver.PLANS["decline"]["tip"], "card_not_today")
        for plan in ("card", "spanish", "cash"):
            self.assertNotIn(demo_driver.ring_up(plan, "7")[0].total() % 100, range(1, 6), plan)


class SettledTicketTest(unittest.TestCase):
    def test_a_given_up_ticket_is_voided_unless_a_card_paid_on_it(self):
        _, steps = demo_driver.ring_up("card", "7")
        totalled = steps[-1][1]
        for paid, state, due in ((0, "VOIDED", totalled["AmountDue"]), (500, "COMPLETE", "0.00")):
            with self.subTest(paid=paid):
                settled = demo_driver.settled(totalled, paid)
                self.assertEqual((settled["State"], settled["AmountDue"]), (state, due))
                self.assertEqual(settled["SubTicketList"][0]["AmountDue"], due)
                self.assertEqual(settled["SubTicketList"][0]["EntryList"], totalled["SubTicketList"][0]["EntryList"])
        self.assertEqual(totalled["State"], "TOTALED", "the ticket as sent is left as it was")


class MenuPricesTest(unittest.TestCase):
    def test_every_item_is_rung_up_at_the_price_the_demos_menu_shows(self):
        # The menu the demo plays is its own copy of the campaign in the build folder; the store charges what it shows.
        if BUILD is None:
            self.skipTest("no build folder given")
        pricing = os.path.join(BUILD, "tools", "campaign_media", "demo-sample", "Campaigns", "Sample", "Pricing.json")
        with open(pricing, encoding="utf-8") as file:
            menu = {entry["PLU"]: cents(entry["Price"].lstrip("$")) for entry in json.load(file)["Pricing"]}
        self.assertEqual(menu["1001"], 499, "the menu's burger")
        for plan in demo_driver.PLANS:
            for _, state in demo_driver.ring_up(plan, "7")[1]:
                for entry in state["SubTicketList"][0]["EntryList"]:
                    with self.subTest(plan=plan, plu=entry["Id"]):
                        self.assertIn(entry["Id"], menu, "an item the menu does not show")
                        self.assertEqual(cents(entry["Price"]), menu[entry["Id"]] * entry["Quantity"])


class SampleCatalogTest(unittest.TestCase):
    def test_every_item_and_modifier_the_store_sends_has_the_sample_catalogs_names_in_both_languages(self):
        # The stall looks each line and modifier up by its PLU; one the catalog lacks is logged at every redraw.
        catalog_file = os.path.join(HERE, "..", "..", "tests", "data", "campaign", "sample", "ProductCatalogs",
                                    "Sample", "productcatalog.json")
        with open(catalog_file, encoding="utf-8") as file:
            catalog = {item["PLU"]: {text["Language"] for text in item["Descriptions"]["Long"]}
                       for item in json.load(file)["Items"]}
        for plan in demo_driver.PLANS:
            for _, state in demo_driver.ring_up(plan, "7")[1]:
                for entry in state["SubTicketList"][0]["EntryList"]:
                    for sent in [entry] + entry["ModifierList"]:
                        with self.subTest(plan=plan, plu=sent["Id"], name=sent["MktgDescription"]):
                            self.assertEqual(catalog.get(sent["Id"]), {"en-US", "es-MX"})


class ScreenTextsTest(unittest.TestCase):
    def test_the_payment_screens_are_known_by_the_played_campaigns_copy_in_each_language(self):
        # What the driver looks for on each screen is read from the campaign, so its Spanish follows the copy.
        root = tempfile.mkdtemp(prefix="valko-demo-texts-")
        sample = {name: getattr(demo_driver, name) for name in demo_driver.SCREEN_COPY}
        try:
            copy = {"Copy": [
                {"ID": "PaymentMode_CardMessage", "Text": "Swipe below to pay $@(AmountDue).",
                 "Translations": [{"Language": "es", "Text": "Deslice abajo para pagar $@(AmountDue)."}]},
                {"ID": "PaymentMode_CardDeclined", "Text": "Declined."},
            ]}
            folder = os.path.join(root, "data", "stall", "marketing", "Campaigns", "Store")
            os.makedirs(folder)
            with open(os.path.join(folder, "Copy.json"), "w", encoding="utf-8") as file:
                json.dump(copy, file)
            demo_driver.load_screen_texts(root)
            self.assertEqual(demo_driver.CARD_VIEW, ("Swipe below to pay $", "Deslice abajo para pagar $"))
            self.assertEqual(demo_driver.DECLINED, ("Declined.",))
            self.assertEqual(demo_driver.CASH[1], "Su mesero cobrará")  # not in that campaign: the sample's
        finally:
            shutil.rmtree(root)
            for name, texts in sample.items():
                setattr(demo_driver, name, texts)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def send_retail(link, message):
    """A retail channel message from a stand-in stall to the store simulator, wrapped as the stall wraps it."""
    packet = {"Type": "DATA", "For": "", "ServiceId": "retail", "Payload": store_sim.b64(store_sim.compact(message))}
    device = {"Type": "DATA", "For": "", "Payload": store_sim.b64(store_sim.compact(packet))}
    link.sendall(store_sim.message_bytes("DATA", "", store_sim.compact(device).encode("utf-8")))


def log_in(link):
    """The stand-in stall's login: it asks the store for its tickets."""
    send_retail(link, {"ChannelId": "retail", "Type": "RQST", "Verb": "GET", "Resource": "/retail/TicketCache",
                       "Payload Retail": {}})


def driver_output(test, driver, seconds=60):
    """What the driver said once it ended; fails the test when it does not end in time."""
    try:
        return driver.communicate(timeout=seconds)[0]
    except subprocess.TimeoutExpired:
        driver.kill()
        test.fail("the driver did not end: " + driver.communicate()[0])


def wait_until_ready(driver, ready):
    deadline = time.monotonic() + 30
    while not os.path.exists(ready) and driver.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)


class RefusedCardTest(unittest.TestCase):
    """The driver's words for a card sale are what the real store simulator booked for the result the stall sent
    (as on a full disk, where the processor refuses every card before the terminal: an error, nothing paid); when
    it ends, its sensor's port has left the registry file."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="valko-demo-refused-")
        self.engine = os.path.join(self.dir, "engine")
        os.makedirs(self.engine)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def stall(self, port, results, stopped):
        """Stands in for the stall: logs in once, then sends the next result each time a card is put on the
        terminal, as the stall sends a payment's result to the store."""
        with socket.create_connection(("127.0.0.1", port), timeout=10) as link:
            log_in(link)
            control = os.path.join(self.engine, "sim-control.txt")
            seen = ""
            while not stopped() and results:
                try:
                    with open(control) as file:
                        text = file.read()
                except OSError:
                    text = ""
                if text != seen and "swipe = good" in text:
                    send_retail(link, {"ChannelId": "retail", "Type": "RQST", "Verb": "POST", "Resource": "/retail/PaymentResolved",
                          "Payload Retail": {"PayInfo": results.pop(0)}})
                seen = text
                time.sleep(0.02)

    def play(self, results):
        """One card visit of the driver against the real store simulator and the stand-in stall; what it said."""
        port = free_port()
        ready = os.path.join(self.dir, "ready")
        if os.path.exists(ready):
            os.remove(ready)
        # A value of the stall's own in the registry file, beside the sensor's port that the driver lists there.
        registry = os.path.join(self.dir, "data", "system", "registry.json")
        os.makedirs(os.path.dirname(registry), exist_ok=True)
        kept = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Valko": {"StallNumber": "4"}}
        with open(registry, "w") as file:
            json.dump(kept, file)
        command = [sys.executable, os.path.join(HERE, "demo_driver.py"), "--root", self.dir, "--engine", self.engine,
                   "--store-port", str(port), "--visits", "1", "--plan", "card", "--pace", "0.05", "--ready", ready]
        driver = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        wait_until_ready(driver, ready)
        stall = threading.Thread(target=self.stall, args=(port, list(results), lambda: driver.poll() is not None))
        stall.start()
        try:
            said = driver_output(self, driver)
        finally:
            driver.kill()
            stall.join()
        # The sensor's pseudo-terminal is freed with the driver: its port has left the registry file.
        with open(registry) as file:
            self.assertEqual(json.load(file), dict(kept, **{"HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM": {}}))
        return driver.returncode, said

    @staticmethod
    def result(resolution, paid, due):
        # The stall's result of a card sale: a sale the processor refused has no EPS number.
        return {"RESOLUTION": resolution, "PAYMENTTYPE": 0, "ORIGINALAMOUNTDUE": due, "AMOUNTPAID": paid,
                "AMOUNTREMAINING": due - paid, "Transaction": {"LANE": "1", "TICKET": "101", "SUBTICKET": "0",
                                                               "EPSNUMBER": "" if not paid else "100001",
                                                               "TIPAMOUNT": 0}}

    def test_the_driver_says_paid_only_with_what_the_store_booked(self):
        due = demo_driver.ring_up("card", "101")[0].total()
        refused = self.result(4, 0, due)
        cases = [
            # the results the stall sends for the card and, when it is not paid, the next card; the driver's
            # status and the lines it must say
            ([refused, refused], 1, ["demo: the card is refused; the store booked nothing; another card",
                                     "demo: the card is refused; the store booked nothing",
                                     "demo: visit 1 (card) did not end as planned: nothing paid"]),
            ([self.result(3, 0, due), self.result(1, due, due)], 0,
             ["demo: the card is declined; the store booked nothing; another card",
              "demo: paid by card %s" % money_of(due)]),
        ]
        for results, status, lines in cases:
            with self.subTest(results=[result["RESOLUTION"] for result in results]):
                returncode, said = self.play(results)
                self.assertEqual(returncode, status, said)
                for line in lines:
                    self.assertIn(line + "\n", said)
                paid = [line for line in said.splitlines() if "paid by card" in line]
                self.assertEqual(paid, ["demo: paid by card %s" % money_of(due)] if status == 0 else [], said)


class FailingTapTest(unittest.TestCase):
    """A tap whose xdotool does not answer in time, fails or cannot run fails its visit, which is logged, and the
    next visit starts: the driver (and the demo with it) plays on. The screen is a stand-in for the stall's UI test
    hook, showing the Spanish button the visit taps."""

    TREE = {"roots": [{"id": "Main", "visible": True, "children": [
        {"id": "SpanishButtonBackground", "visible": True, "children": [
            {"id": "SpanishButton", "visible": True, "window": [1200, 40, 160, 60], "children": []}]}]}]}
    XDOTOOLS = {
        # what xdotool does; what the driver says of the visit
        "sleeps": ('case "$1" in search) echo 4194305 ;; mousemove) exec /bin/sleep 60 ;; esac\n',
                   "xdotool mousemove did not answer within 1 s"),
        "fails": ("echo \"Error: Can't open display: (null)\" >&2\necho 'Failed creating new xdo instance' >&2\n"
                  "exit 1\n",
                  "xdotool search failed (exit status 1): Error: Can't open display: (null) Failed creating new xdo "
                  "instance"),
        "missing": (None, "xdotool search could not run: [Errno 2] No such file or directory: 'xdotool'"),
    }

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="valko-demo-tap-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.engine = os.path.join(self.dir, "engine")
        os.makedirs(self.engine)
        self.hook = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(self.hook.close)
        threading.Thread(target=self.serve_tree, daemon=True).start()

    def serve_tree(self):
        serve_tree(self.hook, lambda: self.TREE)

    def play(self, xdotool):
        """Two Spanish visits, each tapping the Spanish button through this xdotool (None: none on the PATH); what
        the driver said and its exit status."""
        tools = os.path.join(self.dir, "tools-" + str(len(os.listdir(self.dir))))
        os.makedirs(tools)
        if xdotool is not None:
            with open(os.path.join(tools, "xdotool"), "w") as file:
                file.write("#!/bin/sh\n" + xdotool)
            os.chmod(os.path.join(tools, "xdotool"), 0o755)
        port = free_port()
        ready = os.path.join(self.dir, "ready")
        if os.path.exists(ready):
            os.remove(ready)
        command = [sys.executable, os.path.join(HERE, "demo_driver.py"), "--root", self.dir, "--engine", self.engine,
                   "--store-port", str(port), "--hook-port", str(self.hook.getsockname()[1]), "--visits", "2",
                   "--plan", "spanish", "--pace", "0.05", "--tool-seconds", "1", "--ready", ready]
        driver = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  env=dict(os.environ, PATH=tools))
        wait_until_ready(driver, ready)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=10) as link:
                log_in(link)
                said = driver_output(self, driver)
        finally:
            driver.kill()
            driver.wait()
        return driver.returncode, said

    def test_a_tap_that_fails_or_does_not_answer_fails_its_visit_and_the_next_one_starts(self):
        for case, (xdotool, failure) in self.XDOTOOLS.items():
            with self.subTest(case=case):
                status, said = self.play(xdotool)
                self.assertNotIn("Traceback", said)
                self.assertEqual(status, 1, said)
                self.assertIn("demo: visit spanish: ticket 102, to pay by card\n", said)
                for visit in (1, 2):
                    self.assertIn("demo: visit %d (spanish) did not end as planned: %s\n" % (visit, failure), said)


def channel_messages(link, buffer):
    """The channel messages (JSON objects) the store sent in what the link has ready; the rest of the buffer."""
    messages = []
    try:
        buffer += link.recv(65536)
    except socket.timeout:
        pass
    while True:
        message, buffer = store_sim.cut_message(buffer)
        if message is None:
            return messages, buffer
        try:
            packet = json.loads(store_sim.unb64(json.loads(message.body)["Payload"]))
            messages.append(json.loads(store_sim.unb64(packet["Payload"])))
        except (ValueError, KeyError, TypeError):
            pass


class StandInStall:
    """Stands in for the stall on its store link and its UI test hook. It keeps its tickets as the stall does: an
    update of the current ticket replaces it, a voided one is dropped, and another open ticket waits while the
    current one is still being ordered (ACTIVE or RECALLED). Its screen shows the current ticket's rows, the
    payment menu once it is totalled, the card view after a tap there, and the sale paid once nothing is due; a card
    on the terminal is paid in full."""

    OPEN = ("ACTIVE", "RECALLED", "TOTALED")

    def __init__(self, store_port, hook, engine, taps):
        self.store_port, self.hook, self.engine, self.taps = store_port, hook, engine, taps
        self.current = None
        self.waiting = None
        # Each ticket as it became the current one: (Id, State, number of rows).
        self.taken = []
        self.clicks_at_total = {}
        self.stopped = False
        self.lock = threading.Lock()
        threading.Thread(target=self.serve_tree, daemon=True).start()
        self.link_thread = threading.Thread(target=self.follow_store)
        self.link_thread.start()

    def stop(self):
        self.stopped = True
        self.link_thread.join()

    def clicks(self):
        try:
            with open(self.taps) as file:
                return sum(line.startswith("click") for line in file)
        except OSError:
            return 0

    def take(self, ticket):
        self.current = ticket if ticket["State"] != "VOIDED" else None
        self.taken.append((ticket["Id"], ticket["State"], len(ticket["SubTicketList"][0]["EntryList"])))
        if ticket["State"] == "TOTALED":
            self.clicks_at_total.setdefault(ticket["Id"], self.clicks())

    def ticket_update(self, ticket):
        with self.lock:
            if self.current is None or self.current["Id"] == ticket["Id"]:
                self.take(ticket)
            elif ticket["State"] in self.OPEN:
                self.waiting = ticket
            if self.waiting and (self.current is None or self.current["State"] not in ("ACTIVE", "RECALLED")):
                self.take(self.waiting)
                self.waiting = None

    def follow_store(self):
        with socket.create_connection(("127.0.0.1", self.store_port), timeout=0.05) as link:
            log_in(link)
            buffer, seen, eps = b"", "", 0
            while not self.stopped:
                messages, buffer = channel_messages(link, buffer)
                for message in messages:
                    if message.get("Resource") == "/retail/ticket":
                        self.ticket_update(message["Payload Retail"]["Ticket"])
                try:
                    with open(os.path.join(self.engine, "sim-control.txt")) as file:
                        control = file.read()
                except OSError:
                    control = ""
                with self.lock:
                    ticket = self.current
                if control != seen and "swipe = good" in control and ticket:
                    eps += 1
                    due = cents(ticket["AmountDue"])
                    send_retail(link, {"ChannelId": "retail", "Type": "RQST", "Verb": "POST",
                                       "Resource": "/retail/PaymentResolved", "Payload Retail": {"PayInfo": {
                                           "RESOLUTION": 1, "PAYMENTTYPE": 0, "ORIGINALAMOUNTDUE": due,
                                           "AMOUNTPAID": due, "AMOUNTREMAINING": 0,
                                           "Transaction": {"LANE": "1", "TICKET": ticket["Id"], "SUBTICKET": "0",
                                                           "EPSNUMBER": str(100000 + eps), "TIPAMOUNT": 0}}}})
                seen = control

    def tree(self):
        with self.lock:
            ticket = self.current
        shown = [{"id": "SpanishButtonBackground", "visible": True, "children": [
            {"id": "SpanishButton", "visible": True, "window": [1200, 40, 160, 60], "children": []}]}]
        if ticket:
            rows = ticket["SubTicketList"][0]["EntryList"]
            shown.append({"id": "Order", "visible": True, "children": [], "properties": {
                "text": " ".join(row["MktgDescription"] for row in rows)}})
            due = "$" + ticket["AmountDue"]
            if ticket["State"] == "TOTALED" and cents(ticket["AmountDue"]) <= 0:
                shown.append({"id": "Paid", "visible": True, "children": [], "properties": {"text": "Paid " + due}})
            elif ticket["State"] == "TOTALED" and self.clicks() > self.clicks_at_total[ticket["Id"]]:
                shown.append({"id": "Card", "visible": True, "children": [],
                              "properties": {"text": "Swipe your card below to pay " + due}})
            elif ticket["State"] == "TOTALED":
                shown.append({"id": "base", "visible": True, "properties": {"text": "Total due: " + due},
                              "children": [{"id": "card_center", "visible": True, "window": [800, 500, 300, 200],
                                            "children": []}]})
        return {"roots": [{"id": "Main", "visible": True, "children": shown}]}

    def serve_tree(self):
        serve_tree(self.hook, self.tree)


class GivenUpVisitTest(unittest.TestCase):
    """A visit given up at a failed tap, while its order is rung up or at the payment menu, leaves no open ticket at
    the store: the store voids it before the car leaves, the stall (a stand-in that keeps tickets as the stall
    does) drops it, and the next car's ticket is shown from its first line and paid by card, as the store books
    it."""

    BUSY = 'echo "Error: the X server is busy" >&2; exit 1'

    def play(self, plan, first_tap=BUSY, folder=None):
        """Two visits of the plan, the first tap's mousemove doing first_tap (by default failing as on a busy X
        server) and the others made; what the driver said, its exit status and the stand-in stall."""
        if folder is None:
            folder = tempfile.mkdtemp(prefix="valko-demo-given-up-")
            self.addCleanup(shutil.rmtree, folder, True)
        engine, tools = os.path.join(folder, "engine"), os.path.join(folder, "tools")
        os.makedirs(engine)
        os.makedirs(tools)
        taps, failed = os.path.join(folder, "taps.txt"), os.path.join(folder, "failed")
        with open(os.path.join(tools, "xdotool"), "w") as file:
            file.write('#!/bin/sh\necho "$*" >> %s\ncase "$1" in\n  search) echo 4194305 ;;\n'
                       '  mousemove) [ -e %s ] || { : > %s; %s; } ;;\n'
                       'esac\n' % (taps, failed, failed, first_tap))
        os.chmod(os.path.join(tools, "xdotool"), 0o755)
        hook = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(hook.close)
        port, ready = free_port(), os.path.join(folder, "ready")
        command = [sys.executable, os.path.join(HERE, "demo_driver.py"), "--root", folder, "--engine", engine,
                   "--store-port", str(port), "--hook-port", str(hook.getsockname()[1]), "--visits", "2",
                   "--plan", plan, "--pace", "0.05", "--tool-seconds", "5", "--ready", ready]
        driver = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  env=dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", "")))
        wait_until_ready(driver, ready)
        stall = StandInStall(port, hook, engine, taps)
        try:
            said = driver_output(self, driver)
        finally:
            driver.kill()
            driver.wait()
            stall.stop()
        with open(os.path.join(folder, "store-record.jsonl")) as lines:
            booked = [json.loads(line) for line in lines if '"pos-booked"' in line]
        return said, driver.returncode, stall, booked

    def test_the_store_voids_the_given_up_ticket_and_the_next_car_orders_and_pays(self):
        # the plan; what failed: the Spanish button while the order is rung up, the card at the payment menu
        for plan in ("spanish,card", "card,card"):
            with self.subTest(plan=plan):
                said, status, stall, booked = self.play(plan)
                self.assertIn("demo: visit 1 (%s) did not end as planned: xdotool mousemove failed (exit status 1): "
                              "Error: the X server is busy\ndemo: the store voids ticket 101\ndemo: the car leaves\n"
                              % plan.split(",")[0], said)
                self.assertEqual(status, 1, said)
                # The given-up ticket was dropped before the next one came; that one was shown from its first line.
                self.assertIn(("102", "ACTIVE", 1), stall.taken)
                first_of_next = stall.taken.index(("102", "ACTIVE", 1))
                self.assertEqual(stall.taken[first_of_next - 1][:2], ("101", "VOIDED"), stall.taken)
                self.assertEqual(stall.taken[-1][:2], ("102", "COMPLETE"), stall.taken)
                total = demo_driver.ring_up("card", "102")[0].total()
                self.assertEqual([(event["amount"], event["booked"], event["due"]) for event in booked],
                                 [(total, True, "0.00")])
                self.assertIn("demo: card sale: paid by card %s\ndemo: the screen shows the sale paid\n"
                              % money_of(total), said)

    def test_a_tap_tool_whose_child_holds_its_output_is_given_up_at_its_limit(self):
        # A wrapper (timeout, a sandbox) whose real tool hangs on: it holds the wrapper's output after the wrapper
        # is killed at the limit. Left in the wrapper's group, it goes with it; in a session of its own it lives on,
        # and its pipes are not waited for.
        for case, start in (("in its group", ""), ("in a session of its own", "setsid ")):
            with self.subTest(case=case):
                folder = tempfile.mkdtemp(prefix="valko-demo-held-")
                self.addCleanup(shutil.rmtree, folder, True)
                held = os.path.join(folder, "held")
                self.addCleanup(end_pid_in, held)
                begun = time.monotonic()
                said, status, stall, booked = self.play(
                    "card,card", "%s/bin/sh -c 'echo $$ > %s; exec sleep 617'" % (start, held), folder)
                print("%s: two visits in %.0f s with a tap given up at its 5 s limit"
                      % (case, time.monotonic() - begun), file=sys.stderr)
                self.assertIn("demo: visit 1 (card) did not end as planned: xdotool mousemove did not answer within "
                              "5 s\ndemo: the store voids ticket 101\ndemo: the car leaves\n", said)
                self.assertEqual(status, 1, said)
                self.assertEqual(stall.taken[-1][:2], ("102", "COMPLETE"), stall.taken)
                total = demo_driver.ring_up("card", "102")[0].total()
                self.assertEqual([(event["amount"], event["booked"]) for event in booked], [(total, True)])
                if not start:
                    self.assertFalse(pid_alive(read_pid(held)), "the tool's child outlived it")


def read_pid(path):
    with open(path) as file:
        return int(file.read())


def pid_alive(pid):
    """Whether the tool's held child runs (a zombie waiting for its parent does not)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            if cmdline.read() != b"sleep\x00617\x00":
                return False
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def end_pid_in(path):
    """Ends the test's own process whose pid the file holds, when it still runs."""
    try:
        pid = read_pid(path)
    except (OSError, ValueError):
        return
    if pid_alive(pid):
        os.kill(pid, signal.SIGKILL)


class HeadlessVisitTest(unittest.TestCase):
    def setUp(self):
        if not BUILD:
            self.skipTest("needs the build folder")
        self.dir = tempfile.mkdtemp(prefix="valko-demo-")
        self.prog = os.path.join(self.dir, "prog")
        self.root = os.path.join(self.dir, "root")
        os.makedirs(os.path.join(self.prog, "Quindel"))
        os.makedirs(os.path.join(self.root, "conf", "stall"))
        os.symlink(os.path.join(BUILD, "stall", "stall"), os.path.join(self.prog, "stall"))
        os.symlink(os.path.join(BUILD, "stall", "LKResources"), os.path.join(self.prog, "LKResources"))
        # Copies, not links: the stall stops every processor started from the same file.
        shutil.copy(os.path.join(BUILD, "tillward", "tillward"), self.prog)
        shutil.copy(os.path.join(BUILD, "tillward", "QEV_POS.so"), self.prog)
        shutil.copy(os.path.join(BUILD, "tillward", "Quindel", "QEV_EPS.so"), os.path.join(self.prog, "Quindel"))
        self.store_port, processor_port = free_port(), free_port()
        self.write("prog/app-config.json", {
            "App": {"RootFolder": self.root, "RunHeadless": True, "KioskMode": False,
                    "AbleToChangeComputerSettings": False, "StallReconnectTimeoutSeconds": 1},
            "CarDetect": {"CarDetectEnabled": True},
            "Payment": {"ConnectPaymentProcessorPort": processor_port,
                        "ConnectPaymentProcessorReconnectTimeoutSeconds": 1}})
        self.write("prog/app-config-tillward.json", {
            "App": {"RootFolder": self.root}, "Operations": {"ServePaymentPort": processor_port}})
        self.write("root/conf/stall/setup-config.json", {
            "Setup": {"StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": self.store_port}})
        self.processes = []

    def tearDown(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
        tillward = os.path.join(self.prog, "tillward")
        for pid in os.listdir("/proc"):
            try:
                if pid.isdigit() and os.readlink("/proc/%s/exe" % pid) == tillward:
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, value):
        with open(os.path.join(self.dir, name), "w") as file:
            json.dump(value, file)

    def start(self, command, output, window=False):
        out = open(os.path.join(self.dir, output), "w")
        environment = dict(os.environ, VALKO_DRY_RUN="1")
        if not window:
            environment.pop("DISPLAY", None)
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=environment)
        out.close()
        self.processes.append(process)
        return process

    def play(self, plan, hook_port=None):
        """Plays one visit of the plan through the stall; the stall, still running."""
        ready = os.path.join(self.dir, "ready")
        command = [sys.executable, os.path.join(HERE, "demo_driver.py"), "--root", self.root,
                   "--engine", os.path.join(self.prog, "Quindel"), "--store-port", str(self.store_port),
                   "--visits", "1", "--plan", plan, "--pace", "0.2", "--ready", ready]
        if hook_port:
            command += ["--hook-port", str(hook_port)]
        driver = self.start(command, "driver.txt", window=hook_port is not None)
        deadline = time.monotonic() + 30
        while not os.path.exists(ready) and driver.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(ready), "the driver did not get ready")
        if hook_port:
            os.environ["VALKO_UI_TEST_PORT"] = str(hook_port)
        try:
            stall = self.start([os.path.join(self.prog, "stall")], "stall.txt", window=hook_port is not None)
        finally:
            os.environ.pop("VALKO_UI_TEST_PORT", None)
        try:
            status = driver.wait(150)
        except subprocess.TimeoutExpired:
            status = None
        with open(os.path.join(self.dir, "driver.txt")) as output:
            said = output.read()
        self.assertEqual(status, 0, said)
        return stall

    def record(self):
        with open(os.path.join(self.root, "store-record.jsonl")) as lines:
            return [json.loads(line) for line in lines]

    def delivered(self, record):
        sent = [demo_driver_decoded(event["raw"]) for event in record if event["event"] == "sent"]
        return any('"State":"COMPLETE"' in text for text in sent)

    def test_a_card_visit_is_paid_and_delivered(self):
        stall = self.play("card")
        stall.send_signal(signal.SIGTERM)
        self.assertEqual(stall.wait(30), 0)
        record = self.record()
        ticket, _ = demo_driver.ring_up("card", "101")
        booked = [event for event in record if event["event"] == "pos-booked"]
        self.assertEqual([(event["amount"], event["booked"], event["due"]) for event in booked],
                         [(ticket.total(), True, "0.00")])
        with open(os.path.join(self.dir, "driver.txt")) as output:
            self.assertIn("demo: paid by card %s\n" % money_of(ticket.total()), output.read())
        self.assertTrue(self.delivered(record), "no delivered ticket sent")

    def test_a_cash_visit_is_paid_to_the_carhop_and_no_card_is_charged(self):
        # Without a window nobody taps "cash": the carhop takes the cash and the store marks the ticket paid.
        stall = self.play("cash")
        stall.send_signal(signal.SIGTERM)
        self.assertEqual(stall.wait(30), 0)
        record = self.record()
        total = money_of(demo_driver.ring_up("cash", "101")[0].total())
        self.assertEqual([event for event in record if event["event"] == "pos-booked"], [])
        tickets = [json.loads(text)["Payload Retail"]["Ticket"] for text in
                   (demo_driver_decoded(event["raw"]) for event in record if event["event"] == "sent")
                   if '"/retail/ticket"' in text]
        states = [(ticket["State"], ticket["AmountDue"]) for ticket in tickets]
        self.assertEqual(states[-2:], [("TOTALED", "0.00"), ("COMPLETE", "0.00")])
        self.assertIn(("TOTALED", total), states)
        with open(os.path.join(self.dir, "driver.txt")) as output:
            said = output.read()
        self.assertIn("demo: visit cash: ticket 101, to pay by cash\n", said)
        self.assertIn("demo: paid by cash %s\n" % total, said)
        self.assertNotIn("by card", said)
        self.assertIn("event=PaidOrder visitPhaseTransition=WaitForPayment->Paid", self.stall_log())

    def stall_log(self):
        text = ""
        for path in sorted(glob.glob(os.path.join(self.root, "logs", "stall", "*.txt"))):
            with open(path, errors="replace") as file:
                text += file.read()
        return text

    def test_on_the_window_a_declined_card_then_another_with_the_chosen_tip_pay_the_order(self):
        if not os.environ.get("DISPLAY") or os.environ.get("VALKO_DEMO_TEST_WINDOW") != "1":
            self.skipTest("runs on an X server of its own (VALKO_DEMO_TEST_WINDOW=1)")
        # The stall's window with the sample campaign, tips offered, the confirmation's wait short.
        marketing = os.path.join(self.root, "data", "stall", "marketing")
        shutil.copytree(os.path.join(BUILD, "tests", "data", "campaign", "sample"), marketing)
        payment = os.path.join(marketing, "Campaigns", "Sample", "Payment.json")
        with open(payment) as file:
            settings = json.load(file)
        settings["Settings"]["OrderConfirmationWaitSeconds"] = 1
        with open(payment, "w") as file:
            json.dump(settings, file)
        with open(os.path.join(self.prog, "app-config.json")) as file:
            config = json.load(file)
        config["App"]["RunHeadless"] = False
        config["Experience"] = {"TippingEnabled": True, "EatTimeoutSeconds": 2}
        with open(os.path.join(self.prog, "app-config.json"), "w") as file:
            json.dump(config, file)

        stall = self.play("decline", hook_port=free_port())
        stall.send_signal(signal.SIGTERM)
        self.assertEqual(stall.wait(30), 0)
        record = self.record()
        ticket, _ = demo_driver.ring_up("decline", "101")
        # The terminal declines the first card (nothing paid); the second pays the order, no tip chosen.
        booked = [(event["amount"], event["tip"], event["due"]) for event in record if event["event"] == "pos-booked"]
        self.assertEqual(booked, [(0, 0, money_of(ticket.total())), (ticket.total(), 0, "0.00")])
        self.assertTrue(self.delivered(record), "no delivered ticket sent")


def money_of(cents_value):
    return "%d.%02d" % (cents_value // 100, cents_value % 100)


def demo_driver_decoded(raw):
    """The channel text inside a store message the simulator sent (two layers of base64)."""
    import base64
    body = raw.split("\r\n\r\n", 1)[-1]
    try:
        packet = json.loads(base64.b64decode(json.loads(body)["Payload"]))
        return base64.b64decode(packet["Payload"]).decode("utf-8")
    except (ValueError, KeyError, TypeError):
        return ""


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
