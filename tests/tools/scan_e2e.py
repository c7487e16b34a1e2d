#!/usr/bin/env python3
"""End-to-end checks of `kt9-host --scan` against kt9-sim on a pty.

Usage: scan_e2e.py --bin DIR CASE

Each case starts kt9-sim serving some slaves, scans its pty with kt9-host
and checks what was found, the summary, the exit code and the site file
skeleton. Every wait is bounded; a failed check exits with status 1.
"""
import json
import os
import signal
import subprocess
import sys
import time

import e2e_harness
from e2e_harness import check

WAIT = 60  # seconds one run may take


class Sim(e2e_harness.Simulator):
    """kt9-sim on a fresh pty behind the link `line` in `tmp`, stopped on leaving."""

    def __init__(self, ctx, *args):
        self.path = os.path.join(ctx.tmp, "line")
        super().__init__(ctx, "--pty-link", self.path, *args)


class Context(e2e_harness.Context):
    def host(self, *args):
        """Exit code, stdout lines and stderr text of one kt9-host run."""
        done = subprocess.run([os.path.join(self.bin, "kt9-host"), *args], capture_output=True,
                              text=True, timeout=WAIT, cwd=self.tmp, check=False)
        return done.returncode, done.stdout.splitlines(), done.stderr

    def scan(self, *args):
        """Exit code, events and stderr of a scan with --json."""
        rc, out, err = self.host("--scan", "--json", *args)
        events = [json.loads(line) for line in out]
        check(events and events[-1]["event"] == "scan", "the scan event ends: %s %s" % (out, err))
        return rc, [e for e in events if e["event"] == "found"], events[-1], err


def case_found(ctx):
    """Two units at 19200 baud, none at 9600; the skeleton runs as a site. A
    time-out of 500 ms leaves the loaded machine time to answer."""
    site = os.path.join(ctx.tmp, "found.yaml")
    with Sim(ctx, "--pace", "--baud", "19200", "--slave", "3,7") as sim:
        rc, found, summary, err = ctx.scan("--port", sim.path, "--baud", "9600,19200",
                                           "--parity", "N", "--slave", "3-7",
                                           "--timeout-ms", "500", "--scan-write", site)
        check(rc == 0, "exit 0 when units are found, got %d: %s" % (rc, err))
        check([(f["slave"], f["baud"]) for f in found] == [(3, 19200), (7, 19200)],
              "slaves 3 and 7 at 19200 only: %s" % found)
        for unit in found:
            check((unit["line"], unit["parity"], unit["data_bits"], unit["stop_bits"],
                   unit["answer"]) == ("line1", "N", 8, 1, "ok"), "the setting found: %s" % unit)
        check((summary["tried"], summary["found"], summary["noise"], summary["interrupted"])
              == (10, 2, 0, False), "5 slaves at 2 settings: %s" % summary)
        rc, out, err = ctx.host("--check-config", "--site", site)
        check(rc == 0, "the skeleton is a sound site: %s %s" % (out, err))
        check("site found (%s): 0 problems" % site in out, "the site's summary: %s" % out)
        check(sum("unit line1-%d (line line1)" % s in l for s in (3, 7) for l in out) == 2,
              "one unit per slave found: %s" % out)
        rc, out, err = ctx.host("--site", site, "--cycles", "1", "--json", "--plugin-log",
                                os.devnull)
        check(rc == 0, "the skeleton runs as a site, got %d: %s" % (rc, err))
        events = [json.loads(line) for line in out]
        fresh = sorted(e["unit"] for e in events if e["event"] == "snapshot" and e["fresh"])
        check(fresh == ["line1-3", "line1-7"], "each unit polled its round: %s" % fresh)


def case_answers(ctx):
    """A valid exception answer is found, a bad CRC is noise."""
    garbled = ctx.write("garbled.yaml", "steps:\n  - cycle: 1\n    fault: garbled\n")
    failing = ctx.write("failing.yaml", "steps:\n  - cycle: 1\n    fault: exception\n")
    with Sim(ctx, "--slave", "3,5,7", "--scenario", "5=" + garbled,
             "--scenario", "7=" + failing) as sim:
        rc, out, err = ctx.host("--scan", "--port", sim.path, "--baud", "19200", "--parity", "N",
                                "--slave", "1-8")
    check(rc == 0, "exit 0, got %d: %s" % (rc, err))
    check(len(out) == 3, "a line per unit found and the summary: %s" % out)
    check(out[0].startswith("found slave   3 at 19200 8N1 on ") and out[0].endswith(": ok"),
          "slave 3 answered: %s" % out)
    check(out[1].startswith("found slave   7 at 19200 8N1") and out[1].endswith(": exception 04"),
          "slave 7 answered with an exception: %s" % out)
    check(out[2].startswith("scan done: 8 tried, 2 found, 1 noise, 0 settings refused, "),
          "the garbled answer is noise: %s" % out)


def case_nothing(ctx):
    """Nobody answers: exit 2, no skeleton; a pty refuses parity, the scan goes on."""
    site = os.path.join(ctx.tmp, "none.yaml")
    with Sim(ctx, "--slave", "9") as sim:
        rc, found, summary, err = ctx.scan("--port", sim.path, "--baud", "9600",
                                           "--slave", "1-4", "--scan-write", site)
    check(rc == 2 and not found, "exit 2 when nothing is found, got %d: %s" % (rc, found))
    check((summary["tried"], summary["found"], summary["refused"]) == (4, 0, 1),
          "four reads at 8N1, 8E1 refused: %s" % summary)
    check("skipping 9600 8E1: " in err, "the refused setting is named: %s" % err)
    check(not os.path.exists(site) and "no unit found" in err, "no skeleton: %s" % err)


def case_interrupt(ctx):
    """Ctrl-C ends a long scan promptly with its summary."""
    with Sim(ctx, "--slave", "247") as sim:
        scan = subprocess.Popen([os.path.join(ctx.bin, "kt9-host"), "--scan", "--json", "--port",
                                 sim.path, "--slave", "1-246", "--timeout-ms", "500"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(1.0)
        scan.send_signal(signal.SIGINT)
        stopped = time.monotonic()
        out, err = scan.communicate(timeout=WAIT)
        took = time.monotonic() - stopped
    check(took < 1.0, "stopped within a time-out, took %.2f s" % took)
    summary = json.loads(out.splitlines()[-1])
    check(scan.returncode == 2 and summary["interrupted"] and 0 < summary["tried"] < 10,
          "an interrupted scan that found nothing: %d %s %s" % (scan.returncode, summary, err))


def case_usage(ctx):
    """Bad lists and a missing port are usage errors (exit 1)."""
    port = os.path.join(ctx.tmp, "no-such-port")
    for args, said in ((["--baud", "9601"], "9601"), (["--baud", "9600,9600"], "listed twice"),
                       (["--parity", "N,X"], "\"X\" is no parity"), (["--slave", "0"], "0"),
                       (["--slave", "1,,2"], "empty item"), (["--cycles", "3"], "--cycles"),
                       ([], "no-such-port")):
        rc, out, err = ctx.host("--scan", "--port", port, *args)
        check(rc == 1 and said in err and not out, "%s: exit 1 naming %r: %d %s" % (args, said,
                                                                                    rc, err))


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()),
                              WAIT, source=False, context=Context))
