#!/usr/bin/env python3
"""End-to-end checks of kt9-host and kt9-sim over pseudo-terminals.

Usage: e2e.py --bin DIR --source DIR CASE

Each case starts the programs it needs, checks what they print and stops
them again. Every wait is bounded; a failed check exits with status 1.
"""
import json
import os
import re
import select
import signal
import sqlite3
import subprocess
import sys
import threading
import tty

import e2e_harness
from e2e_harness import Failure, LiveHost, check

WAIT = 20  # seconds any single step may take
# A time-out that no answer of kt9-sim comes near, even on a loaded machine
# under a sanitizer: only the faults of a scenario run into it.
SOUND_TIMEOUT_MS = "1000"
# What a unit's stats event has beyond its line's.
UNIT_STATS = ("unit", "cycles", "failed_cycles", "times_down", "sweeps_missed")


class Started:
    """A background process, stopped (SIGTERM, then SIGKILL) on leaving."""

    def __init__(self, args, **kwargs):
        self.process = subprocess.Popen(args, **kwargs)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        e2e_harness.end_process(self.process, WAIT)


def read_line(stream, what):
    ready, _, _ = select.select([stream], [], [], WAIT)
    check(ready, "no output from " + what)
    return stream.readline().strip()


class Sim(e2e_harness.Simulator):
    """kt9-sim on a fresh pty; `path` is the pty to open."""

    def __init__(self, ctx, *args):
        super().__init__(ctx, "--pty", *args)
        self.path = self.pty


class PtyRelay:
    """Two ptys joined like a null-modem cable: what is written to one slave
    side is read on the other. Lets two programs that both open a path talk."""

    def __init__(self):
        self.masters = []
        self.slaves = []
        for _ in range(2):
            master, slave = os.openpty()
            tty.setraw(slave)
            self.masters.append(master)
            self.slaves.append(slave)
        self.paths = [os.ttyname(slave) for slave in self.slaves]
        self.stop_read, self.stop_write = os.pipe()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            ready, _, _ = select.select(self.masters + [self.stop_read], [], [])
            if self.stop_read in ready:
                return
            for index, master in enumerate(self.masters):
                if master in ready:
                    try:
                        data = os.read(master, 4096)
                    except OSError:
                        continue
                    os.write(self.masters[1 - index], data)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.write(self.stop_write, b"x")
        self.thread.join(WAIT)
        for fd in self.masters + self.slaves + [self.stop_read, self.stop_write]:
            os.close(fd)


class HostRun:
    def __init__(self, completed):
        self.rc = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.events = []

    def of(self, name, cycle=None):
        return [e for e in self.events
                if e["event"] == name and (cycle is None or e.get("cycle") == cycle)]


def parse_events(text):
    events = []
    for line in text.splitlines():
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError:
            raise Failure("stdout line is no JSON: " + line)
    return events


def host(ctx, *args, json_lines=True):
    command = [os.path.join(ctx.bin, "kt9-host"), *args]
    if json_lines:
        command.append("--json")
    completed = subprocess.run(command, capture_output=True, text=True, timeout=WAIT,
                               cwd=ctx.tmp, check=False)
    run = HostRun(completed)
    if json_lines:
        run.events = parse_events(completed.stdout)
    return run


def write_settings(ctx, name, line, mode="1"):
    path = os.path.join(ctx.tmp, name)
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"appSetting": {"b_mode": mode}, "frameworkSetting": {"line": line}}, out)
    return path


def mode1_args(ctx):
    return ["--settings", ctx.data("settings-mode1.json"), "--config-dir", ctx.data("map")]


def mbpoll(port, first, count, *values):
    command = ["mbpoll", "-m", "rtu", "-a", "1", "-b", "9600", "-P", "none", "-t", "4",
               "-r", str(first), "-c", str(count), "-0", "-1", "-o", "1", port, *map(str, values)]
    completed = subprocess.run(command, capture_output=True, text=True, timeout=WAIT,
                               check=False)
    check(completed.returncode == 0, "mbpoll failed: " + completed.stdout + completed.stderr)
    return {int(a): int(v) for a, v in re.findall(r"^\[(\d+)\]:\s+(-?\d+)", completed.stdout,
                                                   re.MULTILINE)}


def check_bools(run, name_field, name):
    return {e["cycle"]: e for e in run.events
            if e["event"] == "check_bool" and e[name_field] == name}


# --- cases ------------------------------------------------------------------


def case_snapshot(ctx):
    with Sim(ctx) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "3", "--interval", "0", *mode1_args(ctx))
    check(run.rc == 0, "exit %d: %s" % (run.rc, run.stderr))
    check([e["cycle"] for e in run.of("round")] == [1, 2, 3], "three rounds expected")
    for cycle in (1, 2, 3):
        sends = run.of("send_sp", cycle)
        check(len(sends) == 1 and sends[0]["data_id"] == 5156 and sends[0]["size"] == 551,
              "cycle %d: one record of 551 bytes under 5156 expected: %s" % (cycle, sends))
        check(len(run.of("snapshot", cycle)) == 1, "cycle %d: no snapshot" % cycle)
    data = run.of("snapshot", 3)[0]["data"]
    expected = {"1#回风温度": 23.5, "1#回风湿度": 45.0, "1#出风温度": 16.5, "电压检测": 380.0,
                "监控开关机": "开机", "内风机": "开启", "1#压缩机": "开启", "加热状态": "关闭"}
    for key, value in expected.items():
        check(data.get(key) == value, "%s: %r, expected %r" % (key, data.get(key), value))
    check(not any(data["AlertArray"].values()), "no alarm expected")
    reported = [e for e in run.of("check_threshold", 1) if e["name"] == "1#回风温度"]
    check(len(reported) == 1 and reported[0]["value"] == 23.5 and reported[0]["level"] == 1,
          "the mapped signal goes to the threshold check: %s" % reported)


def case_alarm(ctx):
    scenario = ctx.example("scenarios/return-air-alarm.yaml")
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "3", "--interval", "0", *mode1_args(ctx))
    check(run.rc == 0, "exit %d: %s" % (run.rc, run.stderr))
    calls = check_bools(run, "name", "回风高温告警")
    check(sorted(calls) == [1, 2, 3], "one report per cycle expected: %s" % calls)
    check([calls[c]["active"] for c in (1, 2, 3)] == [False, True, True],
          "raised at cycle 2: %s" % calls)
    raised = calls[2]
    check(raised["id"] == "011300010001" and raised["id2"] == "011300010001"
          and raised["name2"] == "回风高温告警" and raised["level"] == 2 and raised["seq"] == 1,
          "reported with its mapped id: %s" % raised)
    other = check_bools(run, "name", "回风低温告警")
    check(other[2]["seq"] == 2 and not other[2]["active"], "the next mapped alarm: %s" % other)


def case_threshold(ctx):
    scenario = ctx.example("scenarios/temperature-drift.yaml")
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "3", "--interval", "0",
                   "--settings", ctx.data("settings-mode5.json"), "--config-dir",
                   ctx.data("map"))
    check(run.rc == 0, "exit %d: %s" % (run.rc, run.stderr))
    calls = check_bools(run, "id", "1#回风温度")
    check(sorted(calls) == [1, 2, 3], "one report per cycle expected: %s" % calls)
    check([calls[c]["active"] for c in (1, 2, 3)] == [False, False, True],
          "31.2 crosses the limit of 30 at cycle 3: %s" % calls)
    raised = calls[3]
    check(raised["id2"] == "011700010001" and raised["level"] == 2 and raised["seq"] == 1,
          "limit id and level: %s" % raised)
    check(raised["name"].startswith("31.2") and raised["name2"].startswith("当前值31.2")
          and raised["name2"].endswith("高于阈值:30"), "alarm text: %s" % raised)
    check(calls[2]["name2"] == "", "no alarm text below the limit: %s" % calls[2])
    check(not check_bools(run, "name", "回风高温告警"), "no built-in alarm checks in mode 5")


def case_write(ctx):
    with Sim(ctx) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "1", "--interval", "0",
                   "--write", "768=250", "--write-multi", "770=520,60", *mode1_args(ctx))
        registers = mbpoll(sim.path, 768, 4)
    check(run.rc == 0, "exit %d: %s" % (run.rc, run.stderr))
    writes = [(e["code"], e["result"]) for e in run.of("write")]
    check(writes == [(206, 1), (210, 1)], "both writes echoed: %s" % writes)
    check(registers == {768: 250, 769: 10, 770: 520, 771: 60},
          "the unit holds the written values: %s" % registers)
    refused = ctx.write("refused.yaml", "steps:\n  - cycle: 1\n    fault: exception\n"
                        "    register: 770\n")
    run = host(ctx, "--scenario", refused, "--cycles", "1", "--write-multi", "770=1,2",
               *mode1_args(ctx), json_lines=False)
    check(run.rc == 2 and "error        write 770+2: exception answer, code 4" in run.stdout,
          "a refused write is shown with its request: %d %s" % (run.rc, run.stdout))


def case_silent(ctx):
    master, slave = os.openpty()
    try:
        tty.setraw(slave)
        run = host(ctx, "--port", os.ttyname(slave), "--cycles", "2", "--interval", "0",
                   "--timeout-ms", "100", *mode1_args(ctx))
    finally:
        os.close(master)
        os.close(slave)
    check(run.rc == 2, "exit 2 expected, got %d: %s" % (run.rc, run.stderr))
    for cycle in (1, 2):
        errors = run.of("error", cycle)
        check(len(errors) == 1 and errors[0]["what"] == "response time-out",
              "cycle %d: one time-out expected: %s" % (cycle, errors))
        check(run.of("snapshot", cycle)[0]["data"] is None, "no data without an answer")
    check(not run.of("send_sp"), "nothing may be sent without an answer")


def case_line_faults(ctx):
    scenario = ctx.example("scenarios/line-faults.yaml")
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "6", "--interval", "0",
                   "--timeout-ms", SOUND_TIMEOUT_MS, *mode1_args(ctx))
    check(run.rc == 2, "exit 2 expected, got %d: %s" % (run.rc, run.stderr))
    expected = {2: "exception answer, code 4", 3: "bad CRC", 4: "response time-out",
                5: "answer from slave 2, expected 1"}
    for cycle in range(1, 7):
        errors = [e["what"] for e in run.of("error", cycle)]
        sent = len(run.of("send_sp", cycle))
        if cycle in expected:
            check(errors == [expected[cycle]] and sent == 0,
                  "cycle %d: %s expected, got %s" % (cycle, expected[cycle], errors))
        else:
            check(not errors and sent == 1, "cycle %d: a sound cycle expected: %s" % (cycle, errors))


def case_mbpoll(ctx):
    with Sim(ctx) as sim:
        air = mbpoll(sim.path, 256, 21)
        on_off = mbpoll(sim.path, 1024, 1)
        alarms = mbpoll(sim.path, 1280, 8)
    check(len(air) == 21 and air[256] == 235 and air[261] == 165 and air[269] == 450,
          "return and supply air: %s" % air)
    check(on_off == {1024: 21}, "unit switched on: %s" % on_off)
    check(set(alarms.values()) == {0}, "no alarm: %s" % alarms)


def case_pymodbus(ctx):
    python = ctx.python
    with PtyRelay() as relay, Started([python, os.path.join(os.path.dirname(__file__),
                                                            "pymodbus_slave.py"),
                                       "--port", relay.paths[0]]):
        # The slave is ready once it answers; mbpoll waits a second per try.
        for _ in range(WAIT):
            try:
                probe = mbpoll(relay.paths[1], 1024, 1)
                break
            except Failure:
                continue
        else:
            raise Failure("the pymodbus slave never answered")
        check(probe == {1024: 23}, "pymodbus image: %s" % probe)
        run = host(ctx, "--port", relay.paths[1], "--cycles", "2", "--interval", "0",
                   "--timeout-ms", "2000", *mode1_args(ctx))
    check(run.rc == 0, "exit %d: %s %s" % (run.rc, run.stderr, run.events))
    data = run.of("snapshot", 1)[0]["data"]
    check(abs(data["1#回风温度"] - 25.1) < 1e-5 and data["1#回风湿度"] == 60.0
          and data["1#出风温度"] == 18.0, "pymodbus readings: %s" % data)
    check(data["监控开关机"] == "关机" and data["内风机"] == "开启", "pymodbus states")
    calls = check_bools(run, "name", "回风低温告警")
    check(calls[1]["active"] and calls[1]["id"] == "011300020001", "pymodbus alarm: %s" % calls)


def case_history(ctx):
    database = os.path.join(ctx.tmp, "history.db")
    first = host(ctx, "--history", database, "--cycles", "1", "--interval", "0",
                 *mode1_args(ctx))
    check(first.rc == 0 and not first.of("round", 0), "a new history has nothing to load")
    second = host(ctx, "--history", database, "--cycles", "1", "--interval", "0",
                  *mode1_args(ctx))
    check(second.rc == 0, "exit %d: %s" % (second.rc, second.stderr))
    check(len(second.of("send_sp", 0)) == 1, "the stored record goes out before cycle 1")
    check(second.of("snapshot", 0)[0]["data"]["1#回风温度"] == 23.5,
          "a snapshot exists before the first cycle")
    with sqlite3.connect(database) as db:
        rows = db.execute("SELECT data_id, length(record) FROM history").fetchall()
    check(rows == [(12, 551)] * 3, "cycle, reload and cycle stored: %s" % rows)


def case_interrupt(ctx):
    command = [os.path.join(ctx.bin, "kt9-host"), "--json", "--cycles", "0", "--interval",
               "0.2"]
    with Started(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                 cwd=ctx.tmp) as started:
        while json.loads(read_line(started.process.stdout, "kt9-host"))["event"] != "snapshot":
            pass
        started.process.send_signal(signal.SIGINT)
        rc = started.process.wait(timeout=WAIT)
    check(rc == 0, "Ctrl-C ends cleanly, got exit %d" % rc)


def case_defaults(ctx):
    run = host(ctx, json_lines=False)
    check(run.rc == 0, "exit %d: %s" % (run.rc, run.stderr))
    cycles = [line for line in run.stdout.splitlines() if line.startswith("cycle ")]
    check(len(cycles) == 3, "three cycles of readings: %s" % run.stdout)
    check("23.5 °C" in run.stdout and "45.0 %RH" in run.stdout, "readings shown")


def case_which_line(ctx):
    with Sim(ctx) as sim:
        settings = write_settings(ctx, "port.json", {"port": sim.path, "slave": 1})
        run = host(ctx, "--settings", settings, "--config-dir", ctx.data("map"), "--cycles", "1",
                   "--interval", "0")
        check(run.rc == 0, "exit %d: %s" % (run.rc, run.stderr))
        start = run.events[0]
        check(start["event"] == "start" and start["port"] == sim.path
              and start["simulated"] is False, "the settings' port is polled: %s" % start)
        check(len(run.of("send_sp", 1)) == 1, "a record from the unit on the settings' port")
    missing = write_settings(ctx, "missing.json", {"port": os.path.join(ctx.tmp, "ttyUSB9")})
    run = host(ctx, "--settings", missing, "--cycles", "1", "--interval", "0")
    check(run.rc == 1 and "ttyUSB9: cannot open" in run.stderr and not run.events,
          "a port that cannot be opened is a set-up error: %d %s" % (run.rc, run.stderr))
    run = host(ctx, "--settings", missing, "--sim", "--cycles", "1", "--interval", "0")
    check(run.rc == 0 and run.events[0]["simulated"] is True
          and run.events[0]["port"].startswith("/dev/pts/"),
          "--sim polls the built-in unit: %d %s" % (run.rc, run.events[:1]))
    run = host(ctx, "--settings", missing, "--sim", "--port", "/dev/null")
    check(run.rc == 1, "--sim and --port exclude each other: %d" % run.rc)


def case_start(ctx):
    run = host(ctx, "--cycles", "1", "--interval", "0", "--settings",
               ctx.data("settings-mode1.json"), "--config-dir", ctx.data("map"),
               "--baud", "19200", "--parity", "even", "--slave", "1", "--timeout-ms", "500",
               "--retries", "2")
    check(run.rc == 0, "exit %d: %s" % (run.rc, run.stderr))
    version = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--version"],
                             capture_output=True, text=True, check=True).stdout.strip()
    start = run.events[0]
    expected = {"event": "start", "simulated": True, "baud": 19200, "parity": "E",
                "data_bits": 8, "stop_bits": 1, "slave": 1, "timeout_ms": 500, "retries": 2,
                "version": version, "echo": False, "rs485": "off", "mode": 1,
                "map": os.path.realpath(ctx.data("map/ini/kt9_rs.yaml"))}
    for key, value in expected.items():
        check(start.get(key) == value, "start %s: %r, expected %r" % (key, start.get(key), value))
    check(sum(e["event"] == "start" for e in run.events) == 1, "one start event")
    run = host(ctx, "--cycles", "1", "--interval", "0", "--settings",
               ctx.data("settings-mode5.json"))
    check(run.events[0]["map"] is None, "no map outside mode 1: %s" % run.events[0])
    empty = os.path.join(ctx.tmp, "empty")
    os.mkdir(empty)
    run = host(ctx, "--cycles", "1", "--interval", "0", "--config-dir", empty, json_lines=False)
    lines = run.stdout.splitlines()
    check(lines[0].startswith("kt9-host %s on the built-in simulated unit at /dev/pts/" % version),
          "the readable view names the line first: %s" % lines[:1])
    check(any("without a signal map file: no alarm will be reported" in line
              for line in lines[:3]), "mode 1 without a map is warned about: %s" % lines[:3])


def case_exit_codes(ctx):
    quick = ["--cycles", "1", "--interval", "0"]
    runs = [
        ("--help", ["--help"], 0),
        ("--version", ["--version"], 0),
        ("an unknown option", ["--no-such-option"], 1),
        ("a value out of range", ["--slave", "300"], 1),
        ("a baud rate no port takes", ["--baud", "12345"], 1),
        ("a malformed --write", ["--write", "768"] + quick, 1),
        ("a plug-in that cannot be loaded", ["--plugin", "/nonexistent.so"] + quick, 1),
        ("a port that cannot be opened", ["--port", "/nonexistent/tty"] + quick, 1),
        ("RS-485 on a port without it", ["--sim", "--rs485", "rts-on-send"] + quick, 1),
        ("a trace file that cannot be made", ["--trace", "/nonexistent/trace"] + quick, 1),
        ("a sound run", quick, 0),
    ]
    for what, args, expected in runs:
        run = host(ctx, *args, json_lines=False)
        check(run.rc == expected, "%s: exit %d, expected %d" % (what, run.rc, expected))
    master, slave = os.openpty()
    try:
        tty.setraw(slave)
        run = host(ctx, "--port", os.ttyname(slave), "--timeout-ms", "50", *quick)
        check(run.rc == 2, "a failed cycle: exit %d" % run.rc)
        for sig, expected in ((signal.SIGINT, 2), (signal.SIGTERM, 0)):
            with LiveHost(ctx, "--port", os.ttyname(slave), "--timeout-ms", "50", "--cycles", "0",
                          "--interval", "0.1") as live:
                live.until(lambda e: e["event"] == "snapshot", "a failed cycle")
                rc = live.stop(sig)
            check(rc == expected, "signal %d after a failed cycle: exit %d, expected %d"
                  % (sig, rc, expected))
    finally:
        os.close(master)
        os.close(slave)
    with LiveHost(ctx, "--cycles", "0", "--interval", "0.1") as live:
        live.until(lambda e: e["event"] == "snapshot", "a sound cycle")
        rc = live.stop(signal.SIGINT)
    check(rc == 0, "Ctrl-C after a sound cycle: exit %d" % rc)


def case_two_hosts(ctx):
    with Sim(ctx) as sim, LiveHost(ctx, "--port", sim.path, "--cycles", "0", "--interval",
                                   "0.1", *mode1_args(ctx)) as first:
        first.until(lambda e: e["event"] == "snapshot", "the first host's cycle")
        second = host(ctx, "--port", sim.path, "--cycles", "1", *mode1_args(ctx))
        check(second.rc == 1 and "in use by another" in second.stderr and not second.events,
              "the second host on the port: exit %d, %s" % (second.rc, second.stderr))
        check(first.stop(signal.SIGINT) == 0, "the first host polls on")


FAULT_SCENARIO = """
steps:
  - cycle: 2
    fault: exception
    register: 1280
  - cycle: 3
    fault: busy
    register: 1024
  - cycle: 4
    fault: garbled
    register: 1280
  - cycle: 5
    fault: silence
    register: 298
  - cycle: 6
    fault: truncated
    register: 1280
  - cycle: 7
    fault: wrong_slave
    register: 768
"""

# cycle: fault, exception code, register, count
FAULT_EVENTS = {2: ("exception", 4, 1280, 75), 3: ("exception", 6, 1024, 1),
                4: ("crc", None, 1280, 75), 5: ("timeout", None, 298, 6),
                6: ("timeout", None, 1280, 75), 7: ("wrong_slave", None, 768, 8)}


def case_fault_fields(ctx):
    scenario = os.path.join(ctx.tmp, "faults.yaml")
    with open(scenario, "w", encoding="utf-8") as out:
        out.write(FAULT_SCENARIO)
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "8", "--interval", "0",
                   "--timeout-ms", SOUND_TIMEOUT_MS, *mode1_args(ctx))
    check(run.rc == 2, "exit 2 expected, got %d: %s" % (run.rc, run.stderr))
    for cycle in range(1, 9):
        errors = run.of("error", cycle)
        if cycle not in FAULT_EVENTS:
            check(not errors, "cycle %d is sound: %s" % (cycle, errors))
            continue
        fault, code, register, count = FAULT_EVENTS[cycle]
        check(len(errors) == 1, "cycle %d: one error: %s" % (cycle, errors))
        error = errors[0]
        check(error["fault"] == fault and error["register"] == register
              and error["count"] == count and error["function"] == 3,
              "cycle %d: %s at %d+%d expected: %s" % (cycle, fault, register, count, error))
        check(error.get("exception_code") == code, "cycle %d: exception code %s" % (cycle, error))
    stats = run.of("stats")
    check(len(stats) == 2 and all(s["final"] for s in stats) and "unit" not in stats[0]
          and stats[1]["unit"] == "unit", "the line's final stats, then the unit's: %s" % stats)
    stats, own = stats
    # The lone unit has every exchange of the line, and its cycles besides.
    check({k: v for k, v in own.items() if k not in UNIT_STATS} == stats,
          "the unit's exchanges are the line's: %s" % own)
    check((own["cycles"], own["failed_cycles"], own["times_down"], own["sweeps_missed"])
          == (8, len(FAULT_EVENTS), 0, 0), "the unit's cycles: %s" % own)
    expected = {"timeouts": 2, "crc_errors": 1, "exceptions": 2, "wrong_slave": 1,
                "bad_length": 0, "echo_faults": 0, "retries": 0, "link_downs": 0,
                "skipped_cycles": 0}
    for key, value in expected.items():
        check(stats[key] == value, "stats %s: %s, expected %s" % (key, stats[key], value))
    sent = sum(1 for _ in run.of("send_sp"))
    check(stats["requests"] == stats["answers"] + 4, "every try but the four without an answer "
          "was answered (exceptions are answers): %s" % stats)
    check(sent == 2, "two sound cycles ship a record: %d" % sent)
    latency = stats["latency_ms"]
    check(0 < latency["min"] <= latency["p50"] <= latency["p99"] <= latency["max"],
          "latency figures in order: %s" % latency)

    with Sim(ctx, "--scenario", scenario) as sim:
        readable = host(ctx, "--port", sim.path, "--cycles", "4", "--interval", "0",
                        "--timeout-ms", SOUND_TIMEOUT_MS, *mode1_args(ctx), json_lines=False)
    check("error        read 1280+75: bad CRC" in readable.stdout,
          "the readable view names the request: %s" % readable.stdout)
    check("summary" in readable.stdout.splitlines()[-1], "a summary at the end")


def case_stale(ctx):
    scenario = os.path.join(ctx.tmp, "silence.yaml")
    with open(scenario, "w", encoding="utf-8") as out:
        out.write("steps:\n  - cycle: 2\n    fault: silence\n    register: 1280\n")
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "3", "--interval", "0.2",
                   "--timeout-ms", SOUND_TIMEOUT_MS, *mode1_args(ctx))
    snapshots = {e["cycle"]: e for e in run.of("snapshot")}
    rounds = {e["cycle"]: e["time"] for e in run.of("round")}
    check(snapshots[1]["fresh"] and snapshots[1]["round_time"] == rounds[1],
          "cycle 1 completes a round: %s" % snapshots[1])
    stale = snapshots[2]
    check(not stale["fresh"] and stale["round_time"] == rounds[1] and stale["age_s"] >= 0.2
          and stale["data"]["1#回风温度"] == 23.5,
          "cycle 2 shows the readings of cycle 1 as old: %s" % {k: stale[k] for k in
                                                              ("fresh", "round_time", "age_s")})
    check(snapshots[3]["fresh"] and snapshots[3]["round_time"] == rounds[3],
          "cycle 3 completes a round again")
    with Sim(ctx, "--scenario", scenario) as sim:
        readable = host(ctx, "--port", sim.path, "--cycles", "2", "--interval", "0",
                        "--timeout-ms", SOUND_TIMEOUT_MS, *mode1_args(ctx), json_lines=False)
    check(re.search(r"old readings +of the last round, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, "
                    r"\d+\.\d s ago", readable.stdout),
          "the readable view marks old readings: %s" % readable.stdout)


TRACE_LINE = re.compile(r"^\d+\.\d{3} ([<>])((?: [0-9a-f]{2})+| \(nothing\))(?:  (.+))?$")


def case_trace(ctx):
    scenario = os.path.join(ctx.tmp, "garbled.yaml")
    with open(scenario, "w", encoding="utf-8") as out:
        out.write("steps:\n  - cycle: 2\n    fault: garbled\n    register: 1280\n")
    trace = os.path.join(ctx.tmp, "trace.txt")
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "2", "--interval", "0",
                   "--trace", trace, *mode1_args(ctx))
    check(run.rc == 2, "exit %d" % run.rc)
    with open(trace, encoding="utf-8") as lines:
        parsed = [TRACE_LINE.match(line.rstrip("\n")) for line in lines]
    check(all(parsed), "every line is a trace line")
    frames = [(m.group(1), m.group(2).split(), m.group(3)) for m in parsed]
    check(frames[0][0] == ">" and frames[0][1] == "01 03 01 00 00 15 85 f9".split(),
          "the first request: %s" % (frames[0],))
    clean = frames[:20]
    check([f[0] for f in clean] == [">", "<"] * 10
          and all(f[2] == "ok" for f in clean if f[0] == "<"),
          "a clean cycle: ten requests, ten answers ok: %s" % clean)
    bad = [f for f in frames if f[2] == "crc"]
    check(len(bad) == 1 and bad[0][1][:3] == ["01", "03", "96"],
          "the garbled answer to 1280+75: %s" % bad)
    check(all(f[2] is None for f in frames if f[0] == ">"), "requests carry no verdict")
    quiet = host(ctx, "--cycles", "1", "--interval", "0", "--settings",
                 ctx.data("settings-mode1.json"), "--config-dir", ctx.data("map"))
    check(not any(TRACE_LINE.match(line) for line in quiet.stderr.splitlines()),
          "nothing is traced unless asked")


def case_link(ctx):
    link = os.path.join(ctx.tmp, "kt9-link")
    # The lost unit shows as a hang-up, not as a time-out: a long time-out
    # keeps a loaded machine's slow answer from passing for an error.
    with Sim(ctx, "--pty-link", link) as first, \
            LiveHost(ctx, "--port", link, "--cycles", "0", "--interval", "0.1",
                     "--timeout-ms", SOUND_TIMEOUT_MS, *mode1_args(ctx)) as live:
        live.until(lambda e: e["event"] == "snapshot" and e["fresh"], "a sound cycle")
        first.process.kill()
        first.process.wait(timeout=WAIT)
        down = live.until(lambda e: e["event"] == "link", "the link going down")
        check(down["state"] == "down" and down["port"] == link, "link down: %s" % down)
        with Sim(ctx, "--pty-link", link):
            up = live.until(lambda e: e["event"] == "link", "the link coming back")
            check(up["state"] == "up", "link up: %s" % up)
            after = live.events.index(up)
            for _ in range(2):
                live.until(lambda e: e["event"] == "snapshot", "a cycle after the link is back")
            fresh = [e for e in live.events[after:] if e["event"] == "snapshot"]
            check(all(e["fresh"] for e in fresh), "clean cycles after the link is back: %s"
                  % [e["fresh"] for e in fresh])
            check(not [e for e in live.events[after:] if e["event"] == "error"],
                  "no error after the link is back")
            rc = live.stop(signal.SIGINT)
    check(rc == 0, "Ctrl-C after a sound cycle: exit %d" % rc)
    stats = [e for e in live.events if e["event"] == "stats" and "unit" not in e][-1]
    check(stats["link_downs"] == 1, "one link loss counted: %s" % stats)


def case_settings_error(ctx):
    master, slave = os.openpty()
    try:
        tty.setraw(slave)
        os.set_blocking(master, False)
        settings = write_settings(ctx, "bad.json", {"port": os.ttyname(slave), "slave": 300,
                                                    "baudrat": 9600})
        run = host(ctx, "--settings", settings, "--cycles", "1", "--interval", "0")
        try:
            sent = os.read(master, 4096)
        except BlockingIOError:
            sent = b""
    finally:
        os.close(master)
        os.close(slave)
    check(run.rc == 1 and not run.events, "bad settings: exit %d, %s" % (run.rc, run.events))
    check(sent == b"", "no request may leave: %r" % sent)
    named = [settings + ": frameworkSetting.line.slave: expected an integer from 1 to 247",
             settings + ": frameworkSetting.line.baudrat: unknown setting"]
    for problem in named:
        check(problem in run.stderr, "not named: %s in %s" % (problem, run.stderr))
    checked = host(ctx, "--check-config", "--settings", settings, json_lines=False)
    check(checked.rc == 1 and all(problem in checked.stdout for problem in named),
          "--check-config names the same problems: %s" % checked.stdout)


def trace_frames(path):
    with open(path, encoding="utf-8") as lines:
        parsed = [TRACE_LINE.match(line.rstrip("\n")) for line in lines]
    check(all(parsed), "every line of %s is a trace line" % path)
    return [(float(m.group(0).split()[0]), m.group(1), m.group(2).split(), m.group(3))
            for m in parsed]


def case_late(ctx):
    # 1280+75 answers after the time-out and its own 161 ms on the wire, half
    # a time-out into the next request (256+21 of the next cycle), which
    # expects another count, so a late answer taken for it would show.
    scenario = ctx.write("late.yaml", "steps:\n  - cycle: 2\n    fault: late\n"
                         "    delay_ms: 1500\n    register: 1280\n"
                         "  - cycle: 4\n    fault: slow\n    delay_ms: 50\n")
    trace = os.path.join(ctx.tmp, "late.txt")
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "5", "--interval", "0",
                   "--timeout-ms", SOUND_TIMEOUT_MS, "--trace", trace, *mode1_args(ctx))
    check(run.rc == 2, "exit %d: %s" % (run.rc, run.stderr))
    errors = run.of("error", 2)
    check(len(errors) == 1 and errors[0]["fault"] == "timeout" and errors[0]["register"] == 1280
          and errors[0]["count"] == 75, "cycle 2: the late answer times out: %s" % errors)
    for error in run.of("error", 3):
        check(error["fault"] == "bad_length" and error["register"] == 256,
              "cycle 3 may only refuse the late answer: %s" % error)
    for cycle in (4, 5):
        check(not run.of("error", cycle) and len(run.of("send_sp", cycle)) == 1,
              "cycle %d is sound (a slow answer within the time-out): %s"
              % (cycle, run.of("error", cycle)))
    for snapshot in run.of("snapshot"):
        check(snapshot["data"]["1#回风温度"] == 23.5, "no reading from a wrong answer")
    request = None
    refused = 0
    for _, direction, data, verdict in trace_frames(trace):
        if direction == ">":
            request = data
        elif verdict == "ok":
            check(int(data[2], 16) == 2 * int(request[4] + request[5], 16),
                  "an answer taken for a request of another count: %s for %s" % (data, request))
        elif verdict in ("dropped", "bad_length") and data[:3] == ["01", "03", "96"]:
            refused += 1
    check(refused == 1, "the late answer is dropped or refused once: %d" % refused)


def case_trickle(ctx):
    # 256+21 answers a byte every 200 ms, each well within the time-out of
    # the one before: the whole answer would take over 9 s. The time-out is
    # long enough that the sound cycle before never meets it.
    scenario = ctx.write("trickle.yaml", "steps:\n  - cycle: 2\n    fault: trickle\n"
                         "    delay_ms: 200\n    register: 256\n")
    trace = os.path.join(ctx.tmp, "trickle.txt")
    timeout_ms = 1000
    # What a loaded machine may add before the host notices its deadline.
    lateness_ms = 1500
    with Sim(ctx, "--scenario", scenario) as sim:
        run = host(ctx, "--port", sim.path, "--cycles", "2", "--interval", "0",
                   "--timeout-ms", str(timeout_ms), "--trace", trace, *mode1_args(ctx))
    check(run.rc == 2, "exit %d: %s" % (run.rc, run.stderr))
    errors = run.of("error", 2)
    check(len(errors) == 1 and errors[0]["fault"] == "timeout" and errors[0]["register"] == 256
          and errors[0]["count"] == 21, "the trickled answer times out: %s" % errors)
    frames = trace_frames(trace)
    ended = [i for i, f in enumerate(frames) if f[3] == "timeout"]
    check(len(ended) == 1 and frames[ended[0] - 1][1] == ">" and frames[ended[0]][2],
          "one time-out with the bytes that came: %s" % frames[-2:])
    took = frames[ended[0]][0] - frames[ended[0] - 1][0]
    check(timeout_ms <= took < timeout_ms + lateness_ms,
          "no byte extends the deadline: the exchange took %.0f ms" % took)


def case_echo(ctx):
    scenario = ctx.write("echo.yaml", "steps:\n  - cycle: 1\n    fault: echo\n"
                         "    cycles: 0\n")
    with Sim(ctx, "--scenario", scenario) as sim:
        clean = host(ctx, "--port", sim.path, "--cycles", "2", "--interval", "0", "--echo",
                     "--write", "768=250", *mode1_args(ctx))
        failing = host(ctx, "--port", sim.path, "--cycles", "2", "--interval", "0",
                       "--timeout-ms", SOUND_TIMEOUT_MS, *mode1_args(ctx))
    check(clean.rc == 0 and not clean.of("error") and len(clean.of("send_sp")) == 2
          and clean.events[0]["echo"] is True,
          "--echo polls cleanly: %d %s" % (clean.rc, clean.of("error")))
    check([(e["code"], e["result"]) for e in clean.of("write")] == [(206, 1)],
          "a write through the echo: %s" % clean.of("write"))
    with Sim(ctx, "--scenario", scenario) as sim:
        settings = write_settings(ctx, "echo.json", {"port": sim.path, "echo": True})
        configured = host(ctx, "--settings", settings, "--config-dir", ctx.data("map"),
                          "--cycles", "2", "--interval", "0", "--stats-every", "1")
    check(configured.rc == 0 and configured.events[0]["echo"] is True
          and not configured.of("error"), "\"echo\" in the settings: %s" % configured.stderr)
    check([(e["cycle"], e["final"], e.get("unit")) for e in configured.of("stats")]
          == [(1, False, None), (1, False, "unit"), (2, False, None), (2, False, "unit"),
              (2, True, None), (2, True, "unit")],
          "the line's and the unit's stats every cycle and at the end: %s"
          % configured.of("stats"))
    check(failing.rc == 2, "without --echo the cycles fail: %d" % failing.rc)
    for cycle in (1, 2):
        errors = failing.of("error", cycle)
        check(len(errors) == 1 and errors[0]["fault"] == "echo" and errors[0]["register"] == 256
              and "--echo" in errors[0]["what"], "cycle %d: an echo fault: %s" % (cycle, errors))
    stats = failing.of("stats")[0]
    check(stats["echo_faults"] == 2, "two echo faults counted: %s" % stats)


def case_utf8(ctx):
    mapdir = os.path.join(ctx.tmp, "latin1")
    os.makedirs(os.path.join(mapdir, "ini"))
    with open(os.path.join(mapdir, "ini", "kt9_rs.ini"), "wb") as out:
        out.write("[AI]\n1#回风温度=011100010001,1#回风温度\n[ALARM]\n".encode("utf-8")
                  + "回风高温告警".encode("utf-8") + b"=0113000100\xe9\n")
    completed = subprocess.run([os.path.join(ctx.bin, "kt9-host"), "--json", "--cycles", "1",
                                "--interval", "0", "--settings", ctx.data("settings-mode1.json"),
                                "--config-dir", mapdir, "--plugin-log", os.devnull],
                               capture_output=True, timeout=WAIT, cwd=ctx.tmp, check=False)
    check(completed.returncode == 0, "exit %d" % completed.returncode)
    try:
        events = parse_events(completed.stdout.decode("utf-8"))
    except UnicodeDecodeError as error:
        raise Failure("the JSON lines are not UTF-8: %s" % error)
    alarm = [e for e in events if e["event"] == "check_bool" and e["name"] == "回风高温告警"]
    check(len(alarm) == 1 and alarm[0]["id"] == "0113000100\ufffd",
          "the byte that is no UTF-8 is replaced: %s" % alarm)


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()), WAIT, python=True))
