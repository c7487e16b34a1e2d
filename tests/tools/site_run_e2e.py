#!/usr/bin/env python3
"""End-to-end checks of `kt9-host --site FILE` polling a whole site.

Usage: site_run_e2e.py --bin DIR --source DIR CASE

Each case runs kt9-host on the example site (two simulated lines, five units
in modes 0, 1 and 5 with two signal maps) or on a small site written here,
and reads its JSON Lines or its readable view.
"""
import collections
import json
import os
import select
import signal
import sqlite3
import subprocess
import sys

import e2e_harness
from e2e_harness import Failure, check

WAIT = 60  # seconds one run may take
SITE_UNITS = {"crac-1": "trunk-a", "crac-2": "trunk-a", "crac-3": "trunk-a",
              "crac-4": "trunk-b", "crac-5": "trunk-b"}


class Context(e2e_harness.Context):
    def events(self, *args):
        """Exit code and the events of one run with --json."""
        rc, out, err = self.host("--json", *args)
        try:
            return rc, [json.loads(line) for line in out]
        except ValueError as error:
            raise Failure("not JSON Lines (%s):\n%s\n%s" % (error, out, err)) from error


def of_unit(events, unit, kind):
    return [e for e in events if e.get("unit") == unit and e["event"] == kind]


# The exchange counters of a stats event, a line's or a unit's.
COUNTERS = ("requests", "answers", "timeouts", "crc_errors", "exceptions", "wrong_slave",
            "wrong_function", "bad_length", "echo_faults", "io_errors", "retries", "link_downs",
            "skipped_cycles")


def final_stats(events):
    """The final stats event of each line and of each unit, by name."""
    lines, units = {}, {}
    for e in events:
        if e["event"] == "stats" and e["final"]:
            check(e["unit"] not in units if "unit" in e else e["line"] not in lines,
                  "one final stats each: %s" % e)
            (units.__setitem__(e["unit"], e) if "unit" in e else lines.__setitem__(e["line"], e))
    return lines, units


def check_line_sums(lines, units):
    """Each line's counters are the sum of its units'."""
    for name, line in lines.items():
        own = [u for u in units.values() if u["line"] == name]
        check(own, "units of line %s" % name)
        for counter in COUNTERS:
            check(line[counter] == sum(u[counter] for u in own),
                  "%s's %s: %d, its units': %s" % (name, counter, line[counter],
                                                   [u[counter] for u in own]))


def snapshot_value(events, unit, cycle, key):
    found = [e for e in of_unit(events, unit, "snapshot") if e["cycle"] == cycle]
    check(len(found) == 1, "%s: one snapshot of cycle %d, got %d" % (unit, cycle, len(found)))
    return found[0]["data"][key]


# --- cases ------------------------------------------------------------------


def case_two_lines(ctx):
    """Each unit is its own device: its own line, mode, map, snapshot and alarms."""
    rc, events = ctx.events("--site", ctx.example("site", "room-3.yaml"),
                            "--cycles", "3", "--interval", "0")
    check(rc == 0, "the example site runs, got %d" % rc)
    for unit, line in SITE_UNITS.items():
        for e in events:
            if e.get("unit") == unit:
                check(e.get("line") == line, "%s's events carry line %s: %s" % (unit, line, e))
        check([e["cycle"] for e in of_unit(events, unit, "round")] == [1, 2, 3],
              "%s: a round in every sweep" % unit)
    starts = {e["unit"]: e for e in events if e["event"] == "start"}
    check(sorted(starts) == sorted(SITE_UNITS), "one start per unit: %s" % sorted(starts))
    check([starts[u]["mode"] for u in sorted(starts)] == [1, 1, 0, 5, 1], "the units' modes")
    check(starts["crac-2"]["map"] == ctx.example("site", "ini", "21.yaml")
          and starts["crac-1"]["map"] == ctx.example("ini", "kt9_rs.yaml"), "the units' maps")
    check(starts["crac-1"]["port"] == starts["crac-3"]["port"] != starts["crac-4"]["port"],
          "one simulated bus per line")
    check([starts[u]["slave"] for u in sorted(starts)] == [1, 2, 3, 1, 2], "the units' slaves")
    # The alarm checks each device makes per cycle follow its mode and map.
    per_cycle = {u: len(of_unit(events, u, "check_bool")) // 3 for u in SITE_UNITS}
    check(per_cycle == {"crac-1": 71, "crac-2": 6, "crac-3": 0, "crac-4": 11, "crac-5": 71},
          "alarm checks per cycle: %s" % per_cycle)
    # crac-2 plays return-air-alarm.yaml: warm and alarmed from its cycle 2.
    for unit in SITE_UNITS:
        warm = unit == "crac-2"
        check(snapshot_value(events, unit, 1, "1#回风温度") == 23.5, "%s: cycle 1" % unit)
        alerts = snapshot_value(events, unit, 2, "AlertArray")
        check(any(alerts.values()) == warm, "%s: unit alarms %s" % (unit, alerts))
        if unit != "crac-5":  # crac-5 plays a drift of its own
            check((snapshot_value(events, unit, 2, "1#回风温度") == 31.5) == warm,
                  "%s: return air at cycle 2" % unit)
    warm = [e for e in events
            if e["event"] == "check_bool" and e["active"] and e["name2"] == "回风高温告警"]
    check({e["unit"] for e in warm} == {"crac-2"}, "only crac-2 reports its warm return air")
    stats = [e for e in events if e["event"] == "stats"]
    check(len(stats) == 2 + len(SITE_UNITS) and all(e["final"] for e in stats),
          "final stats only, of each line and unit: %s" % stats)
    lines, units = final_stats(events)
    check(sorted(lines) == ["trunk-a", "trunk-b"] and sorted(units) == sorted(SITE_UNITS),
          "a final stats per line and per unit")
    for unit, line in SITE_UNITS.items():
        own = units[unit]
        check(own["line"] == line and own["cycles"] == 3 and own["failed_cycles"] == 0
              and own["timeouts"] == 0 and own["answers"] == own["requests"] > 0
              and own["latency_ms"] is not None, "%s's own stats: %s" % (unit, own))
    check_line_sums(lines, units)
    # Each line's stats come before its units'.
    order = [(e["line"], "unit" in e) for e in stats]
    for line in ("trunk-a", "trunk-b"):
        mine = [is_unit for name, is_unit in order if name == line]
        check(mine[0] is False and all(mine[1:]), "%s's stats first: %s" % (line, order))


def silent_site(ctx):
    """One line, three units; b is silent in its cycles 3 to 10."""
    ctx.write("silent.yaml", "steps:\n  - cycle: 3\n    fault: silence\n    cycles: 8\n")
    settings = ctx.example("site", "crac-3.json")
    return ctx.write("silent-site.yaml", f"""site: silent
lines:
  - name: bus
    port: sim
    responseTimeoutMs: 500
    retries: 1
    downAfter: 2
    retryEvery: 2
    units:
      - {{name: a, slave: 1, settings: {settings}}}
      - {{name: b, slave: 2, settings: {settings}, scenario: silent.yaml}}
      - {{name: c, slave: 3, settings: {settings}}}
""")


def case_down_up(ctx):
    """A silent unit goes down, is tried alone every retryEvery sweeps, comes back up."""
    rc, events = ctx.events("--site", silent_site(ctx), "--cycles", "16", "--interval", "0")
    check(rc == 2, "a failed cycle: exit 2, got %d" % rc)
    for unit in ("a", "c"):
        check([e["cycle"] for e in of_unit(events, unit, "round")] == list(range(1, 17)),
              "%s never misses a sweep" % unit)
        check(not of_unit(events, unit, "error") and not of_unit(events, unit, "unit_state"),
              "%s: no error" % unit)
    # Each try is one read of register 256, a cycle of the simulated unit:
    # two tries (one retry) in sweeps 3 and 4 take its cycles 3 to 6; then it
    # is down, tried once in sweeps 6, 8, 10 and 12 (cycles 7 to 10) and
    # answers in sweep 14 (cycle 11).
    rounds = [e["cycle"] for e in of_unit(events, "b", "round")]
    check(rounds == [1, 2, 3, 4, 6, 8, 10, 12, 14, 15, 16], "b's rounds: %s" % rounds)
    states = [(e["cycle"], e["state"]) for e in of_unit(events, "b", "unit_state")]
    check(states == [(4, "down"), (14, "up")], "b's states: %s" % states)
    down = of_unit(events, "b", "unit_state")[0]
    check(down["line"] == "bus" and "time-out" in down["what"], "down names why: %s" % down)
    check([e["cycle"] for e in of_unit(events, "b", "error")] == [3, 4, 6, 8, 10, 12],
          "b fails in the sweeps it is tried while silent")
    stats = [e for e in events if e["event"] == "stats"][0]
    check(stats["timeouts"] == 8 and stats["retries"] == 2,
          "a down unit gets one try: %s" % stats)
    # The time-outs are b's own; a and c show none.
    lines, units = final_stats(events)
    check_line_sums(lines, units)
    for unit in ("a", "c"):
        own = units[unit]
        check(own["timeouts"] == own["retries"] == 0 and own["answers"] == own["requests"]
              and (own["cycles"], own["failed_cycles"], own["times_down"], own["sweeps_missed"])
              == (16, 0, 0, 0), "%s's stats: %s" % (unit, own))
    own = units["b"]
    check(own["timeouts"] == 8 and own["retries"] == 2
          and (own["cycles"], own["failed_cycles"], own["times_down"], own["sweeps_missed"])
          == (11, 6, 1, 5), "b's stats: %s" % own)
    # Each sweep b sits out says so, and when it is tried next.
    skipped = [(e["cycle"], e["next_try"]) for e in of_unit(events, "b", "skipped")]
    check(skipped == [(5, 6), (7, 8), (9, 10), (11, 12), (13, 14)], "b skipped: %s" % skipped)
    check(not of_unit(events, "a", "skipped") and not of_unit(events, "c", "skipped"),
          "a and c are never skipped")


def case_views(ctx):
    """Several units: one row per unit and sweep; --unit NAME: that unit in full."""
    site = silent_site(ctx)
    rc, out, _ = ctx.host("--site", site, "--cycles", "7", "--interval", "0")
    check(rc == 2, "exit 2 expected, got %d" % rc)
    rows = collections.Counter((line.split()[1], line.split()[2]) for line in out
                               if line.startswith("sweep ") and "return air" in line)
    for sweep in range(1, 8):
        for unit in ("a", "b", "c"):
            check(rows[(str(sweep), unit)] == 1, "a row of %s in sweep %d:\n%s"
                  % (unit, sweep, "\n".join(out)))
    check(any(line.startswith("sweep 4  b down: 2 cycles in a row failed") for line in out),
          "b going down:\n%s" % "\n".join(out))
    row = [line for line in out if line.startswith("sweep 4  b ") and "return air" in line][0]
    check(" down " in row and "last error read 256+" in row and "time-out (sweep 4)" in row,
          "a down unit's row: %s" % row)
    # Not tried in sweeps 5 and 7: the last readings, old, and the next try.
    for sweep, tried in ((5, 6), (7, 8)):
        row = [line for line in out if line.startswith("sweep %d  b " % sweep)][0]
        check(" down " in row and "return air 23.5 °C" in row and "(old)" in row
              and "time-out (sweep %d)" % (sweep - 1) in row
              and row.endswith("next try sweep %d" % tried), "b not tried: %s" % row)
    # Each unit's own statistics at the end, after the line's.
    tail = out[-4:]
    heads = ("bus summary  ", "a summary  7 cycles, 0 failed; ",
             "b summary  5 cycles, 3 failed, down 1 time, 2 sweeps missed; ",
             "c summary  7 cycles, 0 failed; ")
    check(all(line.startswith(head) for line, head in zip(tail, heads))
          and "time-outs: 5" in tail[2] and "time-outs" not in tail[1] + tail[3],
          "the summaries:\n%s" % "\n".join(tail))
    rc, out, _ = ctx.host("--site", ctx.example("site", "room-3.yaml"), "--unit", "crac-2",
                          "--cycles", "2", "--interval", "0")
    check(rc == 0, "--unit: exit 0, got %d" % rc)
    text = "\n".join(out)
    check(text.count("slave 2") == 1 and "site/ini/21.yaml" in text and "cycle 2" in text
          and "return air      31.5 °C" in text and "trunk-a summary" not in text,
          "crac-2 in full:\n%s" % text)
    rc, _, err = ctx.host("--site", site, "--unit", "nobody", "--cycles", "1")
    check(rc == 1 and any("--unit nobody: no such unit" in line for line in err),
          "an unknown --unit: exit 1")


def case_writes(ctx):
    """A write with a unit prefix reaches that unit only."""
    site = ctx.example("site", "room-3.yaml")
    rc, events = ctx.events("--site", site, "--cycles", "2", "--interval", "0",
                            "--write", "crac-5:768=230")
    check(rc == 0, "exit 0 expected, got %d" % rc)
    writes = [e for e in events if e["event"] == "write"]
    check(len(writes) == 1 and writes[0]["unit"] == "crac-5" and writes[0]["line"] == "trunk-b"
          and writes[0]["result"] == 1, "one write, crac-5's: %s" % writes)
    for unit in SITE_UNITS:
        expected = 23.0 if unit == "crac-5" else 24.0
        check(snapshot_value(events, unit, 2, "温度设定点") == expected,
              "%s's setpoint after the write" % unit)
    for args, why in ((["--write", "768=230"], "several units"),
                      (["--write", "crac-9:768=230"], "no unit \"crac-9\""),
                      (["--write-multi", "770=1,2"], "several units")):
        rc, out, err = ctx.host("--site", site, "--cycles", "1", *args)
        check(rc == 1 and out == [] and any(why in line for line in err),
              "%s: exit 1 before polling, got %d\n%s\n%s" % (args, rc, out, err))
    rc, out, err = ctx.host("--sim", "--cycles", "1", "--write", "crac-5:768=230")
    check(rc == 1 and out == [], "a single unit is \"unit\": got %d" % rc)


def case_history(ctx):
    """History rows carry their unit; a second run shows each unit's stored record."""
    site = ctx.example("site", "room-3.yaml")
    history = os.path.join(ctx.tmp, "site.db")
    rc, _ = ctx.events("--site", site, "--cycles", "2", "--interval", "0", "--history", history)
    check(rc == 0, "exit 0 expected, got %d" % rc)
    with sqlite3.connect(history) as db:
        rows = dict(db.execute("SELECT unit, COUNT(*) FROM history GROUP BY unit"))
    check(rows == {unit: 2 for unit in SITE_UNITS}, "two rows per unit: %s" % rows)
    rc, events = ctx.events("--site", site, "--cycles", "1", "--history", history)
    check(rc == 0, "exit 0 expected, got %d" % rc)
    for unit in SITE_UNITS:
        stored = [e for e in of_unit(events, unit, "snapshot") if e["cycle"] == 0]
        check(len(stored) == 1 and stored[0]["fresh"], "%s: its stored record as cycle 0" % unit)
    warm = [e for e in of_unit(events, "crac-2", "snapshot") if e["cycle"] == 0][0]
    check(warm["data"]["1#回风温度"] == 31.5, "crac-2's own record comes back")


def case_setup_errors(ctx):
    """Every problem of a site file ends the run with 1 before anything is polled."""
    settings = ctx.example("site", "crac-3.json")
    unit = "      - {name: a, slave: 1, settings: %s}\n" % settings
    head = "site: bad\nlines:\n  - name: bus\n    port: sim\n    units:\n"
    planted = {
        "unknown key": head + unit + "    colour: blue\n",
        "two names": head + unit + unit.replace("slave: 1", "slave: 2"),
        "two slaves": head + unit + unit.replace("name: a", "name: b"),
        "no settings": head + unit.replace(settings, "nowhere.json"),
        "slave 300": head + unit.replace("slave: 1", "slave: 300"),
        "disagreeing settings": head + unit.replace(
            "slave: 1", "slave: 4").replace(settings, ctx.example("site", "crac-2.json")),
        "not yaml": "site: [\n",
    }
    for why, text in planted.items():
        path = ctx.write("bad.yaml", text)
        rc, out, err = ctx.host("--site", path, "--json", "--cycles", "1")
        check(rc == 1 and out == [], "%s: exit 1 and no event, got %d: %s" % (why, rc, out))
        check(any("bad.yaml" in line for line in err), "%s: the file is named: %s" % (why, err))


def stop_after(ctx, site, signum, until):
    """Runs the site until `until(event)` holds, then sends `signum`; exit code and events."""
    process = subprocess.Popen([os.path.join(ctx.bin, "kt9-host"), "--site", site, "--json",
                                "--cycles", "0", "--interval", "0.1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=ctx.tmp)
    events = []
    try:
        while not events or not until(events[-1]):
            ready, _, _ = select.select([process.stdout], [], [], WAIT)
            line = process.stdout.readline() if ready else b""
            check(line, "kt9-host ended or went quiet before the awaited event")
            events.append(json.loads(line))
        process.send_signal(signum)
        # What the reader holds already and the rest, up to the end.
        out = process.stdout.read()
        process.wait(timeout=WAIT)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    events += [json.loads(line) for line in out.decode("utf-8").splitlines()]
    return process.returncode, events


def case_signals(ctx):
    """SIGTERM ends a site cleanly; Ctrl-C tells whether some unit's last cycle failed."""
    site = silent_site(ctx)
    rc, events = stop_after(ctx, site, signal.SIGTERM,
                            lambda e: e["event"] == "unit_state" and e["state"] == "down")
    check(rc == 0, "SIGTERM: exit 0, got %d" % rc)
    lines, units = final_stats(events)
    check(sorted(lines) == ["bus"] and sorted(units) == ["a", "b", "c"],
          "the line's and its units' final statistics")
    rc, _ = stop_after(ctx, site, signal.SIGINT,
                       lambda e: e["event"] == "unit_state" and e["state"] == "down")
    check(rc == 2, "Ctrl-C while a unit's last cycle failed: exit 2, got %d" % rc)
    rc, _ = stop_after(ctx, ctx.example("site", "room-3.yaml"), signal.SIGINT,
                       lambda e: e["event"] == "snapshot" and e["cycle"] == 2)
    check(rc == 0, "Ctrl-C on a healthy site: exit 0, got %d" % rc)


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()), WAIT, context=Context))
