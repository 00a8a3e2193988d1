#!/usr/bin/env python3
"""A store server for one stall, for tests and the demo.

It listens on one address, accepts the stall's connection (one at a time; a new one replaces the old),
answers the greeting, the capabilities and the stall's login (devicetype, stalllogin), records everything
it receives and sends as JSON lines, and sends what it is told to: commands come one per line on standard
input and, once after the first login, from a script file. Standard library only.

    store_sim.py [--host 127.0.0.1] [--port 0] [--record FILE] [--script FILE] [--silent NAME]...
                 [--report-traces COUNT] [--report-interval SECONDS] [--software FILE] [--answer-each FILE]

The first line on standard output is the port it listens on. End of input ends it.

Commands (stdin and script):
    drop                     close the stall's connection
    reset                    close it with a reset (RST)
    lose-records [N]         close it when a batch of trace records arrives, before taking the batch: the
                             next one after N batches (default 0) taken since the loss planned before
                             (with --report-traces)
    drop-after-request [N [MS]]  close it MS milliseconds (default 0) after asking for trace records, the
                             stall's request and the prune before it on their way: the next time after N more
                             requests (default 0) since the drop planned before (with --report-traces)
    prune-late MS            send each prune MS milliseconds (default 0: at once) after its batch arrived, the
                             next batch asked for at once; prunes not yet sent go with the link (with
                             --report-traces)
    drop-after-prune [N]     close it right after sending a prune, the stall's answers on their way: the next
                             time after N more prunes (default 0) since the drop planned before (with
                             --report-traces)
    prune-once clock|answer|off  ask for the next batch at once until RemainingTraces is 0, then prune once for
                             all of them by the store's own clock (UTC, as a stamp) or by the StallNowTime of
                             the last answer, and ask again --report-interval seconds later; "off" prunes each
                             batch at once again (with --report-traces)
    silent NAME on|off       leave NAME ("hi", "capabilities", "devicetype", "stalllogin") unanswered from now
                             on, as --silent does, or answer it again: one left unanswered on the current
                             connection is answered then, as it would have been when it came ("silent
                             stalllogin on" before a drop keeps the stall off line until it is turned off)
    device JSON              send a device command; a "Payload" that is not a string is sent as its
                             compact JSON text, a string as it is
    service ID TEXT          send TEXT (a JSON value, or any text) as a packet of service channel ID
    body TEXT                send a DATA message whose body is TEXT as it is
    raw JSONSTRING           send the bytes of the JSON string literal as they are ("CMD x\\r\\n\\r\\n")
    flood COUNT COMMAND      send what COMMAND (device, service, body or raw) sends COUNT times, in one write
    sleep SECONDS            wait, sending nothing meanwhile (in a script; on standard input it holds the
                             commands after it, so two sends can be spaced by that much)
    every SECONDS COMMAND    from now on, run COMMAND at once and then every SECONDS while the stall is
                             connected, paced by the simulator itself; "every off" stops it
    answer ID RESOURCE TEXT  once the stall next sends a message with that Resource on service channel ID,
                             send TEXT on that channel as "service ID TEXT" does; answers wait in the order
                             given, each is used once
    quit                     end

File transfer and support (with --files FOLDER and --save FOLDER):
    block lose|corrupt|pass|hold  lose the next block answer, flip a byte of its data, answer it as it is,
                             or hold it (recorded as {"event": "block-held", "offset"}), the answers after it
                             waiting behind it (each command is used by one block answer, in the order given)
    block unreadable|drop    answer the next block request with Status 2 (the file cannot be read), or close
                             the link in its place (recorded as {"event": "block-dropped", "offset"})
    block release            send the held answers, in order (they go with the link), recorded as
                             {"event": "block-released", "count", "seconds"} (seconds since the hold)
    support-file PATH        ask the stall for a file on the support channel ("GET" "/stall/file")

--files FOLDER answers the stall's block requests ("RQST" "BLOCK" on "file_transfer") from the file of
that RemoteName below FOLDER: Status 1 with the bytes, 2 when it cannot be read, 3 when there is none.
Names that are absolute, hold "..", or lead through a link out of FOLDER count as missing.
--save FOLDER takes what the stall sends: a file it offers ("RQST" "PKG") is fetched with block requests
and saved as FOLDER/offered/<leaf of its LocalFilename>, recorded as {"event": "offer-saved", "path",
"status"}; support chunks are put together as FOLDER/support/<leaf of the requested path>, recorded as
{"event": "support-saved", "path", "gzipped"} at the end of the file.

--silent NAME leaves "hi", "capabilities", "devicetype" or "stalllogin" unanswered.

--carhop CODE makes it the store's carhop counter for the demo: a login ("GET" "/carhop/login" on the
"carhop" channel) with that security code is answered with Success and the carhop's name (--carhop-name),
any other code with Success false; a ticket request ("GET" "/carhop/ticket") is answered with the ticket of
that number from --carhop-tickets FILE (a JSON list of tickets), Success false when there is none; claims and
payment or void resolutions on the "carhop" channel are answered and booked on the ticket last found, as the
point of sale below does. Without --carhop, carhop logins are left unanswered (the carhop's login times out),
and while "pos-channel carhop" is given the point of sale answers that channel instead. Record lines:
{"event": "carhop-login", "conn", "known"}, {"event": "carhop-ticket", "conn", "ticket", "found"}. The command
"carhop-ticket-again" sends the ticket last found (with what was booked on it) as "RQST" "POST"
"/carhop/ticket/update", naming the subticket its last claim named, as pos-ticket-again does for the point of sale.

The point of sale (retail channel; each command sends on the "retail" service channel, or on the channel
named by "pos-channel ID"; the store answers as the point of sale only once one of these was given):
    pos-ticket JSON          the store's ticket (a "Ticket" object): kept and sent as "RQST" "POST"
                             "/retail/ticket", on the "carhop" channel as "RQST" "POST" "/carhop/ticket/update"
                             with "SelectedSubticketID" set to the subticket its last claim named
    pos-keep JSON            the store's ticket, kept and not sent (the carhop channel asks for its tickets)
    pos-claim ok|fail|none|clear
                             the answer to the next ticket claim (in the order given; "ok" when none is
                             planned): the kept ticket with Success true or false, or no answer; a claim
                             of the kept ticket while it shows nothing due is refused (answer "refused");
                             "clear" forgets the answers planned and not given yet
    pos-ack ok|none|clear    the answer to the next payment or void resolution: acknowledged (the record
                             back, with the kept ticket for a payment) or not answered ("ok" when none);
                             "clear" forgets the answers planned and not given yet
    pos-ticket-again         the kept ticket (with what was booked on it) sent again, as pos-ticket sends it
    pos-auth omit|keep       "omit": a booking leaves the kept ticket without "AmountAuthSubTicketZero" (and its
                             subtickets without "AmountAuth"), as a store that never sends them; "keep" (the
                             default) books them
    pos-void JSON            a void request ("RQST" "POST" "/retail/VoidRequest") for the "VoidInfo" JSON
    pos-channel ID           the service channel of the commands and answers above (default "retail"); the
                             payload is "Payload Carhop" on the "carhop" channel, "Payload Retail" on others
A payment resolution is booked once per "EPSNUMBER": its "AMOUNTPAID" less the tip in it is taken off the
kept ticket's "AmountDue" and added to what is authorised on what it paid: the subticket "SUBTICKET" names
(its "AmountDue" lowered and its "AmountAuth" raised), or, for subticket "0" (or one the ticket does not
list), the whole ticket's "AmountAuthSubTicketZero"; the tip ("Transaction" "TIPAMOUNT", paid after the order when the approval is
partial) is booked as the ticket's tip, apart from what the order owes; a tip paid on its own ("PAYMENTTYPE" 1)
is booked as the tip whole. A void resolution with "RESOLVED" 1
is booked once per "EPSNUMBER" the other way round, its tip first.
Record lines: {"event": "pos-claim", "ticket", "subticket", "answer"}, {"event": "pos-booked", "kind":
"payment" | "void", "eps", "amount", "tip", "due", "repeat", "booked"} ("amount" the whole result, "tip" the
part of it booked as the tip; "repeat" true when that EPS number was booked before, and nothing changes
then; "booked" true when the result changed the ticket), {"event": "pos-ack", "kind", "eps", "answer"}.

--marketing-media FOLDER makes it answer the marketing channel's media requests ("RQST" "/mktg/media"): the
answer ("RESP" "/mktg/media") is the requested package with each entry's RemoteFilename set to its
LocalFilename, and its Size and MD5 taken from that file under FOLDER when it is there (only files inside
FOLDER are read; a name that leads out of it, through ".." or a link, is answered as it came).
Marketing packages are sent with "service marketing {...}".

--report-traces COUNT makes it the report channel's store side: after each login it asks for COUNT trace
records ("RQST" "/records"); a batch with records is acknowledged at once ("RESP" "/records/prune" with the
latest InsertTimestamp of the batch) and the next batch asked for; after an empty batch it asks again
--report-interval seconds later (default 0.5). Every generated report announced ("POST" "/report/new") is
asked for ("RQST" "/report/ownership" with its ReportInfo). The command "lose-records" drops the link when
a batch with records arrives, before it is taken (recorded as {"event": "report-lost", "conn", "count"} in
place of its "report"): a batch lost in flight with the link. The command "drop-after-request" drops it right
after a request for records is sent (recorded as {"event": "dropped-after-request", "conn"}): the request and
the prune sent with it reach the stall, its answer finds the link gone. With "prune-late" the store asks for
the next batch before it prunes the last, as a store that prunes late does; "drop-after-prune" drops the link
right after a prune (recorded as {"event": "dropped-after-prune", "conn"}). With "prune-once" it asks until
nothing remains and then prunes once, by a time no batch need end on, as a store that prunes by its own clock
does. Each prune sent is recorded as {"event": "prune", "conn", "time"} after its "sent".

--software FILE scripts the "software" channel's answers: FILE holds a JSON object whose keys are "Type For"
of a message the stall sends on that channel (e.g. "POST /stall/version", "GET /downloading/packages") and
whose values are lists of answers. Each message the stall sends with that key is answered with the first
answer of its list, which is then used up, but for the last one, which answers every later message.
An answer is a channel message (a JSON object) or a list of them, sent in order.

--answer-each FILE answers every message the stall sends with a given Resource on a given service channel: FILE
holds a JSON object whose keys are "ID RESOURCE" (e.g. "retail /retail/CustomerCache") and whose values are the
channel message sent back on that channel each time, as "service ID TEXT" sends it. An "answer" command waiting
for the same message is used first.

Record lines (one JSON object each): {"event": "listening", "port"}, {"event": "connected", "conn", "peer"},
{"event": "received", "conn", "verb", "resource", "headers", "body", "raw", "device"?, "payload"?,
"service"?, "channel"?}, {"event": "sent", "conn", "raw", "count"?}, {"event": "login", "conn"},
{"event": "report", "conn", "message"} (a report channel message read as JSON, after its "received"),
{"event": "closed", "conn", "by": "stall" | "store"}, {"event": "error", "text"},
{"event": "marketing", "conn", "message"} (a marketing channel message read as JSON, after its "received").
"peer" is the client's port: a connection from another program aimed at this port shows as one the stall
did not make. "device" is the body read as a device command, "payload" its payload text, "service" that
text read as a service packet and "channel" the service packet's payload text.
"""

import argparse
import base64
import datetime
import hashlib
import json
import os
import selectors
import socket
import struct
import sys
import time

ANSWERED = ("hi", "capabilities", "devicetype", "stalllogin")


def compact(value):
    """The wire form of JSON on the store link: no blanks, keys in order, a final LF."""
    return json.dumps(value, separators=(",", ":"), sort_keys=True) + "\n"


def text_of(data):
    return data.decode("utf-8", errors="backslashreplace")


def message_bytes(verb, resource, body=None):
    head = "%s %s\r\n" % (verb, resource)
    if body is not None:
        head += "Content-Length: %d\r\nContent-Type: text/json\r\n" % len(body)
    return head.encode("ascii") + b"\r\n" + (body or b"")


def channel_message(fields):
    """The service id and the channel message (a JSON object) of a received message; (None, None) without."""
    service = fields.get("service")
    if not isinstance(service, dict) or fields.get("channel") is None:
        return None, None
    try:
        message = json.loads(fields["channel"])
    except ValueError:
        return None, None
    return (service.get("ServiceId"), message) if isinstance(message, dict) else (None, None)


def b64(text):
    return base64.b64encode(text.encode("utf-8")).decode("ascii")


def unb64(text):
    try:
        return text_of(base64.b64decode(text, validate=False))
    except (ValueError, TypeError):
        return None


def int_of(value):
    """A JSON number as whole cents; 0 for anything else."""
    return int(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else 0


def cents_of(text):
    """Cents of a money text ("-12.34"); 0 for anything that is not one."""
    if not isinstance(text, str) or text.count(".") != 1:
        return 0
    sign = -1 if text.startswith("-") else 1
    units, _, fraction = text.lstrip("-").partition(".")
    try:
        return sign * (int(units or "0") * 100 + int((fraction + "00")[:2]))
    except ValueError:
        return 0


def number_of(text):
    """The whole number a ticket id names ("0012" is 12); None for anything else."""
    return int(text) if isinstance(text, str) and text.isdigit() else None


def money(cents):
    return "%s%d.%02d" % ("-" if cents < 0 else "", abs(cents) // 100, abs(cents) % 100)


class Message:
    def __init__(self, verb, resource, headers, body, raw):
        self.verb = verb
        self.resource = resource
        self.headers = headers
        self.body = body
        self.raw = raw


def cut_message(buffer):
    """The first whole message of the buffer and the rest, or (None, buffer) while it is incomplete.

    Strict on purpose: the stall writes CR LF line ends, "Name: value" headers and an exact
    Content-Length, and anything else shows up in the record as it came."""
    end = buffer.find(b"\r\n\r\n")
    if end < 0:
        return None, buffer
    head = buffer[:end].decode("latin-1")
    lines = head.split("\r\n")
    verb, _, resource = lines[0].partition(" ")
    headers = []
    length = None
    for line in lines[1:]:
        name, _, value = line.partition(": ")
        headers.append([name, value])
        if name == "Content-Length":
            try:
                length = max(0, int(value))
            except ValueError:
                length = 0
    start = end + 4
    if length is None:
        return Message(verb, resource, headers, None, buffer[:start]), buffer[start:]
    if len(buffer) < start + length:
        return None, buffer
    body = buffer[start:start + length]
    return Message(verb, resource, headers, body, buffer[:start + length]), buffer[start + length:]


class PointOfSale:
    """The point of sale's answers on one service channel (pos_channel), kept on pos_ticket. The class that
    uses it holds the state (see Store.__init__) and sends and records (send_service, record, conn)."""

    def open_pos(self, channel, active):
        """The point of sale's state: its ticket, the planned claim and acknowledgement answers, the booked EPS
        numbers."""
        self.pos_channel = channel
        self.pos_active = active
        self.pos_ticket = None
        # The subticket the carhop's last claim named: its ticket updates name it as the selected one.
        self.claimed_subticket = None
        self.claim_plan = []
        self.ack_plan = []
        self.booked = set()
        # Tips booked per ticket id, in cents.
        self.tips = {}
        # The ticket leaves the authorised amounts out once something is booked on it ("pos-auth omit").
        self.omit_authorised = False

    def pos_payload_key(self):
        return "Payload Carhop" if self.pos_channel == "carhop" else "Payload Retail"

    def send_ticket(self):
        """Sends the kept ticket; the carhop channel's update names the subticket its last claim named."""
        if self.pos_channel != "carhop":
            self.send_pos("/retail/ticket", {"Ticket": self.pos_ticket})
            return
        ticket = dict(self.pos_ticket)
        if self.claimed_subticket is not None:
            ticket["SelectedSubticketID"] = self.claimed_subticket
        self.send_pos("/carhop/ticket/update", {"Ticket": ticket})

    def send_pos(self, resource, payload):
        self.send_service(self.pos_channel, {"ChannelId": self.pos_channel, "Type": "RQST", "Verb": "POST",
                                             "Resource": resource, self.pos_payload_key(): payload})

    def pos_received(self, service_id, message):
        if not self.pos_active or service_id != self.pos_channel or message.get("Type") != "RQST" \
                or message.get("Verb") != "POST":
            return
        payload = message.get(self.pos_payload_key())
        payload = payload if isinstance(payload, dict) else {}
        resource = message.get("Resource")
        if resource == "/retail/TicketClaim":
            self.answer_claim(payload.get("Ticket") or {})
        elif resource == "/retail/PaymentResolved":
            record = payload.get("PayInfo") or {}
            self.book("payment", record, int_of(record.get("AMOUNTPAID")), True)
            self.acknowledge("payment", {"PayInfo": record, "Ticket": self.pos_ticket or {}}, record)
        elif resource == "/retail/VoidResolved":
            record = payload.get("VoidInfo") or {}
            self.book("void", record, int_of(record.get("VOIDAMOUNT")), int_of(record.get("RESOLVED")) == 1)
            self.acknowledge("void", {"VoidInfo": record}, record)

    def nothing_due(self, ticket_id, subticket_id):
        """The kept ticket is the claimed one and shows nothing due on the claimed (sub)ticket."""
        ticket = self.pos_ticket
        if ticket is None or ticket.get("Id") != ticket_id:
            return False
        due = ticket.get("AmountDue")
        if subticket_id not in ("", "0"):
            for subticket in ticket.get("SubTicketList") or []:
                if subticket.get("Id") == subticket_id:
                    due = subticket.get("AmountDue")
        return cents_of(due) <= 0

    def answer_claim(self, claimed):
        answer = self.claim_plan.pop(0) if self.claim_plan else "ok"
        subtickets = claimed.get("SubTicketList") or [{}]
        ticket_id = claimed.get("Id", "")
        # The carhop channel names the claimed subticket as the ticket's selected one.
        subticket_id = claimed.get("SelectedSubticketID") or subtickets[0].get("Id", "")
        if self.pos_channel == "carhop":
            self.claimed_subticket = subticket_id
        # A store does not let a ticket with nothing due be claimed for payment.
        if answer == "ok" and self.nothing_due(ticket_id, subticket_id):
            answer = "refused"
        self.record(event="pos-claim", conn=self.conn, ticket=ticket_id, subticket=subticket_id, answer=answer)
        if answer != "none":
            self.send_pos("/retail/TicketClaim", {"Success": answer == "ok", "StatusMsg": "",
                                                  "Ticket": self.pos_ticket or {}})

    def book(self, kind, record, cents, books):
        """Books a result on the kept ticket once per EPS number: a payment lowers what is due, a void raises it.
        The tip in it is the server's, kept apart: it is never taken off (or put back on) what the order owes."""
        transaction = record.get("Transaction") or {}
        eps = transaction.get("EPSNUMBER", "")
        key = (kind, eps)
        repeat = key in self.booked
        ticket = self.pos_ticket
        changed = not repeat and books and ticket is not None and transaction.get("TICKET") == ticket.get("Id")
        tip = 0
        if changed:
            self.booked.add(key)
            held = self.tips.get(ticket.get("Id"), 0)
            tip = self.tip_share(kind, record, cents, held)
            sign = -1 if kind == "payment" else 1
            self.tips[ticket.get("Id")] = held - sign * tip
            order = cents - tip
            ticket["AmountDue"] = money(cents_of(ticket.get("AmountDue")) + sign * order)
            # A subticket's sale is that subticket's: its own amounts, never the whole ticket's authorisation,
            # which would close every other subticket to payment. Subticket 0, or one the ticket does not have,
            # is the whole ticket.
            subticket = self.booked_subticket(ticket, transaction.get("SUBTICKET"))
            if subticket is None:
                ticket["AmountAuthSubTicketZero"] = money(cents_of(ticket.get("AmountAuthSubTicketZero"))
                                                          - sign * order)
            else:
                subticket["AmountDue"] = money(cents_of(subticket.get("AmountDue")) + sign * order)
                subticket["AmountAuth"] = money(cents_of(subticket.get("AmountAuth")) - sign * order)
            if self.omit_authorised:
                ticket.pop("AmountAuthSubTicketZero", None)
                for subticket in ticket.get("SubTicketList") or []:
                    subticket.pop("AmountAuth", None)
        self.record(event="pos-booked", conn=self.conn, kind=kind, eps=eps, amount=cents, tip=tip, repeat=repeat,
                    booked=changed, due=None if ticket is None else ticket.get("AmountDue"))

    @staticmethod
    def booked_subticket(ticket, subticket_id):
        """The subticket a result names, as the ticket lists it; None for the whole ticket."""
        if subticket_id in (None, "", "0"):
            return None
        return next((s for s in ticket.get("SubTicketList") or [] if s.get("Id") == subticket_id), None)

    @staticmethod
    def tip_share(kind, record, cents, held):
        """The part of a result's amount that is the tip: a payment pays the order first (what it was asked for
        is "ORIGINALAMOUNTDUE", the order plus the tip), a void gives the tip it takes back first."""
        tip = max(0, int_of((record.get("Transaction") or {}).get("TIPAMOUNT")))
        if kind == "payment" and int_of(record.get("PAYMENTTYPE")) == 1:
            # A tip paid on its own: all of it is the tip.
            return max(0, cents)
        if kind != "payment":
            return max(0, min(tip, cents, held))
        if "ORIGINALAMOUNTDUE" in record:
            return max(0, min(tip, cents - (int_of(record.get("ORIGINALAMOUNTDUE")) - tip)))
        return max(0, min(tip, cents))

    def acknowledge(self, kind, answer, record):
        plan = self.ack_plan.pop(0) if self.ack_plan else "ok"
        eps = (record.get("Transaction") or {}).get("EPSNUMBER", "")
        self.record(event="pos-ack", conn=self.conn, kind=kind, eps=eps, answer=plan)
        if plan != "none":
            self.send_pos("/retail/PaymentResolved" if kind == "payment" else "/retail/VoidResolved", answer)



class CarhopCounter(PointOfSale):
    """The demo's carhop counter: logs in the carhop of one security code, finds the tickets it keeps for the
    carhop and takes their payments on the "carhop" channel, beside the point of sale of the commands."""

    def __init__(self, store, code, name, tickets):
        self.store = store
        self.code = code
        self.name = name
        self.tickets = tickets
        self.open_pos("carhop", True)

    @property
    def conn(self):
        return self.store.conn

    def record(self, **fields):
        self.store.record(**fields)

    def send_service(self, service_id, message):
        self.store.send_service(service_id, message)

    def received(self, service_id, message):
        if service_id != "carhop" or message.get("Type") != "RQST":
            return
        payload = message.get("Payload Carhop")
        payload = payload if isinstance(payload, dict) else {}
        resource = (message.get("Verb"), message.get("Resource"))
        if resource == ("GET", "/carhop/login"):
            info = payload.get("CarhopInfo")
            badge = info.get("DynamicBadge", "") if isinstance(info, dict) else ""
            known = badge == self.code
            self.record(event="carhop-login", conn=self.conn, known=known)
            self.answer("/carhop/login", {"Success": known, "StatusMsg": "" if known else "Unknown security code",
                                          "CarhopInfo": {"DynamicBadge": badge, "Name": self.name if known else ""}})
        elif resource == ("GET", "/carhop/ticket"):
            asked = payload.get("Ticket")
            asked = asked.get("Id") if isinstance(asked, dict) else None
            # The carhop types the number: 0012 is ticket 12.
            number = number_of(asked)
            ticket = next((t for t in self.tickets if number is not None and number_of(t.get("Id")) == number), None)
            self.record(event="carhop-ticket", conn=self.conn, ticket=asked, found=ticket is not None)
            if ticket is None:
                self.answer("/carhop/ticket", {"Success": False, "StatusMsg": "Ticket not found"})
                return
            self.pos_ticket = ticket
            self.answer("/carhop/ticket", {"Success": True, "StatusMsg": "", "Ticket": ticket})
        else:
            self.pos_received(service_id, message)

    def answer(self, resource, payload):
        self.send_service("carhop", {"ChannelId": "carhop", "Type": "RQST", "Verb": "GET", "Resource": resource,
                                     "Payload Carhop": payload})


class Store(PointOfSale):
    def __init__(self, args):
        self.silent = set(args.silent or [])
        # The login steps the silence left unanswered on the current connection.
        self.held = set()
        self.record_file = open(args.record, "a", encoding="utf-8") if args.record else None
        self.script = args.script
        self.marketing_media = args.marketing_media
        self.script_done = False
        self.selector = selectors.DefaultSelector()
        family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
        self.listener = socket.socket(family, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((args.host, args.port))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.selector.register(self.listener, selectors.EVENT_READ, "listen")
        self.selector.register(sys.stdin, selectors.EVENT_READ, "control")
        self.stall = None
        self.conn = 0
        self.buffer = b""
        self.control_text = b""
        self.running = True
        # While a flood is being built: the messages its command sends, instead of sending them.
        self.flood_parts = None
        self.report_traces = args.report_traces
        self.report_interval = args.report_interval
        # When the next "/records" request is due (report channel side only); None while one is awaited.
        self.records_due = None
        # The batches of trace records to be lost with the link ("lose-records"): for each, how many batches
        # are taken before it.
        self.lose_plan = []
        # Likewise the drops right after a request for records ("drop-after-request").
        self.drop_after_request_plan = []
        # Seconds a prune waits after its batch ("prune-late"), and the prunes waiting: [when due, prune time].
        self.prune_late = 0.0
        self.prunes_due = []
        # Likewise the drops right after a prune ("drop-after-prune").
        self.drop_after_prune_plan = []
        # "clock" or "answer": one prune once nothing remains ("prune-once"); whether a batch came since the last.
        self.prune_once = None
        self.unpruned = False
        self.answer_each = {}
        if args.answer_each:
            with open(args.answer_each, encoding="utf-8") as answers:
                self.answer_each = json.load(answers)
        self.software = {}
        if args.software:
            with open(args.software, encoding="utf-8") as answers:
                self.software = json.load(answers)
        # Answers waiting for the stall's service channel messages: [service id, resource, text].
        self.answers = []
        self.files = os.path.realpath(args.files) if args.files else None
        self.save = os.path.realpath(args.save) if args.save else None
        # The command "every" runs: [period in seconds, command, when it is due next].
        self.every = None
        # The fates of the next block answers ("lose", "corrupt", "hold"), and the answers held.
        self.block_plan = []
        self.held_blocks = []
        self.held_since = 0.0
        # The offer being fetched: its entry, the bytes so far; the support file being received.
        self.offer = None
        self.support = None
        # The point of sale answers only once a "pos-" command has made the store play it.
        self.open_pos("retail", False)
        self.carhop = None
        if args.carhop:
            tickets = []
            if args.carhop_tickets:
                with open(args.carhop_tickets, encoding="utf-8") as kept:
                    tickets = [t for t in json.load(kept) if isinstance(t, dict)]
            self.carhop = CarhopCounter(self, args.carhop, args.carhop_name, tickets)

    def record(self, **fields):
        line = json.dumps(fields, sort_keys=True)
        if self.record_file:
            self.record_file.write(line + "\n")
            self.record_file.flush()
        else:
            print(line, flush=True)

    # ---- connection -------------------------------------------------------------------------------

    def accept(self):
        client, peer = self.listener.accept()
        if self.stall:
            self.close("store")
        self.stall = client
        self.conn += 1
        self.buffer = b""
        self.selector.register(client, selectors.EVENT_READ, "stall")
        self.record(event="connected", conn=self.conn, peer=peer[1])

    def close(self, by, reset=False):
        if not self.stall:
            self.record(event="error", text="no stall connected")
            return
        self.selector.unregister(self.stall)
        if reset:
            self.stall.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        else:
            try:
                self.stall.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self.stall.close()
        self.stall = None
        self.held.clear()
        self.held_blocks = []
        # A prune travels on the link that brought its batch.
        self.prunes_due.clear()
        self.unpruned = False
        self.record(event="closed", conn=self.conn, by=by)

    def send(self, data, count=1):
        if self.flood_parts is not None:
            self.flood_parts.append(data)
            return
        if not self.stall:
            self.record(event="error", text="no stall connected")
            return
        try:
            self.stall.sendall(data * count)
        except OSError as error:
            self.record(event="error", text="send failed: %s" % error)
            return
        if count == 1:
            self.record(event="sent", conn=self.conn, raw=text_of(data))
        else:
            self.record(event="sent", conn=self.conn, raw=text_of(data), count=count)

    def flood(self, argument):
        """What the command sends, COUNT times over, in one write: the stall finds it all waiting at once."""
        count, _, line = argument.partition(" ")
        count = int(count)
        self.flood_parts = []
        try:
            self.command(line)
        finally:
            parts, self.flood_parts = self.flood_parts, None
        if parts and count > 0:
            self.send(b"".join(parts), count)

    def send_device(self, command):
        body = compact(command).encode("utf-8")
        self.send(message_bytes("DATA", "", body))

    def read_stall(self):
        try:
            data = self.stall.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.close("stall")
            return
        self.buffer += data
        while self.stall:
            message, self.buffer = cut_message(self.buffer)
            if message is None:
                return
            self.received(message)

    # ---- what the stall says ----------------------------------------------------------------------

    def received(self, message):
        fields = dict(event="received", conn=self.conn, verb=message.verb, resource=message.resource,
                      headers=message.headers, raw=text_of(message.raw),
                      body=None if message.body is None else text_of(message.body))
        device = self.read_device(message, fields)
        self.record(**fields)
        service_id, channel = channel_message(fields)
        if channel is not None:
            for handle in (self.report_received, self.answer_received, self.transfer_received,
                           self.software_received, self.marketing_received, self.pos_received,
                           self.carhop_received):
                handle(service_id, channel)
        if message.verb == "CMD" and message.resource in ("hi", "capabilities"):
            name = message.resource
        elif device and device.get("Type") == "CMD" and device.get("For") in ANSWERED:
            name = device["For"]
        else:
            return
        if name in self.silent:
            self.held.add(name)
        else:
            self.answer_login(name)

    def carhop_received(self, service_id, message):
        # The commands' point of sale answers the carhop channel itself once it plays it.
        if self.carhop and not (self.pos_active and self.pos_channel == "carhop"):
            self.carhop.received(service_id, message)

    def answer_login(self, name):
        """Answers a step of the stall's login ("hi", "capabilities", "devicetype", "stalllogin")."""
        if name == "hi":
            self.send(message_bytes("RESP", "hi"))
        elif name == "capabilities":
            self.send(message_bytes("RESP", "capabilities", compact({"ProtocolVersion": 4}).encode("ascii")))
        else:
            self.send_device({"Type": "RESP", "For": name})
            if name == "stalllogin":
                self.record(event="login", conn=self.conn)
                self.run_script()
                if self.report_traces is not None:
                    self.request_records()

    def set_silent(self, argument):
        name, _, state = argument.partition(" ")
        if name not in ANSWERED or state not in ("on", "off"):
            raise ValueError("silent NAME on|off, NAME one of %s" % ", ".join(ANSWERED))
        if state == "on":
            self.silent.add(name)
            return
        self.silent.discard(name)
        if name in self.held:
            self.held.discard(name)
            if self.stall:
                self.answer_login(name)

    def read_device(self, message, fields):
        if message.verb != "DATA" or message.body is None:
            return None
        try:
            device = json.loads(message.body.decode("utf-8"))
        except ValueError:
            return None
        if not isinstance(device, dict):
            return None
        fields["device"] = device
        if isinstance(device.get("Payload"), str):
            payload = unb64(device["Payload"])
            fields["payload"] = payload
            if device.get("Type") == "DATA" and payload is not None:
                try:
                    service = json.loads(payload)
                except ValueError:
                    service = None
                if isinstance(service, dict):
                    fields["service"] = service
                    if isinstance(service.get("Payload"), str):
                        fields["channel"] = unb64(service["Payload"])
        return device

    def answer_received(self, service_id, message):
        for index, (answer_id, resource, text) in enumerate(self.answers):
            if service_id == answer_id and message.get("Resource") == resource:
                del self.answers[index]
                self.send_service(service_id, text)
                return
        answer = self.answer_each.get("%s %s" % (service_id, message.get("Resource")))
        if answer is not None:
            self.send_service(service_id, answer)

    # ---- report channel ---------------------------------------------------------------------------

    def send_report(self, message):
        packet = {"Type": "DATA", "For": "", "ServiceId": "report", "Payload": b64(compact(message))}
        self.send_device({"Type": "DATA", "For": "", "Payload": b64(compact(packet))})

    def request_records(self):
        self.records_due = None
        self.send_report({"Type": "RQST", "For": "/records", "RequestedTraces": self.report_traces})
        if self.drop_after_request_plan and self.stall:
            if self.drop_after_request_plan[0][0] == 0:
                _, delay = self.drop_after_request_plan.pop(0)
                time.sleep(delay / 1000.0)
                self.record(event="dropped-after-request", conn=self.conn)
                self.close("store")
            else:
                self.drop_after_request_plan[0][0] -= 1

    def report_received(self, service_id, message):
        if service_id != "report":
            return
        kind = (message.get("Type"), message.get("For"))
        if (self.report_traces is not None and self.lose_plan and kind == ("POST", "/records")
                and message.get("Records")):
            if self.lose_plan[0] == 0:
                # Lost with the link: neither taken nor acknowledged.
                self.lose_plan.pop(0)
                self.record(event="report-lost", conn=self.conn, count=len(message["Records"]))
                self.close("store")
                return
            self.lose_plan[0] -= 1
        self.record(event="report", conn=self.conn, message=message)
        if self.report_traces is None:
            return
        if kind == ("POST", "/records"):
            records = message.get("Records") or []
            stamps = [r.get("InsertTimestamp") for r in records if isinstance(r, dict)]
            stamps = [t for t in stamps if isinstance(t, str)]
            if self.prune_once:
                self.prune_when_empty(message, bool(stamps))
            elif stamps and self.prune_late > 0:
                self.prunes_due.append([time.monotonic() + self.prune_late, max(stamps)])
                self.request_records()
            elif stamps:
                self.send_prune(max(stamps))
                if self.stall:
                    self.request_records()
            else:
                self.records_due = time.monotonic() + self.report_interval
        elif kind == ("POST", "/report/new") and isinstance(message.get("ReportInfo"), dict):
            self.send_report({"Type": "RQST", "For": "/report/ownership", "ReportInfo": message["ReportInfo"]})

    def prune_when_empty(self, answer, had_records):
        self.unpruned = self.unpruned or had_records
        remaining = answer.get("RemainingTraces")
        if had_records and isinstance(remaining, int) and remaining > 0:
            self.request_records()
            return
        if self.unpruned:
            self.unpruned = False
            if self.prune_once == "answer":
                self.send_prune(str(answer.get("StallNowTime", "")))
            else:
                now = datetime.datetime.now(datetime.timezone.utc)
                self.send_prune(now.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (now.microsecond // 1000))
        self.records_due = time.monotonic() + self.report_interval

    def send_prune(self, stamp):
        self.send_report({"Type": "RESP", "For": "/records/prune", "PruneTime": stamp})
        self.record(event="prune", conn=self.conn, time=stamp)
        if self.drop_after_prune_plan and self.stall:
            if self.drop_after_prune_plan[0] == 0:
                self.drop_after_prune_plan.pop(0)
                self.record(event="dropped-after-prune", conn=self.conn)
                self.close("store")
            else:
                self.drop_after_prune_plan[0] -= 1

    def send_due_prunes(self):
        while self.prunes_due and self.prunes_due[0][0] <= time.monotonic() and self.stall:
            _, stamp = self.prunes_due.pop(0)
            self.send_prune(stamp)

    def wait_seconds(self):
        dues = [due for due in (self.records_due, self.prunes_due[0][0] if self.prunes_due else None,
                                self.every[2] if self.every else None) if due is not None]
        if not dues:
            return None
        return max(0.0, min(dues) - time.monotonic())

    def run_every(self):
        if self.every and self.stall and time.monotonic() >= self.every[2]:
            period, repeated, due = self.every
            self.every[2] = max(due + period, time.monotonic())
            self.command(repeated)

    # ---- marketing channel ------------------------------------------------------------------------

    def media_file(self, name):
        """The file under the media folder that a local name names; None when it leads out or is missing."""
        root = os.path.realpath(self.marketing_media)
        path = os.path.realpath(os.path.join(root, name.replace("\\", "/").lstrip("/")))
        if os.path.commonpath([root, path]) != root or not os.path.isfile(path):
            return None
        return path

    def marketing_received(self, service_id, message):
        if service_id != "marketing":
            return
        self.record(event="marketing", conn=self.conn, message=message)
        package = message.get("Package")
        if self.marketing_media is None or (message.get("Type"), message.get("For")) != ("RQST", "/mktg/media"):
            return
        if not isinstance(package, dict):
            return
        for entry in package.get("Entries") or []:
            if not isinstance(entry, dict) or not isinstance(entry.get("LocalFilename"), str):
                continue
            entry["RemoteFilename"] = entry["LocalFilename"]
            path = self.media_file(entry["LocalFilename"])
            if path:
                with open(path, "rb") as media:
                    data = media.read()
                entry["Size"] = len(data)
                entry["MD5"] = hashlib.md5(data).hexdigest()
        self.send_service("marketing", {"Type": "RESP", "For": "/mktg/media", "Package": package})

    # ---- file transfer and support ----------------------------------------------------------------

    def send_service(self, service_id, message):
        """Sends a channel message (a JSON object, or its text as it stands) on service channel service_id."""
        text = message if isinstance(message, str) else compact(message)
        packet = {"Type": "DATA", "For": "", "ServiceId": service_id, "Payload": b64(text)}
        self.send_device({"Type": "DATA", "For": "", "Payload": b64(compact(packet))})

    @staticmethod
    def inside(folder, name):
        """The path of name below folder, or None when it is absolute, holds "..", or leads out by a link."""
        name = name.replace("\\", "/")
        if not name or name.startswith("/") or ".." in name.split("/"):
            return None
        path = os.path.realpath(os.path.join(folder, name))
        return path if path.startswith(folder + os.sep) else None

    def transfer_received(self, service_id, message):
        if service_id == "file_transfer":
            kind = (message.get("Type"), message.get("For"))
            if kind == ("RQST", "BLOCK") and self.files:
                self.answer_block(message)
            elif kind == ("RQST", "PKG") and self.save:
                self.fetch_offer(message)
            elif kind == ("RESP", "BLOCK") and self.offer:
                self.offer_block(message)
        elif service_id == "support" and self.support is not None and self.save:
            self.support_message(message)

    def answer_block(self, message):
        block = message.get("FileBlock") or {}
        offset, size = int(block.get("OffsetBytes", 0)), int(block.get("SizeBytes", 0))
        # The stall reads a block only with both of its names.
        answer = {"LocalName": block.get("LocalName", ""), "RemoteName": block.get("RemoteName", ""),
                  "OffsetBytes": offset, "SizeBytes": size, "BlockId": block.get("BlockId", -1)}
        status = 3
        path = self.inside(self.files, block.get("RemoteName", ""))
        if path and os.path.isfile(path):
            try:
                with open(path, "rb") as file:
                    file.seek(offset)
                    data = file.read(size)
                status = 1
            except OSError:
                status = 2
        fate = self.block_plan.pop(0) if self.block_plan else None
        if fate == "lose":
            self.record(event="block-lost", offset=offset)
            return
        if fate == "drop":
            self.record(event="block-dropped", offset=offset)
            self.close("store")
            return
        if fate == "unreadable":
            status = 2
        if status == 1:
            if fate == "corrupt" and data:
                data = bytes([data[0] ^ 0x5A]) + data[1:]
            answer["SizeBytes"] = len(data)
            answer["Bytes"] = base64.b64encode(data).decode("ascii")
        message = {"Type": "RESP", "For": "BLOCK", "Status": status, "FileBlock": answer}
        if fate == "hold":
            self.record(event="block-held", offset=offset)
            self.held_since = time.monotonic()
        if fate == "hold" or self.held_blocks:
            self.held_blocks.append(message)
            return
        self.send_service("file_transfer", message)

    def release_blocks(self):
        held, self.held_blocks = self.held_blocks, []
        if held:
            self.record(event="block-released", count=len(held), seconds=round(time.monotonic() - self.held_since, 3))
        for message in held:
            self.send_service("file_transfer", message)

    def fetch_offer(self, message):
        entries = (message.get("FilePackage") or {}).get("Entries") or []
        if not entries:
            return
        self.offer = {"entry": entries[0], "bytes": b"", "block": 0}
        self.request_offer_block()

    def request_offer_block(self):
        entry, have = self.offer["entry"], len(self.offer["bytes"])
        size = int(entry.get("Size", 0))
        if have >= size:
            leaf = entry.get("LocalFilename", "").replace("\\", "/").split("/")[-1] or "unnamed"
            folder = os.path.join(self.save, "offered")
            os.makedirs(folder, exist_ok=True)
            path = self.inside(folder, leaf)
            if path:
                with open(path, "wb") as file:
                    file.write(self.offer["bytes"])
            self.record(event="offer-saved", path=path, status=1)
            self.offer = None
            return
        block = {"LocalName": entry.get("LocalFilename", ""), "RemoteName": entry.get("RemoteFilename", ""),
                 "OffsetBytes": have, "SizeBytes": min(65536, size - have), "BlockId": self.offer["block"]}
        self.send_service("file_transfer", {"Type": "RQST", "For": "BLOCK", "FileBlock": block})

    def offer_block(self, message):
        block = message.get("FileBlock") or {}
        if message.get("Status") != 1:
            self.record(event="offer-saved", path=None, status=message.get("Status"))
            self.offer = None
            return
        self.offer["bytes"] += base64.b64decode(block.get("Bytes", ""))
        self.offer["block"] += 1
        self.request_offer_block()

    def support_message(self, message):
        resource = message.get("Resource")
        payloads = message.get("Payloads") or {}
        if resource == "/stall/file/chunk":
            self.support["bytes"] += base64.b64decode(payloads.get("Chunk", ""))
        elif resource == "/stall/file/end":
            folder = os.path.join(self.save, "support")
            os.makedirs(folder, exist_ok=True)
            leaf = self.support["path"].replace("\\", "/").split("/")[-1] or "unnamed"
            path = self.inside(folder, leaf)
            if path:
                with open(path, "wb") as file:
                    file.write(self.support["bytes"])
            self.record(event="support-saved", path=path, gzipped=self.support.get("gzipped", False))
            self.support = None
        elif resource == "/stall/file" and message.get("Type") == "RESP":
            self.support["gzipped"] = bool(payloads.get("Gzipped", False))
            if not message.get("Success", True):
                self.record(event="support-refused", status=message.get("Status", ""))
                self.support = None

    # ---- software channel -------------------------------------------------------------------------

    def software_received(self, service_id, message):
        if not self.software or service_id != "software":
            return
        answers = self.software.get("%s %s" % (message.get("Type"), message.get("For")))
        if not answers:
            return
        answer = answers.pop(0) if len(answers) > 1 else answers[0]
        for reply in answer if isinstance(answer, list) else [answer]:
            self.command("service software " + compact(reply))

    # ---- commands ---------------------------------------------------------------------------------

    def run_script(self):
        if not self.script or self.script_done:
            return
        self.script_done = True
        with open(self.script, encoding="utf-8") as script:
            for line in script:
                line = line.strip()
                if line and not line.startswith("#"):
                    self.command(line)

    def command(self, line):
        name, _, argument = line.partition(" ")
        try:
            if name == "drop":
                self.close("store")
            elif name == "reset":
                self.close("store", reset=True)
            elif name == "device":
                command = json.loads(argument)
                payload = command.get("Payload")
                if payload is not None and not isinstance(payload, str):
                    command["Payload"] = b64(compact(payload))
                elif isinstance(payload, str):
                    command["Payload"] = b64(payload)
                self.send_device(command)
            elif name == "service":
                service_id, _, text = argument.partition(" ")
                self.send_service(service_id, text)
            elif name == "answer":
                service_id, _, rest = argument.partition(" ")
                resource, _, text = rest.partition(" ")
                self.answers.append([service_id, resource, text])
            elif name == "body":
                self.send(message_bytes("DATA", "", argument.encode("utf-8")))
            elif name == "raw":
                self.send(json.loads(argument).encode("utf-8"))
            elif name == "flood":
                self.flood(argument)
            elif name == "sleep":
                time.sleep(float(argument))
            elif name == "every" and argument == "off":
                self.every = None
            elif name == "every":
                seconds, _, repeated = argument.partition(" ")
                self.every = [float(seconds), repeated, time.monotonic()]
            elif name == "block" and argument in ("lose", "corrupt", "pass", "hold", "unreadable", "drop"):
                self.block_plan.append(argument)
            elif name == "block" and argument == "release":
                self.release_blocks()
            elif name == "lose-records":
                self.lose_plan.append(int(argument or "0"))
            elif name == "drop-after-request":
                count, _, delay = argument.partition(" ")
                self.drop_after_request_plan.append([int(count or "0"), int(delay or "0")])
            elif name == "prune-late":
                self.prune_late = int(argument or "0") / 1000.0
            elif name == "prune-once" and argument in ("clock", "answer", "off"):
                self.prune_once = None if argument == "off" else argument
            elif name == "drop-after-prune":
                self.drop_after_prune_plan.append(int(argument or "0"))
            elif name == "support-file":
                self.support = {"path": argument, "bytes": b""}
                self.send_service("support", {"Type": "RQST", "Verb": "GET", "Resource": "/stall/file",
                                              "Payloads": {"FilePath": argument}})
            elif name == "pos-ticket":
                self.pos_active = True
                self.pos_ticket = json.loads(argument)
                self.send_ticket()
            elif name == "pos-keep":
                self.pos_active = True
                self.pos_ticket = json.loads(argument)
            elif name == "pos-ticket-again" and self.pos_ticket is not None:
                self.send_ticket()
            elif name == "carhop-ticket-again" and self.carhop and self.carhop.pos_ticket is not None:
                self.carhop.send_ticket()
            elif name == "pos-claim" and argument == "clear":
                self.claim_plan.clear()
            elif name == "pos-claim" and argument in ("ok", "fail", "none"):
                self.pos_active = True
                self.claim_plan.append(argument)
            elif name == "pos-ack" and argument == "clear":
                self.ack_plan.clear()
            elif name == "pos-ack" and argument in ("ok", "none"):
                self.pos_active = True
                self.ack_plan.append(argument)
            elif name == "pos-auth" and argument in ("omit", "keep"):
                self.omit_authorised = argument == "omit"
            elif name == "pos-void":
                self.pos_active = True
                self.send_pos("/retail/VoidRequest", {"VoidInfo": json.loads(argument)})
            elif name == "pos-channel" and argument:
                self.pos_active = True
                self.pos_channel = argument
            elif name == "silent":
                self.set_silent(argument)
            elif name == "quit":
                self.running = False
            else:
                self.record(event="error", text="unknown command: %s" % line)
        except (ValueError, AttributeError) as error:
            self.record(event="error", text="bad command %s: %s" % (line, error))

    def read_control(self):
        data = os.read(sys.stdin.fileno(), 65536)
        if not data:
            self.running = False
            return
        self.control_text += data
        while b"\n" in self.control_text:
            line, self.control_text = self.control_text.split(b"\n", 1)
            line = line.decode("utf-8", errors="replace").strip()
            if line:
                self.command(line)

    # ---- loop -------------------------------------------------------------------------------------

    def run(self):
        print(self.port, flush=True)
        self.record(event="listening", port=self.port)
        while self.running:
            if self.records_due is not None and time.monotonic() >= self.records_due and self.stall:
                self.request_records()
            self.send_due_prunes()
            self.run_every()
            for key, _ in self.selector.select(self.wait_seconds()):
                if key.data == "listen":
                    self.accept()
                elif key.data == "stall" and key.fileobj is self.stall:
                    self.read_stall()
                elif key.data == "control":
                    self.read_control()
                if not self.running:
                    break
        if self.stall:
            self.close("store")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (default: any free port)")
    parser.add_argument("--record", help="append the record here (default: standard output)")
    parser.add_argument("--script", help="commands to run once the stall has first logged in")
    parser.add_argument("--silent", action="append", choices=ANSWERED, help="leave this unanswered")
    parser.add_argument("--report-traces", type=int, help="ask for this many trace records at a time and prune them")
    parser.add_argument("--software", help="JSON file of scripted answers on the software channel")
    parser.add_argument("--answer-each", help="JSON file of the answer to each message of a channel and resource")
    parser.add_argument("--report-interval", type=float, default=0.5, help="seconds between asking after an empty batch")
    parser.add_argument("--files", help="answer block requests from the files below this folder")
    parser.add_argument("--save", help="save offered files and support files below this folder")
    parser.add_argument("--carhop", metavar="CODE", help="log in the carhop of this security code")
    parser.add_argument("--carhop-name", default="Demo Carhop", help="that carhop's name (default Demo Carhop)")
    parser.add_argument("--carhop-tickets", metavar="FILE", help="JSON list of the tickets the carhop can find")
    parser.add_argument("--marketing-media", help="answer media requests with the files of this folder")
    Store(parser.parse_args()).run()


if __name__ == "__main__":
    main()
