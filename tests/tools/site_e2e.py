#!/usr/bin/env python3
"""End-to-end checks of `kt9-host --site FILE` and `--check-config --site FILE`.

Usage: site_e2e.py --bin DIR --source DIR CASE

Each case runs kt9-host on the example site or on planted site files and
compares the problems it reports (file and line) and the exit code.
"""
import os
import sys

import e2e_harness
from e2e_harness import check

WAIT = 30  # seconds one run may take


def expect_lines(lines, expected, what):
    """Every text of `expected` is in some line of `lines`."""
    for text in expected:
        check(any(text in line for line in lines),
              "%s: no line with %r in:\n  %s" % (what, text, "\n  ".join(lines)))


# --- cases ------------------------------------------------------------------


def case_clean(ctx):
    """The example site: two sim lines, five units in modes 0, 1 and 5 with two maps."""
    site = ctx.example("site", "room-3.yaml")
    rc, out, err = ctx.host("--check-config", "--site", site)
    check(rc == 0, "the example site is sound, got %d:\n%s\n%s" % (rc, out, err))
    expect_lines(out, [
        "unit crac-1 (line trunk-a): mode 1, ",
        "unit crac-2 (line trunk-a): mode 1, %s: 8 analog signals, 6 alarms: 0 problems"
        % ctx.example("site", "ini", "21.yaml"),
        "unit crac-3 (line trunk-a): mode 0",
        "unit crac-4 (line trunk-b): mode 5",
        "unit crac-5 (line trunk-b): mode 1",
        "site room-3 (%s): 0 problems" % site,
    ], "clean site")
    check(len(out) == 6, "one line per unit and the summary: %s" % out)


def case_planted(ctx):
    """Problems of the site file and of the units' settings, each with its file and line."""
    ctx.write("crac-1.json", '{"appSetting": {"b_mode": "0"}}')
    ctx.write("crac-2.json", '{"appSetting": {"b_mode": "0"},'
                             ' "frameworkSetting": {"line": {"baudRate": 19200}}}')
    # Mode 1 with an empty ini folder: the settings check finds no map.
    ctx.write("crac-3.json", '{"appSetting": {"b_mode": "1"},'
                             ' "frameworkSetting": {"line": {"parity": "Q"}}}')
    os.makedirs(os.path.join(ctx.tmp, "empty", "ini"))
    site = ctx.write("site.yaml", """site: planted
lines:
  - name: a
    port: sim
    baudRate: 9600
    units:
      - name: crac-1
        slave: 1
        settings: crac-1.json
      - name: crac-2
        slave: 1
        settings: crac-2.json
      - name: crac-3
        slave: 300
        settings: crac-3.json
        configDir: empty
  - name: b
    port: /dev/ttyS7
    colour: blue
    units:
      - name: crac-1
        slave: 2
        settings: missing.json
        scenario: hot.yaml
""")
    crac2 = os.path.join(ctx.tmp, "crac-2.json")
    crac3 = os.path.join(ctx.tmp, "crac-3.json")
    expected = [
        site + ":11: slave: 1 is also unit \"crac-1\"'s (line 8)",
        site + ":12: settings: %s: frameworkSetting.line.baudRate is 19200, the site's 9600"
        % crac2,
        site + ":14: slave: expected a whole number from 1 to 247, not \"300\"",
        site + ":19: colour: unknown setting",
        site + ":23: settings: no file " + os.path.join(ctx.tmp, "missing.json"),
        site + ":24: scenario: only a \"sim\" line runs a scenario",
        site + ":21: name: \"crac-1\" is taken by the unit on line 7",
        crac3 + ": frameworkSetting.line.parity: expected",
    ]
    rc, out, err = ctx.host("--check-config", "--site", site)
    check(rc == 1, "exit 1 expected, got %d:\n%s\n%s" % (rc, out, err))
    expect_lines(out, expected, "planted site")
    check(any(line.startswith("site planted (%s): " % site) and "problems" in line
              for line in out[-1:]), "summary last: %s" % out[-1:])
    # Without --check-config the same file is refused before anything runs.
    rc, out, err = ctx.host("--site", site)
    check(rc == 1, "a site with problems exits 1, got %d" % rc)
    expect_lines(err, expected[:7] + [site + ": 7 problems: not polling"], "refused site")
    check(out == [], "nothing on stdout: %s" % out)


def case_usage(ctx):
    """--site excludes the single unit's options; a sound site file runs."""
    site = ctx.example("site", "room-3.yaml")
    settings = ctx.example("settings-mode1.json")
    scenario = ctx.example("scenarios", "return-air-alarm.yaml")
    for extra in (["--port", "/dev/ttyS0"], ["--slave", "2"], ["--settings", settings],
                  ["--baud", "19200"], ["--parity", "E"], ["--data-id", "21"],
                  ["--config-dir", ctx.example()], ["--scenario", scenario]):
        rc, out, err = ctx.host("--site", site, *extra)
        check(rc == 1, "--site with %s: exit 1 expected, got %d" % (extra[0], rc))
        expect_lines(err, ["%s excludes --site" % extra[0]], "--site with %s" % extra[0])
        rc, out, err = ctx.host("--check-config", "--site", site, *extra)
        check(rc == 1 and out == [], "--check-config --site with %s: %d %s" % (extra[0], rc, out))
    rc, out, err = ctx.host("--site", os.path.join(ctx.tmp, "none.yaml"))
    check(rc == 1, "a missing site file: exit 1, got %d" % rc)
    rc, out, err = ctx.host("--site", site, "--cycles", "1")
    check(rc == 0, "the example site runs: exit 0, got %d\n%s" % (rc, err))
    expect_lines(out, ["sweep 1  crac-%d " % n for n in range(1, 6)], "--site")


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()), WAIT))
