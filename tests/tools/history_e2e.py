#!/usr/bin/env python3
"""End-to-end checks of kt9-host's history: a reader holding the file, damaged
and older files, retention and the export.

Usage: history_e2e.py --bin DIR CASE

Each case runs kt9-host against its built-in simulated unit in a temporary
directory and reads the history with Python's sqlite3, a connection of its
own as any other program would hold. Every wait is bounded.
"""
import csv
import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

import e2e_harness
from e2e_harness import LiveHost, check

WAIT = 30  # seconds any single step may take
HOLD = 5  # seconds the reader holds the file
TIME = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")


class Context(e2e_harness.Context):
    @property
    def db(self):
        return self.path("history.db")


class Run:
    def __init__(self, completed, events):
        self.rc = completed.returncode
        self.stderr = completed.stderr
        self.events = events

    def of(self, kind, cycle=None):
        return [e for e in self.events
                if e["event"] == kind and (cycle is None or e.get("cycle") == cycle)]


def host(ctx, *args):
    command = [os.path.join(ctx.bin, "kt9-host"), *args]
    completed = subprocess.run(command, capture_output=True, text=True, timeout=WAIT * 2,
                               cwd=ctx.tmp, check=False)
    events = []
    if "--json" in args:
        events = [json.loads(line) for line in completed.stdout.splitlines() if line]
    return Run(completed, events)


def poll(ctx, cycles, *args):
    run = host(ctx, "--json", "--cycles", str(cycles), "--interval", "0", "--history", ctx.db,
               *args)
    check(run.rc == 0, "kt9-host exit %d: %s" % (run.rc, run.stderr[-2000:]))
    return run


def rows(ctx, sql, *params):
    db = sqlite3.connect(ctx.db)
    try:
        return db.execute(sql, params).fetchall()
    finally:
        db.close()


def change(ctx, sql, *params):
    db = sqlite3.connect(ctx.db)
    try:
        with db:
            db.execute(sql, params)
    finally:
        db.close()


def export(ctx, name, *args):
    out = ctx.path(name)
    run = host(ctx, "--history", ctx.db, "--export", out, *args)
    text = None
    if os.path.exists(out):
        with open(out, encoding="utf-8", newline="") as file:  # strict UTF-8
            text = file.read()
    return run, text


def snapshots(run):
    data = [e["data"] for e in run.events if e["event"] == "snapshot" and e["cycle"] >= 1]
    check(all(isinstance(d, dict) for d in data), "every cycle has a snapshot")
    return data


def csv_value(cell, value):
    """The snapshot value a CSV cell stands for, read back by the value's type."""
    if isinstance(value, str):
        return cell
    if isinstance(value, (dict, list, bool)):
        return json.loads(cell)
    return float(cell)


def case_export(ctx):
    run = poll(ctx, 20)
    expected = snapshots(run)
    check(len(expected) == 20, "20 snapshots: %d" % len(expected))
    keys = list(expected[0].keys())

    done, text = export(ctx, "history.csv")
    check(done.rc == 0, "csv export exit %d: %s" % (done.rc, done.stderr))
    check(text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""), "CSV lines end in CRLF")
    table = list(csv.reader(text.splitlines(keepends=True)))
    check(table[0] == ["saved_at", "unit"] + keys, "columns: %s" % table[0][:6])
    check(len(table) == 21, "a row per record: %d" % (len(table) - 1))
    for number, (row, data) in enumerate(zip(table[1:], expected), 1):
        check(TIME.match(row[0]) and row[1] == "unit", "row %d: %s" % (number, row[:2]))
        values = {key: csv_value(cell, data[key]) for key, cell in zip(keys, row[2:])}
        check(values == data, "row %d differs from cycle %d's snapshot: %s" % (
            number, number, {k: (values[k], data[k]) for k in keys if values[k] != data[k]}))

    done, text = export(ctx, "history.jsonl", "--format", "jsonl")
    check(done.rc == 0, "jsonl export exit %d: %s" % (done.rc, done.stderr))
    lines = [json.loads(line) for line in text.splitlines()]
    check(len(lines) == 20, "a line per record: %d" % len(lines))
    for number, (line, data) in enumerate(zip(lines, expected), 1):
        check(list(line.keys()) == ["saved_at", "unit"] + keys, "line %d: keys" % number)
        check({k: line[k] for k in keys} == data, "line %d differs from its snapshot" % number)

    for row_id, in rows(ctx, "SELECT id FROM history"):
        change(ctx, "UPDATE history SET saved_at = ?, unit = ? WHERE id = ?",
               "2026-01-01 00:00:%02d" % row_id, "crac-2" if row_id % 2 == 0 else "unit", row_id)
    for args, ids in [
            (["--since", "2026-01-01 00:00:05", "--until", "2026-01-01 00:00:09"],
             list(range(5, 10))),
            (["--since", "2026-1-1 0:0:18"], [18, 19, 20]),
            (["--unit", "crac-2", "--until", "2026-01-01 00:00:08"], [2, 4, 6, 8]),
            (["--unit", "crac-9"], [])]:
        done, text = export(ctx, "part.jsonl", "--format", "jsonl", *args)
        check(done.rc == 0, "%s: exit %d: %s" % (args, done.rc, done.stderr))
        got = [int(json.loads(line)["saved_at"][-2:]) for line in text.splitlines()]
        check(got == ids, "%s gives rows %s, not %s" % (args, got, ids))
    for bad in (["--since", "yesterday"], ["--until", "2026-01-01"], ["--format", "xml"]):
        done, _ = export(ctx, "bad.csv", *bad)
        check(done.rc == 1, "%s is a usage error: %d" % (bad, done.rc))
    done = host(ctx, "--export", ctx.path("no-history.csv"))
    check(done.rc == 1, "--export without --history: %d" % done.rc)


def case_damaged(ctx):
    poll(ctx, 2)
    (record,), = rows(ctx, "SELECT record FROM history WHERE id = 2")
    patched = bytearray(record)
    patched[4:6] = (999).to_bytes(2, "little")  # 1#回风温度 99.9
    change(ctx, "UPDATE history SET record = ? WHERE id = 2", bytes(patched))

    run = poll(ctx, 1)
    check(re.search(r"row 2 saved at [-0-9: ]+: its record does not match its CRC \(damaged\): "
                    r"skipped", run.stderr), "the damaged row is named: %s" % run.stderr[-2000:])
    check(len(run.of("send_sp", 0)) == 1, "the intact row before it is loaded")
    data = run.of("snapshot", 0)[0]["data"]
    check(data["1#回风温度"] == 23.5, "not the patched value: %s" % data["1#回风温度"])
    check(all(abs(e["value"] - 99.9) > 0.01 for e in run.events
              if isinstance(e.get("value"), float)), "99.9 is checked nowhere")

    done, text = export(ctx, "history.csv")
    check(done.rc == 2 and "row 2 saved at" in done.stderr, "export skips it: %d" % done.rc)
    check(len(text.splitlines()) == 1 + 3, "the other three rows exported")


def case_old_file(ctx):
    poll(ctx, 1)
    (record,), = rows(ctx, "SELECT record FROM history")
    os.remove(ctx.db)
    db = sqlite3.connect(ctx.db)
    with db:
        db.execute("CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " saved_at TEXT NOT NULL, data_id INTEGER NOT NULL, record BLOB NOT NULL)")
        db.execute("INSERT INTO history (saved_at, data_id, record)"
                   " VALUES ('2026-01-01 00:00:00', 12, ?)", (record,))
    db.close()

    run = poll(ctx, 1)
    check(len(run.of("send_sp", 0)) == 1, "the older file's record is loaded")
    stored = rows(ctx, "SELECT id, unit, crc IS NULL FROM history ORDER BY id")
    check(stored == [(1, "unit", 1), (2, "unit", 0), (3, "unit", 0)],
          "unit added, CRC on new rows: %s" % stored)
    done, text = export(ctx, "history.csv")
    check(done.rc == 0 and len(text.splitlines()) == 4, "all three exported: %s" % done.stderr)


def case_keep(ctx):
    poll(ctx, 1)
    (record,), = rows(ctx, "SELECT record FROM history")
    for days in (400, 40, 3):
        saved = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(time.time() - days * 86400))
        change(ctx, "INSERT INTO history (saved_at, data_id, record, unit)"
               " VALUES (?, 12, ?, ?)", saved, record, "old-%d" % days)
    poll(ctx, 1, "--history-keep", "30")
    units = [unit for unit, in rows(ctx, "SELECT unit FROM history ORDER BY id")]
    check(units == ["unit", "old-3", "unit", "unit"], "only rows beyond 30 days go: %s" % units)


def rounds(live, count):
    """Waits for `count` more snapshots of `live`."""
    for _ in range(count):
        live.until(lambda e: e["event"] == "snapshot", "a snapshot")


def case_lock(ctx):
    live = LiveHost(ctx, "--cycles", "0", "--interval", "0.05", "--history", ctx.db)
    try:
        rounds(live, 3)
        reader = sqlite3.connect(ctx.db, timeout=WAIT, isolation_level=None)
        reader.execute("BEGIN")
        reader.execute("SELECT count(*) FROM history").fetchone()
        rounds(live, 5)
        reader.execute("COMMIT")
        reader.execute("BEGIN IMMEDIATE")
        before = len(live.events)
        end = time.monotonic() + HOLD
        while time.monotonic() < end:
            rounds(live, 1)
        during = sum(e["event"] == "snapshot" for e in live.events[before:])
        reader.execute("COMMIT")
        reader.close()
        rounds(live, 5)
        rc = live.stop(signal.SIGTERM)
        stderr = live.errors()
    finally:
        live.close()
    check(rc == 0, "SIGTERM ends cleanly: %d" % rc)
    check(during >= 5, "the poll went on while the file was held: %d rounds" % during)
    check("database is locked: records wait in memory" in stderr, "the wait is told")
    check("takes records again" in stderr, "and its end")
    shipped = len([e for e in live.events if e["event"] == "send_sp"])
    stored = rows(ctx, "SELECT count(*), count(crc) FROM history")[0]
    check(stored == (shipped, shipped), "every record stored: %s of %d" % (stored, shipped))
    final = [e for e in live.events if e["event"] == "stats" and "unit" not in e][-1]
    check(final["history_dropped"] == 0, "nothing dropped: %s" % final)


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()),
                              WAIT, source=False, context=Context))
