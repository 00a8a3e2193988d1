#!/usr/bin/env python3
"""Measures a report catch-up over a flaky store link, with the real stall and the store simulator.

A first run of the stall, without a store, leaves its report database; ROWS traces ("kept N") are added to it,
PER_STAMP of them sharing each stamp, as while the store was away. A second run meets the store simulator, which
asks for BATCH traces at a time and prunes each batch by its last stamp; the link is dropped (closed or reset,
in turn) DROPS times at random points of the catch-up. With --prune-late MS the store prunes each batch MS
milliseconds after it arrived and asks for the next one at once; with --drop-after-prune each drop comes right
after a prune, at random points. At the end: the traces the store received, the extra copies, the traces it never
received, and those still in the database.

Not part of the test suite. Usage (from the repository, after building):
    tests/stall/measure_report_catch_up.py --build build-asan [--rows 50000] [--per-stamp 150] [--batch 100]
        [--drops 6] [--prune-late MS] [--drop-after-prune] [--seed N] [--keep]
"""

import argparse
import glob
import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_config(folder, root, port):
    with open(os.path.join(folder, "prog", "app-config.json"), "w", encoding="utf-8") as config:
        json.dump({"App": {"RootFolder": root, "RunHeadless": True, "AbleToChangeComputerSettings": False,
                           "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1}}, config)
    setup = os.path.join(root, "conf", "stall")
    os.makedirs(setup, exist_ok=True)
    with open(os.path.join(setup, "setup-config.json"), "w", encoding="utf-8") as config:
        json.dump({"Setup": {"StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                             "StorePort": port}}, config)


def log_text(root):
    text = ""
    for path in glob.glob(os.path.join(root, "logs", "stall", "*")):
        with open(path, encoding="utf-8", errors="replace") as log:
            text += log.read()
    return text


def wait(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit("timed out waiting for " + what)
        time.sleep(0.02)


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def make_folder(build, prefix):
    """A folder for one measurement: the program linked in, its root, the environment it runs in."""
    folder = tempfile.mkdtemp(prefix=prefix)
    root = os.path.join(folder, "root")
    prog = os.path.join(folder, "prog")
    os.makedirs(prog)
    os.symlink(os.path.join(os.path.abspath(build), "stall", "stall"), os.path.join(prog, "stall"))
    os.symlink(os.path.join(os.path.abspath(build), "stall", "LKResources"), os.path.join(prog, "LKResources"))
    environment = dict(os.environ, VALKO_DRY_RUN="1",
                       VALKO_FAKE_MACHINE=os.path.join(REPO, "tests", "support", "fake-machine.json"),
                       ASAN_OPTIONS="detect_leaks=0")
    database = os.path.join(root, "data", "stall", "reports", "Stall_Report.db")
    return folder, root, prog, environment, database


def leave_folder(folder, keep):
    if keep:
        print("kept:", folder)
    else:
        shutil.rmtree(folder, ignore_errors=True)


class GrowingFile:
    """A file read as it grows, whole lines only."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""

    def new_lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, "rb") as record:
            record.seek(self.offset)
            data = self.partial + record.read()
            self.offset = record.tell()
        lines = data.split(b"\n")
        self.partial = lines.pop()
        return lines


class Record(GrowingFile):
    """The store simulator's record, read as it grows: the batches of kept traces it received."""

    def __init__(self, path):
        super().__init__(path)
        self.batches = 0
        self.copies = {}
        self.logins = 0
        self.drops_after_prune = 0
        # Per link: the kept traces in each batch received, and the prunes sent.
        self.kept_in_batches = {}
        self.prunes = {}

    def read(self):
        for line in self.new_lines():
            if b'"login"' in line:
                self.logins += 1
                continue
            if b'"dropped-after-prune"' in line:
                self.drops_after_prune += 1
                continue
            if b'"event": "prune"' in line:
                conn = json.loads(line).get("conn")
                self.prunes[conn] = self.prunes.get(conn, 0) + 1
                continue
            if b'"report"' not in line:
                continue
            event = json.loads(line)
            message = event.get("message") or {}
            if event.get("event") != "report" or (message.get("Type"), message.get("For")) != ("POST", "/records"):
                continue
            self.batches += 1
            kept = 0
            for row in message.get("Records") or []:
                name = row.get("StreamIdentifier", "")
                if name.startswith("kept "):
                    self.copies[name] = self.copies.get(name, 0) + 1
                    kept += 1
            if message.get("Records"):
                self.kept_in_batches.setdefault(event.get("conn"), []).append(kept)

    def unpruned(self):
        """The kept traces in batches received on a link after the last prune sent on it: their prunes were lost
        with the link, so they may come again."""
        return sum(sum(batches[self.prunes.get(conn, 0):]) for conn, batches in self.kept_in_batches.items())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build-asan"))
    parser.add_argument("--rows", type=int, default=50000)
    parser.add_argument("--per-stamp", type=int, default=150)
    parser.add_argument("--batch", type=int, default=100)
    parser.add_argument("--drops", type=int, default=6)
    parser.add_argument("--prune-late", type=int, default=0, help="milliseconds the store prunes late")
    parser.add_argument("--drop-after-prune", action="store_true", help="each drop right after a prune")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the folder (logs, database, record)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    chance = random.Random(seed)

    folder, root, prog, environment, database = make_folder(args.build, "report-catch-up-")

    # A first run without a store leaves the database.
    write_config(folder, root, free_port())
    with open(os.path.join(folder, "out1.txt"), "w") as out:
        stall = subprocess.Popen([os.path.join(prog, "stall")], cwd=folder, stdout=out, stderr=out, env=environment)
    wait(lambda: "**** Run: Local." in log_text(root), 120, "the first run's boot")
    stop(stall)
    with sqlite3.connect(database) as connection:
        connection.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO Traces (Store, Stall, StallType, Source, StreamCategory, StreamIdentifier, StreamType, "
            "StartTimeUTC, EndTimeUTC, StartPayload, EndPayload, InsertTimestampUTC) "
            "SELECT t.Store, t.Stall, t.StallType, t.Source, t.StreamCategory, 'kept ' || i, t.StreamType, "
            "t.StartTimeUTC, t.EndTimeUTC, t.StartPayload, t.EndPayload, "
            "printf('2021-03-04 %02d:%02d:%02d.000', i / ? / 3600, i / ? / 60 % 60, i / ? % 60) "
            "FROM n, (SELECT * FROM Traces LIMIT 1) AS t;",
            (args.rows, args.per_stamp, args.per_stamp, args.per_stamp))

    record_path = os.path.join(folder, "store-record.jsonl")
    store = subprocess.Popen([sys.executable, os.path.join(args.build, "tools", "store_sim", "store_sim.py"),
                              "--record", record_path, "--report-traces", str(args.batch)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
    port = int(store.stdout.readline())
    write_config(folder, root, port)
    store.stdin.write(b"prune-late %d\n" % args.prune_late)
    record = Record(record_path)
    batches = max(args.rows // args.batch, args.drops + 1)
    # The batch after which each drop comes, spread at random over the catch-up, and a moment into the cycle.
    points = sorted(chance.sample(range(1, batches), args.drops))
    if args.drop_after_prune:
        # Counted in prunes: each drop after its point's prune, the prunes since the drop before.
        for previous, point in zip([0] + points, points):
            store.stdin.write(b"drop-after-prune %d\n" % (point - previous - 1))
    store.stdin.flush()
    started = time.monotonic()
    with open(os.path.join(folder, "out2.txt"), "w") as out:
        stall = subprocess.Popen([os.path.join(prog, "stall")], cwd=folder, stdout=out, stderr=out, env=environment)

    def kept_left():
        with sqlite3.connect("file:%s?mode=ro" % database, uri=True) as connection:
            return connection.execute("SELECT COUNT(*) FROM Traces WHERE StreamIdentifier LIKE 'kept %'").fetchone()[0]

    def caught_up():
        record.read()
        return kept_left() == 0

    for index, point in enumerate([] if args.drop_after_prune else points):
        wait(lambda: record.read() or (record.logins > index and record.batches >= point), 600, "batch %d" % point)
        time.sleep(chance.uniform(0, 0.06))
        store.stdin.write(b"reset\n" if index % 2 == 0 else b"drop\n")
        store.stdin.flush()
    # The end: nothing kept is left, or nothing has moved for a while (a stalled chain).
    last, moved = None, time.monotonic()
    while not caught_up():
        state = (record.batches, kept_left())
        if state != last:
            last, moved = state, time.monotonic()
        elif time.monotonic() - moved > 30:
            break
        time.sleep(0.2)
    elapsed = time.monotonic() - started
    stop(stall)
    store.stdin.close()
    store.wait(30)
    record.read()

    left = kept_left()
    received = len(record.copies)
    extra = sum(record.copies.values()) - received
    twice = sum(1 for copies in record.copies.values() if copies > 1)
    print(json.dumps({"seed": seed, "rows": args.rows, "per_stamp": args.per_stamp, "batch": args.batch,
                      "drops": args.drops, "prune_late_ms": args.prune_late, "drop_after_prune": args.drop_after_prune,
                      "drops_after_prune": record.drops_after_prune, "drop_points": points, "batches": record.batches,
                      "received": received, "received_more_than_once": twice, "extra_copies": extra,
                      "received_with_prune_lost": record.unpruned(),
                      "lost": args.rows - received - left, "still_in_database": left,
                      "seconds": round(elapsed, 1)}))
    leave_folder(folder, args.keep)


if __name__ == "__main__":
    main()
