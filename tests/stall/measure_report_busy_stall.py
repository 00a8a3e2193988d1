#!/usr/bin/env python3
"""Measures the report table of a busy stall against a store that asks until nothing remains and then prunes once.

The real stall runs against the store simulator, which asks for BATCH traces at a time, at once again while the
stall says traces remain, and then prunes once, by its own clock (--prune-by clock) or by the StallNowTime of the
last answer (--prune-by answer), asking again INTERVAL seconds later. Meanwhile RATE traces a second ("busy N",
stamped with the current UTC time) are added to the stall's database in one transaction a second, as a busy stall
stores them. Every 10 s the
rows in the table are printed. After SECONDS the store drops the link; once the next link has asked until nothing
remains, the traces that came again are counted (a trace the store already had, sent again).

Not part of the test suite. Usage (from the repository, after building):
    tests/stall/measure_report_busy_stall.py --build build-asan [--seconds 600] [--rate 15] [--batch 100]
        [--interval 10] [--prune-by clock|answer] [--keep]
"""

import argparse
import datetime
import json
import os
import sqlite3
import subprocess
import sys
import time

from measure_report_catch_up import REPO, GrowingFile, leave_folder, log_text, make_folder, stop, wait, write_config


def stamp_now():
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (now.microsecond // 1000)


class Record(GrowingFile):
    """The store simulator's record, read as it grows: per link, the busy traces it received."""

    def __init__(self, path):
        super().__init__(path)
        self.logins = 0
        self.prunes = 0
        # conn -> list of trace names received on it, and whether that link's catch-up ended (RemainingTraces 0).
        self.received = {}
        self.caught_up = set()
        # Answers without a trace: on a busy stall only a read that met the file locked gives one.
        self.empty_answers = 0

    def read(self):
        for line in self.new_lines():
            if b'"login"' in line:
                self.logins += 1
            elif b'"event": "prune"' in line:
                self.prunes += 1
            elif b'"report"' in line:
                event = json.loads(line)
                message = event.get("message") or {}
                if event.get("event") != "report" or message.get("For") != "/records":
                    continue
                conn = event.get("conn")
                names = [row.get("StreamIdentifier", "") for row in message.get("Records") or []]
                self.empty_answers += 0 if names else 1
                self.received.setdefault(conn, []).extend(n for n in names if n.startswith("busy "))
                if message.get("RemainingTraces") == 0:
                    self.caught_up.add(conn)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build-asan"))
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--rate", type=float, default=15, help="traces stored a second")
    parser.add_argument("--batch", type=int, default=100)
    parser.add_argument("--interval", type=float, default=10, help="seconds between the store's catch-ups")
    parser.add_argument("--prune-by", choices=("clock", "answer"), default="clock")
    parser.add_argument("--keep", action="store_true", help="keep the folder (logs, database, record)")
    args = parser.parse_args()

    folder, root, prog, environment, database = make_folder(args.build, "report-busy-")

    record_path = os.path.join(folder, "store-record.jsonl")
    store = subprocess.Popen([sys.executable, os.path.join(args.build, "tools", "store_sim", "store_sim.py"),
                              "--record", record_path, "--report-traces", str(args.batch),
                              "--report-interval", str(args.interval)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
    port = int(store.stdout.readline())
    write_config(folder, root, port)
    store.stdin.write(b"prune-once %s\n" % args.prune_by.encode("ascii"))
    store.stdin.flush()
    record = Record(record_path)
    with open(os.path.join(folder, "out.txt"), "w") as out:
        stall = subprocess.Popen([os.path.join(prog, "stall")], cwd=folder, stdout=out, stderr=out, env=environment)
    wait(lambda: "**** Run: Online." in log_text(root) and os.path.exists(database), 120, "the stall online")

    def rows():
        with sqlite3.connect("file:%s?mode=ro" % database, uri=True, timeout=5) as connection:
            return connection.execute("SELECT COUNT(*) FROM Traces").fetchone()[0]

    # The stall reads without waiting on a busy file: a short commit once a second keeps its reads clear of ours.
    connection = sqlite3.connect(database, timeout=5)
    connection.execute("PRAGMA synchronous = OFF")
    started = time.monotonic()
    stored = 0
    samples = []
    next_sample = started
    while time.monotonic() - started < args.seconds:
        due = int((time.monotonic() - started) * args.rate) - stored
        if due > 0:
            stamp = stamp_now()
            with connection:
                connection.executemany(
                    "INSERT INTO Traces (Store, Stall, StallType, Source, StreamCategory, StreamIdentifier, "
                    "StreamType, StartTimeUTC, EndTimeUTC, StartPayload, EndPayload, InsertTimestampUTC) "
                    "VALUES ('12', '4', 'VOLM4', 'STALL', 'VISIT', ?, 'Car', ?, ?, 'null', 'null', ?)",
                    [("busy %d" % (stored + i + 1), stamp, stamp, stamp) for i in range(due)])
            stored += due
        if time.monotonic() >= next_sample:
            samples.append((round(time.monotonic() - started), rows()))
            print("%4d s: %d rows" % samples[-1], flush=True)
            next_sample += 10
        time.sleep(1.0)
    connection.close()
    rows_at_end = rows()

    # A reconnect: what the next link's catch-up sends that the store already had.
    record.read()
    before = set(name for names in record.received.values() for name in names)
    store.stdin.write(b"drop\n")
    store.stdin.flush()
    wait(lambda: record.read() or (record.logins >= 2 and 2 in record.caught_up), 120, "the next link's catch-up")
    again = sum(1 for name in record.received.get(2, []) if name in before)
    stop(stall)
    store.stdin.close()
    store.wait(30)
    print(json.dumps({"seconds": args.seconds, "rate": args.rate, "batch": args.batch, "interval": args.interval,
                      "prune_by": args.prune_by, "stored": stored, "prunes": record.prunes,
                      "rows_at_end": rows_at_end, "empty_answers": record.empty_answers, "max_rows": max(count for _, count in samples),
                      "sent_again_after_reconnect": again}))
    leave_folder(folder, args.keep)


if __name__ == "__main__":
    main()
