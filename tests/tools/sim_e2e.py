#!/usr/bin/env python3
"""End-to-end checks of kt9-sim serving several slaves on one pty.

Usage: sim_e2e.py --bin DIR CASE

Each case starts kt9-sim, talks to it over its pty as a Modbus master would
and stops it again. Every wait is bounded; a failed check exits with status 1.
"""
import os
import select
import subprocess
import sys
import termios
import time
import tty

import e2e_harness
from e2e_harness import check

WAIT = 20  # seconds any single step may take
NO_ANSWER = 0.3  # seconds of silence that say no answer comes


def with_crc(frame):
    crc = 0xFFFF
    for byte in frame:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes(frame) + bytes([crc & 0xFF, crc >> 8])


def read_request(slave, first, count=1):
    return with_crc([slave, 0x03, first >> 8, first & 0xFF, 0, count])


def read_answer(slave, values):
    body = [slave, 0x03, 2 * len(values)]
    for value in values:
        body += [value >> 8, value & 0xFF]
    return with_crc(body)


def kt9_sim(ctx):
    return os.path.join(ctx.bin, "kt9-sim")


class Sim(e2e_harness.Simulator):
    """kt9-sim on a fresh pty, stopped with SIGTERM on leaving; its standard
    error is kept in a file for the checks."""

    def __init__(self, ctx, *args):
        self.log_path = ctx.path("sim.log")
        with open(self.log_path, "w", encoding="utf-8") as log:
            super().__init__(ctx, *args, stderr=log)
        self.path = self.pty
        self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)

    def __exit__(self, *exc):
        os.close(self.fd)
        self.close()

    def log(self):
        with open(self.log_path, encoding="utf-8") as log:
            return log.read()

    def set_line(self, baud, stop_bits=1):
        """What a master sets on its side of the line."""
        attributes = termios.tcgetattr(self.fd)
        speed = getattr(termios, "B%d" % baud)
        attributes[4] = attributes[5] = speed
        if stop_bits == 2:
            attributes[2] |= termios.CSTOPB
        else:
            attributes[2] &= ~termios.CSTOPB
        termios.tcsetattr(self.fd, termios.TCSANOW, attributes)

    def ask(self, request, size):
        """Sends `request`; returns the `size` bytes of the answer, or what came
        before NO_ANSWER seconds of silence."""
        os.write(self.fd, request)
        got = b""
        end = time.monotonic() + WAIT
        while len(got) < size and time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], NO_ANSWER)
            if not ready:
                break
            got += os.read(self.fd, size - len(got))
        return got


def case_slaves(ctx):
    every = ctx.write("every.yaml", "steps:\n  - cycle: 2\n    set: {256: 301}\n"
                      "  - cycle: 1\n    slave: 5\n    fault: busy\n    register: 257\n")
    own = ctx.write("own.yaml", "steps:\n  - cycle: 1\n    set: {256: 202}\n")
    with Sim(ctx, "--slave", "1-2,5", "--scenario", every, "--scenario", "2=" + own,
             "--verbose") as sim:
        for slave, values in ((1, [235, 236]), (2, [202, 236]), (5, [235, 236]),
                              (1, [301, 236]), (2, [202, 236])):
            got = sim.ask(read_request(slave, 256, 2), 9)
            check(got == read_answer(slave, values),
                  "slave %d answers %s: %s" % (slave, values, got.hex()))
        busy = with_crc([5, 0x83, 6])
        check(sim.ask(read_request(5, 257), 5) == busy, "slave 5 alone is busy at 257")
        check(sim.ask(read_request(1, 257), 7) == read_answer(1, [236]), "slave 1 is not busy")
        check(sim.ask(read_request(3, 256), 7) == b"", "slave 3 is not served")
        sim.close()
        log = sim.log()
    for said in ("slaves 1-2,5 on /dev/", "slave 2, cycle 1: register 256 = 202",
                 "slave 1, cycle 2: register 256 = 301", "slave 5, cycle 1: fault busy",
                 "stopped after cycles of slave 1: 2, slave 2: 2, slave 5: 1"):
        check(said in log, "stderr says %r: %s" % (said, log))


def case_pace_line_settings(ctx):
    with Sim(ctx, "--pace", "--baud", "19200", "--slave", "3,7") as sim:
        for baud, stop_bits, answered in ((9600, 1, False), (19200, 1, True), (19200, 2, False),
                                          (115200, 1, False), (19200, 1, True)):
            sim.set_line(baud, stop_bits)
            for slave in (3, 7, 5):
                got = sim.ask(read_request(slave, 256), 7)
                expected = read_answer(slave, [235]) if answered and slave != 5 else b""
                check(got == expected, "slave %d at %d baud, %d stop bits: %s" %
                      (slave, baud, stop_bits, got.hex()))
        sim.close()
        log = sim.log()
    check(log.count("ignoring frames") == 1, "the mismatch is said once: %s" % log)
    check("own 19200 baud, 1 stop bit (the host's side of the pty is at 9600 baud, 1 stop bit)"
          in log, "it names both settings: %s" % log)
    check("stopped after cycles of slave 3: 2, slave 7: 2" in log, "unheard frames start no "
          "cycle: %s" % log)


def case_bad_arguments(ctx):
    for_two = ctx.write("for-two.yaml", "steps:\n  - cycle: 1\n    slave: 2\n"
                        "    fault: silence\n")
    missing = ctx.path("missing.yaml")
    cases = (
        (["--slave", "0"], "slave address 0 is outside 1..247"),
        (["--slave", "1-300"], "slave address 300 is outside 1..247"),
        (["--slave", "4-1"], "the range 4-1 runs backwards"),
        (["--slave", "1-4,3"], "slave 3 is listed twice"),
        (["--slave", "1,,2"], "an empty item"),
        (["--slave", "1,2", "--scenario", "3=" + for_two], "slave 3 is not served (--slave 1-2)"),
        (["--slave", "1,3", "--scenario", for_two],
         "for-two.yaml:2: a step for slave 2, but the scenario is played by slaves 1, 3 only"),
        (["--scenario", for_two, "--scenario", for_two],
         "there is a scenario for every slave already"),
        (["--scenario", missing], missing),
        (["--scenario", "2=" + missing], missing),
    )
    for args, message in cases:
        run = subprocess.run([kt9_sim(ctx), *args], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=WAIT)
        check(run.returncode != 0 and message in run.stderr and not run.stdout,
              "%s: exit %d, %r expected on stderr: %s" % (args, run.returncode, message,
                                                          run.stderr))


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()), WAIT, source=False))
