#!/usr/bin/env python3
"""End-to-end checks of `kt9-host --check-config` against planted files.

Usage: check_config_e2e.py --bin DIR --source DIR CASE

Each case writes or names settings and signal map files, runs the check and
compares every problem line (file, key path, reason) and the exit code.
"""
import os
import subprocess
import sys

import e2e_harness
from e2e_harness import Failure, check

WAIT = 20  # seconds one check may take


def check_config(ctx, settings, config_dir=None):
    command = [os.path.join(ctx.bin, "kt9-host"), "--check-config", "--settings", settings]
    if config_dir:
        command += ["--config-dir", config_dir]
    completed = subprocess.run(command, capture_output=True, timeout=WAIT, cwd=ctx.tmp,
                               check=False)
    try:
        text = completed.stdout.decode("utf-8")
    except UnicodeDecodeError as error:
        raise Failure("the report is not valid UTF-8: %s" % error)
    return completed.returncode, text.splitlines()


def expect_problems(ctx, settings, problems, config_dir=None):
    """Exactly `problems`, in order, then the summary; exit 1."""
    rc, lines = check_config(ctx, settings, config_dir)
    check(rc == 1, "exit 1 expected, got %d: %s" % (rc, lines))
    check(lines[:-1] == problems, "problems:\n  %s\nexpected:\n  %s"
          % ("\n  ".join(lines[:-1]), "\n  ".join(problems)))
    check(lines[-1].endswith(": %d problem%s" % (len(problems), "" if len(problems) == 1 else "s")),
          "summary: %s" % lines[-1])


# --- cases ------------------------------------------------------------------


def case_clean(ctx):
    for settings in ("settings-mode1.json", "settings-mode5.json"):
        rc, lines = check_config(ctx, ctx.example(settings))
        check(rc == 0 and lines[-1].endswith(": 0 problems"),
              "the example %s is sound: %s" % (settings, lines))
    settings = ctx.write("good.json", """{"appSetting": {"b_mode": 0},
        "frameworkSetting": {"line": {"parity": "even", "retries": 2, "echo": true,
                                      "rs485": {"mode": "rts-on-send", "delayBeforeMs": 1}}}}""")
    rc, lines = check_config(ctx, settings)
    check(rc == 0 and lines == ["mode 0: the device only ships its records: 0 problems"],
          "the new line settings are accepted: %s" % lines)


def case_framework(ctx):
    settings = ctx.write("framework.json", """{"appSetting": {"b_mode": 0},
  "frameworkSetting": {
    "line": {"port": 0, "slave": 300, "baudrate": 9600, "parity": "space", "retries": 99,
             "rs485": {"mode": "auto", "delayAfterMs": 500}, "echo": 1},
    "aoSetting": {"011100010001": {"absDelta": "0.5"}}}}""")
    expect_problems(ctx, settings, [settings + ": " + problem for problem in [
        "frameworkSetting.aoSetting.011100010001.absDelta: expected a number, keeping 0",
        "frameworkSetting.line.baudrate: unknown setting, ignored",
        "frameworkSetting.line.echo: expected true or false, keeping false",
        'frameworkSetting.line.parity: expected "N", "E" or "O", or "none", "even" or "odd", '
        "keeping N",
        'frameworkSetting.line.port: expected a text, keeping ""',
        "frameworkSetting.line.retries: expected an integer from 0 to 10, keeping 0",
        'frameworkSetting.line.rs485.delayAfterMs: expected an integer from 0 to 100, keeping 0',
        'frameworkSetting.line.rs485.mode: expected "off", "rts-on-send" or "rts-after-send", '
        "keeping off",
        "frameworkSetting.line.slave: expected an integer from 1 to 247, keeping 1",
    ]])


def case_thresholds(ctx):
    settings = ctx.data("broken-thresholds.json")
    expect_problems(ctx, settings, [settings + ": " + problem for problem in [
        "thresholdSetting.01.UpReconverValue: 32 is above UpValue 30: the alarm would flap",
        "thresholdSetting.02.LowReconverValue: 25 is below LowValue 30: the alarm would flap",
        'thresholdSetting.03.SignalName: "回风湿度" is no numeric snapshot signal',
        'thresholdSetting.04.SignalName: "内风机" is no numeric snapshot signal',
        'thresholdSetting.05.ID: the id "011700010" is also used by thresholdSetting.01.ID',
        'thresholdSetting.06: lacks "ID" or "SignalName": the device skips it',
        "thresholdSetting.07.UpValue: the limit lacks one of UpValue, UpReconverValue and "
        "UpAlarmLevel: the device skips it",
        'thresholdSetting.08.SignalName: "1#回风温度" is also set by thresholdSetting.01: '
        "the later item replaces it",
    ]])


def case_values(ctx):
    settings = ctx.write("values.json", b"""{"appSetting": {"b_mode": "5"},
  "thresholdSetting": {
    "a": {"SignalName": "1#\xe5\x9b\x9e\xe9\xa3\x8e\xe6\xb8\xa9\xe5\xba\xa6", "ID": "011700010",
          "UpValue": "abc", "UpReconverValue": 28, "UpAlarmLevel": 300,
          "LowValue": 10, "LowReconverValue": "nan", "LowAlarmLevel": "2.9"},
    "b": {"SignalName": "1#\xe5\x9b\x9e\xe9\xa3\x8e\xe6\xb9\xbf\xe5\xba\xa6", "ID": "0117\xff00020",
          "Up2Value": "inf", "Up2ReconverValue": 60, "Up2AlarmLevel": [2]},
    "a": {"SignalName": "1#\xe5\x9b\x9e\xe9\xa3\x8e\xe6\xb8\xa9\xe5\xba\xa6", "ID": "011700010",
          "UpValue": "abc", "UpReconverValue": 28, "UpAlarmLevel": 300,
          "LowValue": 10, "LowReconverValue": "nan", "LowAlarmLevel": "2.9"}
  }}
""")
    expect_problems(ctx, settings, [settings + ": " + problem for problem in [
        "thresholdSetting.a: repeated on line 8 (first on line 3): the last one wins",
        'thresholdSetting.a.UpValue: "abc" is not a number: the device reads it as 0',
        "thresholdSetting.a.UpAlarmLevel: level 300 is outside 0..255",
        'thresholdSetting.a.LowReconverValue: "nan" is not a finite number: the limit would '
        "never fire or never clear",
        'thresholdSetting.a.LowAlarmLevel: "2.9" is not a whole number: the device reads level 2',
        "thresholdSetting.b.ID: not valid UTF-8",
        "thresholdSetting.b.Up2AlarmLevel: has no text: the device's settings fail here "
        "(Type is not convertible to string)",
    ]])


def case_maps(ctx):
    config_dir = ctx.data("broken-map")
    source = config_dir + "/ini/kt9_rs.yaml"
    expect_problems(ctx, ctx.data("settings-mode1.json"), [source + ": " + problem for problem in [
        'AI.1#回风温度: the id "011100010001" is also used by AI.1#出风温度',
        'AI.1#回风湿度: the id "01110" is shorter than 9 characters',
        'AI.回风温度: "回风温度" is no numeric snapshot signal',
        'AI.监控开关机: "监控开关机" is no numeric snapshot signal',
        'ALARM.回风高温报警: "回风高温报警" is none of the unit\'s 71 alarms',
        "ALARM.地板溢水: no id: the alarm is not reported",
        'ALARM.滤网堵塞告警: the id "0113" is shorter than 9 characters',
    ]], config_dir)

    settings = ctx.write("mode1.json", '{"appSetting": {"b_mode": 1}}')
    config_dir = os.path.join(ctx.tmp, "site")
    source = config_dir + "/ini/kt9_rs.yaml"
    ctx.write("site/ini/kt9_rs.yaml", b"""AI:
  "1#\xe5\x9b\x9e\xe9\xa3\x8e\xe6\xb8\xa9\xe5\xba\xa6": "011100010001,a"
  "1#\xe5\x9b\x9e\xe9\xa3\x8e\xe6\xb8\xa9\xe5\xba\xa6": "011100010002,b"
  "k\xe9": "011100030001,c"
ALARM:
  "\xe5\x9b\x9e\xe9\xa3\x8e\xe9\xab\x98\xe6\xb8\xa9\xe5\x91\x8a\xe8\xad\xa6": "011300010001"
""")
    expect_problems(ctx, settings, [source + ": " + problem for problem in [
        "AI.1#回风温度: repeated on line 3 (first on line 2): only one of them is used",
        "AI.k\\xe9: the name is not valid UTF-8",
    ]], config_dir)

    # A directory where the map file is expected fails for root as well.
    os.remove(source)
    os.mkdir(source)
    expect_problems(ctx, settings,
                    [source + ": is a directory, not a file: the device's settings fail here"],
                    config_dir)
    os.rmdir(source)
    os.rmdir(config_dir + "/ini")
    ctx.write("site/ini", "")
    rc, lines = check_config(ctx, settings, config_dir)
    check(rc == 1 and lines[0] == config_dir + "/ini: is not a directory: the device finds no "
          "signal map in it", "an ini file in place of the folder: %s" % lines)


def case_mode(ctx):
    settings = ctx.write("mode.json", '{"appSetting": {"b_mode": []}, "thresholdSetting": {}}')
    rc, lines = check_config(ctx, settings, ctx.data("map"))
    check(rc == 1 and lines[0] == settings + ": appSetting.b_mode: has no text: the device's "
          "settings fail here (Type is not convertible to string)", "b_mode []: %s" % lines)


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()), WAIT))
