"""Checks of the store simulator's point of sale that need no stall: its answers to the stall's messages."""

import os
import selectors
import socket
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import store_sim  # noqa: E402


class PointOfSale(store_sim.Store):
    """The simulator's point of sale without its sockets: what it sends and records is kept."""

    def __init__(self, ticket):
        self.open_pos("retail", True)
        self.pos_ticket = ticket
        self.conn = 1
        self.sent = []
        self.records = []

    def send_pos(self, resource, payload):
        self.sent.append((resource, payload))

    def record(self, **fields):
        self.records.append(fields)

    def claim(self, ticket_id, subticket_id):
        self.pos_received("retail", {"Type": "RQST", "Verb": "POST", "Resource": "/retail/TicketClaim",
                                     "Payload Retail": {"Ticket": {"Id": ticket_id,
                                                                   "SubTicketList": [{"Id": subticket_id}]}}})
        _, payload = self.sent.pop()
        return payload["Success"], self.records[-1]["answer"]


def ticket(due, subticket_dues=()):
    return {"Id": "501", "State": "TOTALED", "AmountDue": due,
            "SubTicketList": [{"Id": str(i + 1), "AmountDue": d} for i, d in enumerate(subticket_dues)]}


class TicketClaimTest(unittest.TestCase):
    def test_a_claim_is_refused_only_while_nothing_is_due_on_what_is_claimed(self):
        cases = [
            # kept ticket, claimed ticket and subticket, granted
            (ticket("15.25"), "501", "0", True),
            (ticket("0.00"), "501", "0", False),
            (ticket("-1.00"), "501", "", False),
            (ticket("3.00", ["0.00", "3.00"]), "501", "1", False),
            (ticket("3.00", ["0.00", "3.00"]), "501", "2", True),
            # another ticket than the kept one is the store's own business
            (ticket("0.00"), "502", "0", True),
        ]
        for kept, ticket_id, subticket_id, granted in cases:
            with self.subTest(due=kept["AmountDue"], ticket=ticket_id, subticket=subticket_id):
                store = PointOfSale(kept)
                success, answer = store.claim(ticket_id, subticket_id)
                self.assertEqual(success, granted)
                self.assertEqual(answer, "ok" if granted else "refused")

    def test_a_planned_failure_or_silence_still_holds(self):
        store = PointOfSale(ticket("15.25"))
        store.claim_plan = ["fail", "none"]
        self.assertEqual(store.claim("501", "0"), (False, "fail"))
        store.pos_received("retail", {"Type": "RQST", "Verb": "POST", "Resource": "/retail/TicketClaim",
                                      "Payload Retail": {"Ticket": {"Id": "501"}}})
        self.assertEqual(store.sent, [])
        self.assertEqual(store.records[-1]["answer"], "none")

    def test_clear_forgets_the_planned_answers_not_given_yet(self):
        store = PointOfSale(ticket("15.25"))
        for line in ("pos-claim none", "pos-claim none", "pos-claim fail", "pos-claim clear"):
            store.command(line)
        self.assertEqual(store.claim("501", "0"), (True, "ok"))

    def test_after_a_charge_is_booked_the_ticket_cannot_be_claimed_again(self):
        store = PointOfSale(ticket("15.25"))
        self.assertEqual(store.claim("501", "0"), (True, "ok"))
        store.pos_received("retail", {"Type": "RQST", "Verb": "POST", "Resource": "/retail/PaymentResolved",
                                      "Payload Retail": {"PayInfo": {"AMOUNTPAID": 1525, "Transaction": {
                                          "TICKET": "501", "SUBTICKET": "0", "EPSNUMBER": "100001"}}}})
        self.assertEqual(store.pos_ticket["AmountDue"], "0.00")
        self.assertEqual(store.claim("501", "0"), (False, "refused"))

    def test_a_tip_is_booked_as_a_tip_and_not_against_what_is_due(self):
        def resolved(kind, record):
            resource, key = ("/retail/PaymentResolved", "PayInfo") if kind == "payment" \
                else ("/retail/VoidResolved", "VoidInfo")
            store.pos_received("retail", {"Type": "RQST", "Verb": "POST", "Resource": resource,
                                          "Payload Retail": {key: record}})
            return store.records[-2]

        def paid(eps, amount, tip, original):
            return {"AMOUNTPAID": amount, "ORIGINALAMOUNTDUE": original, "Transaction": {
                "TICKET": "501", "SUBTICKET": "1", "EPSNUMBER": eps, "TIPAMOUNT": tip}}

        cases = [
            # what the host approved of the amount plus the tip; the ticket's due, authorised, and the tip after
            ("approved with its tip", 2800, 2800, "0.00", "27.89", 11),
            ("partly approved: the order first", 1500, 2800, "12.89", "15.00", 0),
            ("partly approved into the tip", 2795, 2800, "0.00", "27.89", 6),
        ]
        for name, amount, original, due, authorised, tip in cases:
            with self.subTest(name):
                store = PointOfSale(ticket("27.89", ["27.89"]))
                booked = resolved("payment", paid("100001", amount, 11, original))
                self.assertEqual((booked["event"], booked["amount"], booked["tip"]), ("pos-booked", amount, tip))
                subticket = store.pos_ticket["SubTicketList"][0]
                self.assertEqual((store.pos_ticket["AmountDue"], subticket["AmountAuth"]), (due, authorised))
                self.assertEqual(subticket["AmountDue"], due)
                self.assertEqual(store.sent[-1][1]["Ticket"]["AmountDue"], due)
                self.assertEqual(store.tips, {"501": tip})

        # A void of the tipped sale takes its tip back too, and the order is due again.
        store = PointOfSale(ticket("27.89"))
        resolved("payment", paid("100001", 2800, 11, 2800))
        voided = resolved("void", {"RESOLVED": 1, "VOIDAMOUNT": 2800, "Transaction": {
            "TICKET": "501", "EPSNUMBER": "100001", "TIPAMOUNT": 11}})
        self.assertEqual((voided["amount"], voided["tip"]), (2800, 11))
        self.assertEqual((store.pos_ticket["AmountDue"], store.tips), ("27.89", {"501": 0}))

        # A tip paid on its own (a phone-app tip) is the tip whole: the order still owes what it did.
        store = PointOfSale(ticket("8.00"))
        tipped = resolved("payment", {"AMOUNTPAID": 300, "ORIGINALAMOUNTDUE": 300, "PAYMENTTYPE": 1, "Transaction": {
            "TICKET": "501", "SUBTICKET": "0", "EPSNUMBER": "100002", "TIPAMOUNT": 0}})
        self.assertEqual((tipped["amount"], tipped["tip"]), (300, 300))
        self.assertEqual((store.pos_ticket["AmountDue"], store.tips), ("8.00", {"501": 300}))

    def test_a_store_that_omits_the_authorised_amount_books_what_is_due_alone(self):
        # A whole-ticket sale, then a subticket's: each authorised where it was paid, or nowhere.
        for option, authorised in (("omit", (None, None)), ("keep", ("2.00", "3.00"))):
            with self.subTest(option):
                store = PointOfSale(ticket("8.00", ["8.00"]))
                store.command("pos-auth " + option)
                for eps, subticket, amount in (("100001", "0", 200), ("100002", "1", 300)):
                    store.pos_received("retail", {
                        "Type": "RQST", "Verb": "POST", "Resource": "/retail/PaymentResolved",
                        "Payload Retail": {"PayInfo": {"AMOUNTPAID": amount, "Transaction": {
                            "TICKET": "501", "SUBTICKET": subticket, "EPSNUMBER": eps}}}})
                acknowledged = store.sent[-1][1]["Ticket"]
                self.assertEqual(acknowledged["AmountDue"], "3.00")
                self.assertEqual(acknowledged["SubTicketList"][0]["AmountDue"], "5.00")
                self.assertEqual((acknowledged.get("AmountAuthSubTicketZero"),
                                  acknowledged["SubTicketList"][0].get("AmountAuth")), authorised)

    def test_a_subtickets_sale_is_booked_on_that_subticket_and_leaves_the_others_payable(self):
        # Sold on its own, each subticket shows its own charge and the ticket the sum; the whole ticket shows no
        # authorisation of its own, which would close the other subticket to payment. A void gives it back there.
        store = PointOfSale(ticket("17.56", ["8.08", "9.48"]))

        def resolved(resource, key, record):
            store.pos_received("retail", {"Type": "RQST", "Verb": "POST", "Resource": resource,
                                          "Payload Retail": {key: record}})
            return store.pos_ticket

        def amounts(kept):
            return (kept["AmountDue"], kept.get("AmountAuthSubTicketZero"),
                    [(s["AmountDue"], s.get("AmountAuth")) for s in kept["SubTicketList"]])

        def paid(eps, subticket, amount):
            return {"AMOUNTPAID": amount, "Transaction": {"TICKET": "501", "SUBTICKET": subticket, "EPSNUMBER": eps}}

        kept = resolved("/retail/PaymentResolved", "PayInfo", paid("100001", "1", 808))
        self.assertEqual(amounts(kept), ("9.48", None, [("0.00", "8.08"), ("9.48", None)]))
        self.assertEqual(store.claim("501", "2"), (True, "ok"))
        kept = resolved("/retail/PaymentResolved", "PayInfo", paid("100002", "2", 948))
        self.assertEqual(amounts(kept), ("0.00", None, [("0.00", "8.08"), ("0.00", "9.48")]))
        kept = resolved("/retail/VoidResolved", "VoidInfo", {"RESOLVED": 1, "VOIDAMOUNT": 948, "Transaction": {
            "TICKET": "501", "SUBTICKET": "2", "EPSNUMBER": "100002"}})
        self.assertEqual(amounts(kept), ("9.48", None, [("0.00", "8.08"), ("9.48", "0.00")]))
        # A subticket the ticket does not list is paid as the whole ticket, as the stall charges it.
        kept = resolved("/retail/PaymentResolved", "PayInfo", paid("100003", "7", 100))
        self.assertEqual(amounts(kept), ("8.48", "1.00", [("0.00", "8.08"), ("9.48", "0.00")]))



class CarhopChannel(PointOfSale):
    """The point of sale on the carhop channel, keeping the channel messages it sends."""

    def __init__(self, ticket):
        super().__init__(ticket)
        self.pos_channel = "carhop"

    send_pos = store_sim.Store.send_pos

    def send_service(self, service_id, message):
        self.sent.append((service_id, message))


class CarhopClaimTest(unittest.TestCase):
    def test_a_carhop_claim_names_its_subticket_as_selected_and_is_answered_and_booked_on_that_channel(self):
        store = CarhopChannel(ticket("9.00", ["4.00", "5.00"]))
        store.pos_received("carhop", {"Type": "RQST", "Verb": "POST", "Resource": "/retail/TicketClaim",
                                      "Payload Carhop": {"Ticket": {"Id": "501", "SelectedSubticketID": "2"}}})
        channel, answer = store.sent.pop()
        self.assertEqual(channel, "carhop")
        self.assertEqual(answer["Payload Carhop"]["Success"], True)
        self.assertNotIn("Payload Retail", answer)
        self.assertEqual((store.records[-1]["subticket"], store.records[-1]["answer"]), ("2", "ok"))

        store.pos_received("carhop", {"Type": "RQST", "Verb": "POST", "Resource": "/retail/PaymentResolved",
                                      "Payload Carhop": {"PayInfo": {"AMOUNTPAID": 500, "Transaction": {
                                          "TICKET": "501", "SUBTICKET": "2", "EPSNUMBER": "100001"}}}})
        self.assertEqual(store.pos_ticket["SubTicketList"][1]["AmountDue"], "0.00")
        self.assertEqual(store.sent.pop()[1]["Payload Carhop"]["Ticket"]["AmountDue"], "4.00")
        # Nothing is due on that subticket any more: the next claim of it is refused.
        store.pos_received("carhop", {"Type": "RQST", "Verb": "POST", "Resource": "/retail/TicketClaim",
                                      "Payload Carhop": {"Ticket": {"Id": "501", "SelectedSubticketID": "2"}}})
        self.assertEqual(store.records[-1]["answer"], "refused")

    def test_the_ticket_sent_again_is_a_carhop_ticket_update_naming_the_claimed_subticket(self):
        store = CarhopChannel(ticket("9.00", ["4.00", "5.00"]))
        store.command("pos-ticket-again")
        channel, update = store.sent.pop()
        self.assertEqual(channel, "carhop")
        self.assertEqual((update["Type"], update["Verb"], update["Resource"]),
                         ("RQST", "POST", "/carhop/ticket/update"))
        self.assertNotIn("SelectedSubticketID", update["Payload Carhop"]["Ticket"])

        store.pos_received("carhop", {"Type": "RQST", "Verb": "POST", "Resource": "/retail/TicketClaim",
                                      "Payload Carhop": {"Ticket": {"Id": "501", "SelectedSubticketID": "2"}}})
        store.sent.clear()
        store.command("pos-ticket-again")
        store.command('pos-ticket {"Id": "501", "AmountDue": "4.00"}')
        for _, update in store.sent:
            self.assertEqual(update["Resource"], "/carhop/ticket/update")
            self.assertEqual(update["Payload Carhop"]["Ticket"]["SelectedSubticketID"], "2")

    def test_the_retail_channel_still_gets_its_own_ticket_message(self):
        store = PointOfSale(ticket("9.00"))
        store.send_pos = store_sim.Store.send_pos.__get__(store)
        store.send_service = lambda service_id, message: store.sent.append((service_id, message))
        store.command("pos-ticket-again")
        channel, message = store.sent.pop()
        self.assertEqual((channel, message["Resource"]), ("retail", "/retail/ticket"))
        self.assertNotIn("SelectedSubticketID", message["Payload Retail"]["Ticket"])


class Handshake(store_sim.Store):
    """The simulator's login answers, on socket pairs in place of the stall's links: what it sends and records is
    kept."""

    def __init__(self):
        self.silent = set()
        self.held = set()
        self.conn = 0
        self.selector = selectors.DefaultSelector()
        self.peers = []
        self.connect()
        self.script = None
        self.report_traces = None
        self.lose_plan = []
        self.drop_after_request_plan = []
        self.prune_late = 0.0
        self.prunes_due = []
        self.drop_after_prune_plan = []
        self.prune_once = None
        self.unpruned = False
        self.records_due = None
        self.every = None
        self.sent = []
        self.records = []

    def send(self, data, count=1):
        self.sent.append(data)

    def record(self, **fields):
        self.records.append(fields)

    def connect(self):
        """A new link, as accept() makes it; the stall's end is kept open until the test ends."""
        ours, theirs = socket.socketpair()
        self.peers.append(theirs)
        self.stall = ours
        self.conn += 1
        self.selector.register(ours, selectors.EVENT_READ, "stall")

    def end(self):
        for peer in self.peers:
            peer.close()
        if self.stall:
            self.stall.close()
        self.selector.close()

    def login(self, name="stalllogin"):
        message, _ = store_sim.cut_message(store_sim.message_bytes(
            "DATA", "", store_sim.compact({"Type": "CMD", "For": name, "Payload": ""}).encode("ascii")))
        self.received(message)

    def logins(self):
        return [r for r in self.records if r.get("event") == "login"]


class LoginHoldTest(unittest.TestCase):
    def test_a_held_login_is_answered_when_let_go_and_later_ones_at_once(self):
        store = Handshake()
        self.addCleanup(store.end)
        store.command("silent stalllogin on")
        store.login()
        self.assertEqual(store.sent, [])
        self.assertEqual(store.logins(), [])

        store.command("silent stalllogin off")
        self.assertEqual(len(store.sent), 1)
        self.assertIn(b'"For":"stalllogin"', store.sent[0])
        self.assertIn(b'"Type":"RESP"', store.sent[0])
        self.assertEqual(store.logins(), [{"event": "login", "conn": 1}])
        # Answered once: letting go again sends nothing.
        store.command("silent stalllogin off")
        self.assertEqual(len(store.sent), 1)
        store.login()
        self.assertEqual(len(store.logins()), 2)

    def test_a_login_held_on_a_link_that_has_gone_is_not_answered_on_the_next(self):
        store = Handshake()
        self.addCleanup(store.end)
        store.command("silent stalllogin on")
        store.login()
        store.command("drop")
        store.command("silent stalllogin off")
        self.assertEqual(store.sent, [])
        # Nor on a later link that has not logged in yet.
        store.command("silent stalllogin on")
        store.connect()
        store.login()
        store.command("drop")
        store.connect()
        store.command("silent stalllogin off")
        self.assertEqual(store.sent, [])
        self.assertEqual(store.logins(), [])

    def test_other_steps_are_held_alike_and_bad_commands_are_recorded(self):
        store = Handshake()
        self.addCleanup(store.end)
        store.command("silent devicetype on")
        store.login("devicetype")
        store.login()
        self.assertEqual(len(store.sent), 1)
        self.assertEqual(store.logins(), [{"event": "login", "conn": 1}])
        store.command("silent devicetype off")
        self.assertIn(b'"For":"devicetype"', store.sent[-1])
        for bad in ("silent stalllogin", "silent nothing on", "silent stalllogin maybe"):
            store.command(bad)
            self.assertEqual(store.records[-1]["event"], "error", bad)
        self.assertEqual(store.silent, set())


class EveryTest(unittest.TestCase):
    def test_a_command_runs_at_once_then_each_period_while_the_stall_is_connected_until_stopped(self):
        store = Handshake()
        self.addCleanup(store.end)
        store.command("every 10 body {}")
        store.run_every()
        self.assertEqual(len(store.sent), 1)
        store.run_every()
        self.assertEqual(len(store.sent), 1)
        self.assertLessEqual(store.wait_seconds(), 10)
        self.assertGreater(store.wait_seconds(), 9)
        store.every[2] -= 10
        store.run_every()
        self.assertEqual(len(store.sent), 2)
        store.every[2] -= 10
        stall, store.stall = store.stall, None
        store.run_every()
        self.assertEqual(len(store.sent), 2)
        store.stall = stall
        store.command("every off")
        self.assertIsNone(store.wait_seconds())


class CarhopCounterTest(unittest.TestCase):
    """The demo's carhop counter, fed what the stall's carhop channel sends."""

    class Sink:
        conn = 1

        def __init__(self):
            self.sent = []
            self.records = []

        def send_service(self, service_id, message):
            self.sent.append((service_id, message))

        def record(self, **fields):
            self.records.append(fields)

    def setUp(self):
        self.store = self.Sink()
        self.ticket = {"Id": "1000", "State": "COMPLETE", "AmountDue": "9.00",
                       "SubTicketList": [{"Id": "1", "AmountDue": "4.00"}, {"Id": "2", "AmountDue": "5.00"}]}
        self.counter = store_sim.CarhopCounter(self.store, "2468", "Dana Reyes", [self.ticket])

    def ask(self, verb, resource, payload):
        self.counter.received("carhop", {"ChannelId": "carhop", "Type": "RQST", "Verb": verb, "Resource": resource,
                                         "Payload Carhop": payload})
        service_id, answer = self.store.sent.pop()
        self.assertEqual((service_id, answer["Type"], answer["Verb"], answer["Resource"]),
                         ("carhop", "RQST", verb, resource))
        return answer["Payload Carhop"]

    def test_only_the_demo_code_logs_in_and_the_answer_names_the_badge_it_is_for(self):
        for badge, success, name in (("2468", True, "Dana Reyes"), ("1357", False, ""), ("", False, "")):
            with self.subTest(badge=badge):
                answer = self.ask("GET", "/carhop/login", {"CarhopInfo": {"DynamicBadge": badge, "Name": ""}})
                self.assertEqual(answer["Success"], success)
                self.assertEqual(answer["CarhopInfo"], {"DynamicBadge": badge, "Name": name})

    def test_a_typed_ticket_number_finds_the_kept_ticket_and_its_payment_is_booked_on_it(self):
        for typed, found in (("1000", True), ("001000", True), ("1001", False), ("", False)):
            with self.subTest(typed=typed):
                answer = self.ask("GET", "/carhop/ticket", {"Ticket": {"Id": typed}})
                self.assertEqual(answer["Success"], found)
                self.assertEqual(answer.get("Ticket"), self.ticket if found else None)
        self.ask("GET", "/carhop/ticket", {"Ticket": {"Id": "1000"}})
        claim = self.ask("POST", "/retail/TicketClaim", {"Ticket": {"Id": "1000", "SelectedSubticketID": "2"}})
        self.assertTrue(claim["Success"])
        paid = self.ask("POST", "/retail/PaymentResolved", {"PayInfo": {"AMOUNTPAID": 500, "Transaction": {
            "TICKET": "1000", "SUBTICKET": "2", "EPSNUMBER": "100001"}}})
        self.assertEqual(paid["Ticket"]["AmountDue"], "4.00")
        self.assertEqual(self.ticket["SubTicketList"][1]["AmountDue"], "0.00")


class ReportLossTest(unittest.TestCase):
    BATCH = {"Type": "POST", "For": "/records", "Records": [{"InsertTimestamp": "2021-03-04 05:06:07.008"}]}

    def catching_up_store(self):
        """A store in the middle of a catch-up of 100 traces a request, its requests sent only as batches come."""
        store = Handshake()
        self.addCleanup(store.end)
        store.report_traces = 100
        store.report_interval = 0.5
        store.records_due = None
        return store

    def test_a_planned_loss_takes_the_batches_before_it_and_drops_the_link_on_the_next(self):
        store = self.catching_up_store()
        store.lose_plan = []
        store.command("lose-records 1")
        store.report_received("report", self.BATCH)
        # An empty batch is not one of those taken before the loss.
        store.report_received("report", {"Type": "POST", "For": "/records", "Records": []})
        store.report_received("report", self.BATCH)
        events = [r["event"] for r in store.records if r["event"] in ("report", "report-lost", "closed")]
        self.assertEqual(events, ["report", "report", "report-lost", "closed"])
        self.assertIsNone(store.stall)
        self.assertEqual(store.lose_plan, [])

    def test_a_planned_drop_after_a_request_sends_the_request_first(self):
        store = self.catching_up_store()
        store.command("drop-after-request 1 5")
        store.report_received("report", self.BATCH)
        self.assertIsNotNone(store.stall)
        store.report_received("report", self.BATCH)
        # The prune and the request of each batch went out, the link only after the second request.
        self.assertEqual(len(store.sent), 4)
        events = [r["event"] for r in store.records if r["event"] in ("dropped-after-request", "closed")]
        self.assertEqual(events, ["dropped-after-request", "closed"])
        self.assertIsNone(store.stall)
        self.assertEqual(store.drop_after_request_plan, [])

    def test_a_late_prune_follows_the_next_request_and_is_lost_with_the_link(self):
        store = self.catching_up_store()
        store.command("prune-late 50")
        store.report_received("report", self.BATCH)
        # The next request at once, the prune when due.
        self.assertEqual(len(store.sent), 1)
        self.assertEqual([prune for _, prune in store.prunes_due], ["2021-03-04 05:06:07.008"])
        self.assertGreater(store.wait_seconds(), 0.02)
        store.prunes_due[0][0] = 0
        store.send_due_prunes()
        self.assertEqual(len(store.sent), 2)
        store.report_received("report", self.BATCH)
        store.command("drop")
        self.assertEqual(store.prunes_due, [])
        self.assertEqual(len(store.sent), 3)

    def test_a_planned_drop_after_a_prune_asks_for_nothing_more(self):
        store = self.catching_up_store()
        store.command("drop-after-prune 1")
        store.report_received("report", self.BATCH)
        self.assertIsNotNone(store.stall)
        store.report_received("report", self.BATCH)
        # Prune and request, then the second prune alone.
        self.assertEqual(len(store.sent), 3)
        events = [r["event"] for r in store.records if r["event"] in ("dropped-after-prune", "closed", "error")]
        self.assertEqual(events, ["dropped-after-prune", "closed"])
        self.assertIsNone(store.stall)
        self.assertEqual(store.drop_after_prune_plan, [])

    def test_a_store_that_prunes_once_asks_until_nothing_remains_then_prunes_by_its_clock_or_the_last_answer(self):
        for how in ("clock", "answer"):
            with self.subTest(how):
                store = self.catching_up_store()
                store.command("prune-once " + how)
                for remaining in (150, 50, 0):
                    store.report_received("report", dict(self.BATCH, RemainingTraces=remaining,
                                                         StallNowTime="2021-03-04T05:07:0%d.000" % (remaining % 7)))
                # An empty answer later prunes nothing more.
                store.report_received("report", {"Type": "POST", "For": "/records", "Records": [],
                                                 "StallNowTime": "2021-03-04T05:08:00.000"})
                prunes = [r["time"] for r in store.records if r["event"] == "prune"]
                self.assertEqual(len(prunes), 1)
                if how == "answer":
                    self.assertEqual(prunes, ["2021-03-04T05:07:00.000"])
                else:
                    self.assertRegex(prunes[0], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$")
                    self.assertGreater(prunes[0], "2021-03-04 05:06:07.008")
                # Two requests at once, the prune, then each ask after the interval.
                self.assertEqual(len(store.sent), 3)
                self.assertIsNotNone(store.records_due)


class BlockAnswers(store_sim.Store):
    """The simulator's block answers without its sockets, from a file of ten bytes: the offsets it sends are kept."""

    def __init__(self, folder):
        with open(os.path.join(folder, "f.bin"), "wb") as file:
            file.write(bytes(range(10)))
        self.files = os.path.realpath(folder)
        self.block_plan = []
        self.held_blocks = []
        self.sent = []
        self.records = []

    def send_service(self, service_id, message):
        self.sent.append(message["FileBlock"]["OffsetBytes"])

    def record(self, **fields):
        self.records.append(fields)

    def ask(self, offset):
        self.transfer_received("file_transfer", {"Type": "RQST", "For": "BLOCK", "FileBlock": {
            "LocalName": "f.bin", "RemoteName": "f.bin", "OffsetBytes": offset, "SizeBytes": 2}})


class BlockHoldTest(unittest.TestCase):
    def test_a_held_answer_and_those_after_it_go_in_order_at_the_release(self):
        with tempfile.TemporaryDirectory() as folder:
            store = BlockAnswers(folder)
            for line in ("block pass", "block hold", "block lose"):
                store.command(line)
            for offset in (0, 2, 4, 6):
                store.ask(offset)
            self.assertEqual(store.sent, [0])
            self.assertEqual([(r["event"], r["offset"]) for r in store.records], [("block-held", 2), ("block-lost", 4)])
            store.command("block release")
            self.assertEqual((store.records[-1]["event"], store.records[-1]["count"]), ("block-released", 2))
            store.ask(8)
            self.assertEqual(store.sent, [0, 2, 6, 8])

    def test_an_unreadable_answer_has_status_2_without_bytes_and_a_drop_closes_the_link(self):
        with tempfile.TemporaryDirectory() as folder:
            store = BlockAnswers(folder)
            answers = []
            store.send_service = lambda service_id, message: answers.append(message)
            closed = []
            store.close = lambda by, reset=False: closed.append(by)
            for line in ("block unreadable", "block drop"):
                store.command(line)
            store.ask(0)
            store.ask(2)
            store.ask(4)
            self.assertEqual([(a["Status"], "Bytes" in a["FileBlock"]) for a in answers], [(2, False), (1, True)])
            self.assertEqual(closed, ["store"])
            self.assertEqual([(r["event"], r["offset"]) for r in store.records], [("block-dropped", 2)])


if __name__ == "__main__":
    unittest.main()
