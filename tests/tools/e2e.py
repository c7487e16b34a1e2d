#!/usr/bin/env python3
"""End-to-end checks of kt9-host and kt9-sim over pseudo-terminals.

Usage: e2e.py --bin DIR --source DIR CASE

Each case starts the programs it needs, checks what they print and stops
them again. Every wait is bounded; a failed check exits with status 1.
"""
import argparse
import json
import os
import re
import select
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import tty

WAIT = 20  # seconds any single step may take


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Context:
    def __init__(self, bin_dir, source, tmp):
        self.bin = bin_dir
        self.source = source
        self.tmp = tmp

    def data(self, name):
        return os.path.join(self.source, "tests", "tools", "data", name)

    def example(self, name):
        return os.path.join(self.source, "examples", name)


class Started:
    """A background process, stopped (SIGTERM, then SIGKILL) on leaving."""

    def __init__(self, args, **kwargs):
        self.process = subprocess.Popen(args, **kwargs)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def read_line(stream, what):
    ready, _, _ = select.select([stream], [], [], WAIT)
    check(ready, "no output from " + what)
    return stream.readline().strip()


class Sim(Started):
    """kt9-sim on a fresh pty; `path` is the pty to open."""

    def __init__(self, ctx, *args):
        super().__init__([os.path.join(ctx.bin, "kt9-sim"), "--pty", *args],
                         stdout=subprocess.PIPE, text=True)
        self.path = read_line(self.process.stdout, "kt9-sim")
        check(self.path.startswith("/dev/"), "kt9-sim printed no pty: " + self.path)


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


def host(ctx, *args, json_lines=True):
    command = [os.path.join(ctx.bin, "kt9-host"), *args]
    if json_lines:
        command.append("--json")
    completed = subprocess.run(command, capture_output=True, text=True, timeout=WAIT,
                               cwd=ctx.tmp, check=False)
    run = HostRun(completed)
    if json_lines:
        for line in completed.stdout.splitlines():
            try:
                run.events.append(json.loads(line))
            except json.JSONDecodeError:
                raise Failure("stdout line is no JSON: " + line)
    return run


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
                   "--timeout-ms", "200", *mode1_args(ctx))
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


CASES = {name[len("case_"):]: function for name, function in globals().items()
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="directory of kt9-host and kt9-sim")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--python", default=sys.executable,
                        help="interpreter that has pymodbus")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        ctx = Context(os.path.abspath(args.bin), os.path.abspath(args.source), tmp)
        ctx.python = args.python
        try:
            CASES[args.case](ctx)
        except (Failure, subprocess.TimeoutExpired) as error:
            print("FAILED %s: %s" % (args.case, error), file=sys.stderr)
            return 1
    print("ok " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
