#!/usr/bin/env python3
"""End-to-end checks of kt9-host's monitoring outputs against the built-in
simulated unit: /metrics fetched with curl during a run and checked with
promtool, the Influx line protocol on stdout, and the host's log levels.

Usage: outputs_e2e.py --bin DIR --source DIR CASE

Every wait is bounded; a failed check exits with status 1.
"""
import json
import math
import os
import re
import signal
import socket
import subprocess
import sys
import time

import e2e_harness
from e2e_harness import LiveHost, check

WAIT = 20  # seconds any single step may take


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)",?')


def samples(text):
    """(name, labels, value) of each sample of the text exposition format."""
    found = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        match = SAMPLE.match(line)
        check(match, "no sample line: " + line)
        labels = {key: re.sub(r'\\(.)', lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), value)
                  for key, value in LABEL.findall(match.group(2) or "")}
        found.append((match.group(1), labels, float(match.group(3))))
    return found


def case_metrics(ctx):
    port = free_port()
    # A long interval: the unit's values stay those of the first round while /metrics is read.
    run = LiveHost(ctx, "--metrics", "127.0.0.1:%d" % port, "--cycles", "0",
                   "--interval", "30", "--stats-every", "1")

    def event(name):
        return run.until(lambda e: e["event"] == name, "a %s event" % name)

    try:
        start = event("start")
        snapshot = event("snapshot")
        event("stats")  # the line's; the unit's follow
        stats = event("stats")
        fetched = subprocess.run(["curl", "-sS", "--max-time", str(WAIT),
                                  "http://127.0.0.1:%d/metrics" % port],
                                 capture_output=True, text=True, timeout=WAIT, check=False)
    finally:
        rc = run.stop(signal.SIGTERM)
    check(rc == 0, "SIGTERM ends the run with 0, got %d: %s" % (rc, run.errors()))
    check(fetched.returncode == 0, "curl: " + fetched.stderr)
    text = fetched.stdout
    promtool = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True,
                              text=True, timeout=WAIT, check=False)
    check(promtool.returncode == 0, "promtool: " + promtool.stdout + promtool.stderr)

    found = samples(text)
    unit = start.get("unit", "unit")

    def values(name):
        return {(s[1].get("name"), s[1].get("id")): s[2] for s in found
                if s[0] == name and s[1].get("unit") == unit}

    ids = {"AI": {}, "ALARM": {}}  # of the signal map file the unit loads
    with open(start["map"], encoding="utf-8") as signal_map:
        section = None
        for line in signal_map:
            entry = re.match(r'\s+"(.+)": "(\d+)(?:,.*)?"$', line)
            if re.match(r"(AI|ALARM):", line):
                section = line.split(":")[0]
            elif entry and section:
                ids[section][entry.group(1)] = entry.group(2)
    data = snapshot["data"]
    numbers = {key: value for key, value in data.items()
               if isinstance(value, (int, float)) and not isinstance(value, bool)}
    signals = values("kt9_signal")
    check(len(signals) == len(numbers) > 0,
          "one kt9_signal per numeric reading, none for text: %d of %d" % (len(signals), len(numbers)))
    for key, value in numbers.items():
        shown = signals.get((key, ids["AI"].get(key, "")))
        check(shown is not None and math.isclose(shown, value, rel_tol=1e-12),
              "%s: %s in /metrics, %s in the snapshot" % (key, shown, value))
    alarms = values("kt9_alarm_active")
    check(alarms == {(name, ids["ALARM"].get(name, "")): float(active)
                     for name, active in data["AlertArray"].items()},
          "kt9_alarm_active is the snapshot's AlertArray")
    check(values("kt9_unit_up") == {(None, None): 1.0}, "the unit is up")
    last_round = values("kt9_last_round_timestamp_seconds").get((None, None), 0)
    check(abs(last_round - time.time()) < 2 * WAIT, "last round at %s" % last_round)
    check(stats.get("unit") == unit, "the unit's own stats: %s" % stats)
    for name in ("requests", "answers", "timeouts", "crc_errors", "exceptions", "wrong_slave",
                 "bad_length", "echo_faults", "retries", "link_downs", "skipped_cycles",
                 "cycles", "failed_cycles", "times_down", "sweeps_missed"):
        counter = values("kt9_%s_total" % name).get((None, None))
        check(counter == stats[name], "kt9_%s_total %s, stats %s" % (name, counter, stats[name]))
    check(stats["answers"] > 0, "the unit answered")


def case_metrics_busy(ctx):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        run = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--metrics", str(port),
                              "--json", "--cycles", "1", "--interval", "0"],
                             capture_output=True, text=True, timeout=WAIT, cwd=ctx.tmp,
                             check=False)
    check(run.returncode == 1 and "--metrics 127.0.0.1:%d: cannot listen" % port in run.stderr
          and run.stdout == "", "a port in use is a set-up error: %d %s %s"
          % (run.returncode, run.stderr, run.stdout))
    for bad in ("localhost:9100", "127.0.0.1:70000", "127.0.0.1"):
        run = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--metrics", bad],
                             capture_output=True, text=True, timeout=WAIT, cwd=ctx.tmp,
                             check=False)
        check(run.returncode == 1 and run.stdout == "", "--metrics %s: exit %d"
              % (bad, run.returncode))


def unescape_split(text, separator):
    """`text` cut at each `separator` that no backslash escapes; escapes kept."""
    parts, current, escaped = [], "", False
    for char in text:
        if escaped:
            current += char
            escaped = False
        elif char == "\\":
            current += char
            escaped = True
        elif char == separator:
            parts.append(current)
            current = ""
        else:
            current += char
    parts.append(current)
    return parts


def unescape(text):
    return re.sub(r'\\([, =])', r'\1', text)


def parse_influx(line):
    """(measurement, tags, fields, timestamp) of one line; checks the escapes."""
    head, fields, stamp = unescape_split(line, " ")
    measurement, *tag_texts = unescape_split(head, ",")
    tags = {}
    for tag in tag_texts:
        key, value = unescape_split(tag, "=")
        tags[unescape(key)] = unescape(value)
    parsed = {}
    for field in unescape_split(fields, ","):
        key, value = unescape_split(field, "=")
        check(unescape(key) not in parsed, "field %s twice" % key)
        parsed[unescape(key)] = value
    check(re.fullmatch(r"\d{19}", stamp), "no nanosecond time: " + stamp)
    return measurement, tags, parsed, int(stamp)


def case_influx(ctx):
    scenario = os.path.join(ctx.source, "examples", "scenarios", "return-air-alarm.yaml")
    args = ["--cycles", "3", "--interval", "0", "--scenario", scenario]
    before = time.time_ns()
    influx = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--influx", *args],
                            capture_output=True, timeout=WAIT, cwd=ctx.tmp, check=False)
    after = time.time_ns()
    check(influx.returncode == 0, "exit %d: %s" % (influx.returncode, influx.stderr))
    reference = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--json", *args],
                               capture_output=True, text=True, timeout=WAIT, cwd=ctx.tmp,
                               check=False)
    snapshots = [e["data"] for e in map(json.loads, reference.stdout.splitlines())
                 if e["event"] == "snapshot" and e["fresh"]]
    lines = influx.stdout.decode("utf-8").splitlines()  # the Chinese keys are UTF-8
    check(len(lines) == 3 == len(snapshots),
          "one line per round, nothing else: %d lines, %d rounds" % (len(lines), len(snapshots)))
    last = 0
    for line, data in zip(lines, snapshots):
        measurement, tags, fields, stamp = parse_influx(line)
        check(measurement == "kt9" and tags == {"site": "local", "unit": "unit"},
              "measurement and tags: " + line)
        check(before <= stamp <= after and stamp >= last, "round time %d" % stamp)
        last = stamp
        numbers = {key: value for key, value in data.items()
                   if isinstance(value, (int, float)) and not isinstance(value, bool)}
        alarms = {"alarm:" + name: active for name, active in data["AlertArray"].items()}
        check(set(fields) == set(numbers) | set(alarms), "a field per reading and alarm")
        for key, value in numbers.items():
            check(re.fullmatch(r"-?\d+(\.\d+)?(e[-+]\d+)?", fields[key])
                  and float(fields[key]) == value, "%s=%s, %s in the snapshot"
                  % (key, fields[key], value))
        for key, active in alarms.items():
            check(fields[key] == ("true" if active else "false"), "%s=%s" % (key, fields[key]))
    check(any(key.startswith("IF ") for key in fields), "keys with a space are in the test")
    both = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--influx", "--json"],
                          capture_output=True, text=True, timeout=WAIT, cwd=ctx.tmp, check=False)
    check(both.returncode == 1 and both.stdout == "", "--influx with --json is a usage error")


def case_log_levels(ctx):
    port = free_port()
    runs = {}
    for level in ("info", "error"):
        runs[level] = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--log-level", level,
                                      "--metrics", str(port), "--cycles", "1", "--interval", "0",
                                      "--plugin-log", os.devnull],
                                     capture_output=True, timeout=WAIT, cwd=ctx.tmp, check=False)
        check(runs[level].returncode == 0, "exit %d" % runs[level].returncode)
        check(b"\x1b" not in runs[level].stdout + runs[level].stderr,
              "no terminal formatting into pipes")
    check(b"kt9-host: info: serving /metrics on port %d" % port in runs["info"].stderr,
          "info lines carry their level: %s" % runs["info"].stderr)
    check(b"kt9-host: info:" not in runs["error"].stderr, "--log-level error leaves info out")
    check(b"cycle 1" in runs["error"].stdout, "the readable view stays: %s" % runs["error"].stdout)
    bad = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--log-level", "loud"],
                         capture_output=True, text=True, timeout=WAIT, cwd=ctx.tmp, check=False)
    check(bad.returncode == 1, "an unknown level is a usage error")
    unknown = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--unit", "nowhere"],
                             capture_output=True, text=True, timeout=WAIT, cwd=ctx.tmp,
                             check=False)
    check(unknown.returncode == 1
          and "kt9-host: error: --unit nowhere: no such unit" in unknown.stderr,
          "errors carry their level: " + unknown.stderr)


def case_site(ctx):
    """A site's five units on two lines: an Influx line each with the site's
    name, and /metrics keyed by unit with each line's counters."""
    port = free_port()
    site = os.path.join(ctx.source, "examples", "site", "room-3.yaml")
    run = LiveHost(ctx, "--site", site, "--influx", "--metrics", str(port), "--cycles", "0",
                   "--interval", "30", "--stats-every", "1", "--plugin-log", os.devnull,
                   json_lines=False)
    units = {"crac-1", "crac-2", "crac-3", "crac-4", "crac-5"}
    try:
        seen = {}
        deadline = time.monotonic() + WAIT
        while set(seen) != units and time.monotonic() < deadline:
            line = run.line("an Influx line per unit")
            measurement, tags, fields, _ = parse_influx(line.rstrip("\n"))
            check(measurement == "kt9" and tags["site"] == "room-3", "site tag: " + line)
            seen[tags["unit"]] = fields
        check(set(seen) == units, "a line per unit: %s" % sorted(seen))
        # The sweep's stats follow its last unit's round: read until every unit counted.
        deadline = time.monotonic() + WAIT
        while True:
            fetched = subprocess.run(["curl", "-sS", "--max-time", str(WAIT),
                                      "http://127.0.0.1:%d/metrics" % port],
                                     capture_output=True, text=True, timeout=WAIT, check=False)
            counted = {s[1].get("unit") for s in samples(fetched.stdout)
                       if s[0] == "kt9_cycles_total" and s[2] > 0}
            if counted == units or time.monotonic() > deadline:
                break
            time.sleep(0.2)
    finally:
        rc = run.stop(signal.SIGTERM)
    check(rc == 0, "SIGTERM ends the run with 0, got %d: %s" % (rc, run.errors()))
    check(fetched.returncode == 0, "curl: " + fetched.stderr)
    promtool = subprocess.run(["promtool", "check", "metrics"], input=fetched.stdout,
                              capture_output=True, text=True, timeout=WAIT, check=False)
    check(promtool.returncode == 0, "promtool: " + promtool.stdout + promtool.stderr)
    found = samples(fetched.stdout)
    up = {s[1]["unit"]: s[2] for s in found if s[0] == "kt9_unit_up"}
    check(up == {unit: 1.0 for unit in units}, "every unit up: %s" % up)
    lines = {s[1]["unit"]: s[1]["line"] for s in found if s[0] == "kt9_requests_total"}
    check(lines == {"crac-1": "trunk-a", "crac-2": "trunk-a", "crac-3": "trunk-a",
                    "crac-4": "trunk-b", "crac-5": "trunk-b"}, "counters by unit: %s" % lines)
    requests = {s[1]["unit"]: s[2] for s in found if s[0] == "kt9_requests_total"}
    check(all(requests[unit] > 0 for unit in units), "each unit's own counters: %s" % requests)
    cycles = {s[1]["unit"]: s[2] for s in found if s[0] == "kt9_cycles_total"}
    check(set(cycles) == units and all(c >= 1 for c in cycles.values()),
          "each unit's cycles: %s" % cycles)
    thresholds = [s for s in found if s[0] == "kt9_threshold_active"]
    check(thresholds and all(s[1]["unit"] == "crac-4" and s[1]["id"] for s in thresholds),
          "thresholds of the mode 5 unit only: %s" % thresholds)
    for unit in units:
        numbers = {s[1]["name"]: s[2] for s in found
                   if s[0] == "kt9_signal" and s[1]["unit"] == unit}
        shown = {key: float(value) for key, value in seen[unit].items()
                 if not key.startswith("alarm:")}
        check(numbers.keys() == shown.keys() and all(
            math.isclose(numbers[key], shown[key], rel_tol=1e-12) for key in shown),
            "%s: /metrics and the Influx line agree" % unit)


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()),
                              WAIT, errors=(OSError, ValueError)))
