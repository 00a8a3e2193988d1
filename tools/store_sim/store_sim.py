#!/usr/bin/env python3
"""A store server for one stall, for tests and the demo.

It listens on one address, accepts the stall's connection (one at a time; a new one replaces the old),
answers the greeting, the capabilities and the stall's login (devicetype, stalllogin), records everything
it receives and sends as JSON lines, and sends what it is told to: commands come one per line on standard
input and, once after the first login, from a script file. Standard library only.

    store_sim.py [--host 127.0.0.1] [--port 0] [--record FILE] [--script FILE] [--silent NAME]...
                 [--report-traces COUNT] [--report-interval SECONDS]

The first line on standard output is the port it listens on. End of input ends it.

Commands (stdin and script):
    drop                     close the stall's connection
    reset                    close it with a reset (RST)
    device JSON              send a device command; a "Payload" that is not a string is sent as its
                             compact JSON text, a string as it is
    service ID TEXT          send TEXT (a JSON value, or any text) as a packet of service channel ID
    body TEXT                send a DATA message whose body is TEXT as it is
    raw JSONSTRING           send the bytes of the JSON string literal as they are ("CMD x\\r\\n\\r\\n")
    flood COUNT COMMAND      send what COMMAND (device, service, body or raw) sends COUNT times, in one write
    sleep SECONDS            wait (script only)
    quit                     end

--silent NAME leaves "hi", "capabilities", "devicetype" or "stalllogin" unanswered.

--marketing-media FOLDER makes it answer the marketing channel's media requests ("RQST" "/mktg/media"): the
answer ("RESP" "/mktg/media") is the requested package with each entry's RemoteFilename set to its
LocalFilename, and its Size and MD5 taken from that file under FOLDER when it is there (only files inside
FOLDER are read; a name that leads out of it, through ".." or a link, is answered as it came).
Marketing packages are sent with "service marketing {...}".

--report-traces COUNT makes it the report channel's store side: after each login it asks for COUNT trace
records ("RQST" "/records"); a batch with records is acknowledged at once ("RESP" "/records/prune" with the
latest InsertTimestamp of the batch) and the next batch asked for; after an empty batch it asks again
--report-interval seconds later (default 0.5). Every generated report announced ("POST" "/report/new") is
asked for ("RQST" "/report/ownership" with its ReportInfo).

Record lines (one JSON object each): {"event": "listening", "port"}, {"event": "connected", "conn"},
{"event": "received", "conn", "verb", "resource", "headers", "body", "raw", "device"?, "payload"?,
"service"?, "channel"?}, {"event": "sent", "conn", "raw", "count"?}, {"event": "login", "conn"},
{"event": "report", "conn", "message"} (a report channel message read as JSON, after its "received"),
{"event": "closed", "conn", "by": "stall" | "store"}, {"event": "error", "text"},
{"event": "marketing", "conn", "message"} (a marketing channel message read as JSON, after its "received").
"device" is the body read as a device command, "payload" its payload text, "service" that text read as a
service packet and "channel" the service packet's payload text.
"""

import argparse
import base64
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


def b64(text):
    return base64.b64encode(text.encode("utf-8")).decode("ascii")


def unb64(text):
    try:
        return text_of(base64.b64decode(text, validate=False))
    except (ValueError, TypeError):
        return None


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


class Store:
    def __init__(self, args):
        self.silent = set(args.silent or [])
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

    def record(self, **fields):
        line = json.dumps(fields, sort_keys=True)
        if self.record_file:
            self.record_file.write(line + "\n")
            self.record_file.flush()
        else:
            print(line, flush=True)

    # ---- connection -------------------------------------------------------------------------------

    def accept(self):
        client, _ = self.listener.accept()
        if self.stall:
            self.close("store")
        self.stall = client
        self.conn += 1
        self.buffer = b""
        self.selector.register(client, selectors.EVENT_READ, "stall")
        self.record(event="connected", conn=self.conn)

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
        self.report_received(fields)
        self.marketing_received(fields)
        if message.verb == "CMD" and message.resource == "hi" and "hi" not in self.silent:
            self.send(message_bytes("RESP", "hi"))
        elif message.verb == "CMD" and message.resource == "capabilities" and "capabilities" not in self.silent:
            self.send(message_bytes("RESP", "capabilities", compact({"ProtocolVersion": 4}).encode("ascii")))
        elif device and device.get("Type") == "CMD" and device.get("For") in ANSWERED:
            name = device["For"]
            if name not in self.silent:
                self.send_device({"Type": "RESP", "For": name})
                if name == "stalllogin":
                    self.record(event="login", conn=self.conn)
                    self.run_script()
                    if self.report_traces is not None:
                        self.request_records()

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

    # ---- report channel ---------------------------------------------------------------------------

    def send_report(self, message):
        packet = {"Type": "DATA", "For": "", "ServiceId": "report", "Payload": b64(compact(message))}
        self.send_device({"Type": "DATA", "For": "", "Payload": b64(compact(packet))})

    def request_records(self):
        self.records_due = None
        self.send_report({"Type": "RQST", "For": "/records", "RequestedTraces": self.report_traces})

    def report_received(self, fields):
        service = fields.get("service")
        if not isinstance(service, dict) or service.get("ServiceId") != "report" or fields.get("channel") is None:
            return
        try:
            message = json.loads(fields["channel"])
        except ValueError:
            return
        if not isinstance(message, dict):
            return
        self.record(event="report", conn=self.conn, message=message)
        if self.report_traces is None:
            return
        kind = (message.get("Type"), message.get("For"))
        if kind == ("POST", "/records"):
            records = message.get("Records") or []
            stamps = [r.get("InsertTimestamp") for r in records if isinstance(r, dict)]
            stamps = [t for t in stamps if isinstance(t, str)]
            if stamps:
                self.send_report({"Type": "RESP", "For": "/records/prune", "PruneTime": max(stamps)})
                self.request_records()
            else:
                self.records_due = time.monotonic() + self.report_interval
        elif kind == ("POST", "/report/new") and isinstance(message.get("ReportInfo"), dict):
            self.send_report({"Type": "RQST", "For": "/report/ownership", "ReportInfo": message["ReportInfo"]})

    # ---- marketing channel ------------------------------------------------------------------------

    def media_file(self, name):
        """The file under the media folder that a local name names; None when it leads out or is missing."""
        root = os.path.realpath(self.marketing_media)
        path = os.path.realpath(os.path.join(root, name.replace("\\", "/").lstrip("/")))
        if os.path.commonpath([root, path]) != root or not os.path.isfile(path):
            return None
        return path

    def marketing_received(self, fields):
        service = fields.get("service")
        if not isinstance(service, dict) or service.get("ServiceId") != "marketing" or fields.get("channel") is None:
            return
        try:
            message = json.loads(fields["channel"])
        except ValueError:
            return
        if not isinstance(message, dict):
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
        answer = {"Type": "RESP", "For": "/mktg/media", "Package": package}
        packet = {"Type": "DATA", "For": "", "ServiceId": "marketing", "Payload": b64(compact(answer))}
        self.send_device({"Type": "DATA", "For": "", "Payload": b64(compact(packet))})

    def wait_seconds(self):
        if self.records_due is None:
            return None
        return max(0.0, self.records_due - time.monotonic())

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
                packet = {"Type": "DATA", "For": "", "ServiceId": service_id, "Payload": b64(text)}
                self.send_device({"Type": "DATA", "For": "", "Payload": b64(compact(packet))})
            elif name == "body":
                self.send(message_bytes("DATA", "", argument.encode("utf-8")))
            elif name == "raw":
                self.send(json.loads(argument).encode("utf-8"))
            elif name == "flood":
                self.flood(argument)
            elif name == "sleep":
                time.sleep(float(argument))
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
    parser.add_argument("--marketing-media", help="answer media requests with the files of this folder")
    parser.add_argument("--report-interval", type=float, default=0.5, help="seconds between asking after an empty batch")
    Store(parser.parse_args()).run()


if __name__ == "__main__":
    main()
