#!/usr/bin/env python3
"""End-to-end checks of kt9-host's MQTT output against a real mosquitto
broker, read and written with mosquitto_sub and mosquitto_pub.

Usage: mqtt_e2e.py --bin DIR --source DIR CASE

Each case starts its own broker on 127.0.0.1 and a free port, with a config
written into a temporary directory (a listener on 127.0.0.1 only), and stops
it at the end. kt9-host polls its built-in simulated unit. Every wait is
bounded.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

import e2e_harness
from e2e_harness import Failure, Skip, check

WAIT = 30  # seconds any single step may take
PREFIX = "kt9/local"
UNIT = PREFIX + "/unit"
SECRET = "s3cret-Pass-9q"


def wait_until(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    """mosquitto on 127.0.0.1; `restart` keeps its port and saved state."""

    def __init__(self, tmp, password_file=None, persistence=False, start=True, tls=None):
        self.port = free_port()
        # Started as root, mosquitto goes on as its own user: its files in
        # a directory that user may write.
        home = os.path.join(tmp, "broker")
        os.makedirs(home, exist_ok=True)
        os.chmod(tmp, 0o755)
        os.chmod(home, 0o777)
        self.conf = os.path.join(home, "mosquitto.conf")
        lines = ["listener %d 127.0.0.1" % self.port,
                 "log_dest file " + os.path.join(home, "mosquitto.log")]
        if password_file:
            lines += ["allow_anonymous false", "password_file " + password_file]
        else:
            lines.append("allow_anonymous true")
        if tls:
            lines += ["cafile " + tls[0], "certfile " + tls[1], "keyfile " + tls[2]]
        if persistence:
            lines += ["persistence true", "persistence_location " + home + "/",
                      "autosave_interval 0"]
        with open(self.conf, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        self.process = None
        if start:
            self.start()

    def start(self):
        self.process = subprocess.Popen(["mosquitto", "-c", self.conf],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            check(self.process.poll() is None, "mosquitto ended")
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        wait_until(listening, "the broker to listen")

    def stop(self):
        if self.process:
            e2e_harness.end_process(self.process, WAIT)

    def url(self):
        return "mqtt://127.0.0.1:%d" % self.port

    def client_args(self, credentials=None):
        args = ["-h", "127.0.0.1", "-p", str(self.port)]
        if credentials:
            args += ["-u", credentials[0], "-P", credentials[1]]
        return args

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Subscriber:
    """mosquitto_sub in the background; `messages` holds (retained, topic,
    payload) as they arrive."""

    def __init__(self, broker, topic, *extra, credentials=None):
        self.process = subprocess.Popen(
            ["mosquitto_sub", *broker.client_args(credentials), "-q", "1", "-t", topic,
             "-F", "%r %t %p", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
        self.messages = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.process.stdout:
            retained, topic, payload = line.rstrip("\n").split(" ", 2)
            with self.lock:
                self.messages.append((retained == "1", topic, payload))

    def on(self, topic):
        with self.lock:
            return [payload for _, t, payload in self.messages if t == topic]

    def until(self, topic, count, what):
        wait_until(lambda: len(self.on(topic)) >= count, what)
        return self.on(topic)

    def stop(self):
        e2e_harness.end_process(self.process, WAIT)
        self.thread.join(WAIT)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def retained(broker, topic, credentials=None):
    """The retained message on `topic`, read by a client of its own."""
    completed = subprocess.run(
        ["mosquitto_sub", *broker.client_args(credentials), "-t", topic, "--retained-only",
         "-C", "1", "-W", "5"], capture_output=True, text=True, encoding="utf-8",
        timeout=WAIT, check=False)
    return completed.stdout.rstrip("\n") if completed.returncode == 0 else None


def publish(broker, topic, payload, *extra):
    subprocess.run(["mosquitto_pub", *broker.client_args(), "-q", "1", "-t", topic, "-m",
                    payload, *extra], timeout=WAIT, check=True)


class Host:
    """kt9-host --json in the background; `events` holds its events."""

    def __init__(self, ctx, *args):
        self.stderr_path = os.path.join(ctx.tmp, "host-%d.err" % time.monotonic_ns())
        self.stderr = open(self.stderr_path, "w", encoding="utf-8")
        self.process = subprocess.Popen(
            [os.path.join(ctx.bin, "kt9-host"), "--json", *args], stdout=subprocess.PIPE,
            stderr=self.stderr, text=True, encoding="utf-8", cwd=ctx.tmp)
        self.events = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.events.append(json.loads(line))

    def of(self, kind):
        with self.lock:
            return [e for e in self.events if e["event"] == kind]

    def until(self, kind, count, what):
        wait_until(lambda: len(self.of(kind)) >= count, what)
        return self.of(kind)

    def finish(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            rc = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("kt9-host did not stop")
        self.thread.join(WAIT)
        self.stderr.close()
        return rc

    def log(self):
        with open(self.stderr_path, encoding="utf-8") as text:
            return text.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.stderr.closed:
            self.stderr.close()


def poll_args(broker, *args):
    return ["--cycles", "0", "--interval", "0.2", "--mqtt", broker.url(), *args]


# --- cases ------------------------------------------------------------------


def case_retained(ctx):
    with Broker(ctx.tmp) as broker, Host(ctx, *poll_args(broker)) as host:
        host.until("snapshot", 2, "two cycles")
        time.sleep(0.5)
        check(retained(broker, PREFIX + "/status") == "online", "status online")
        check(retained(broker, UNIT + "/status") == "up", "unit status up")
        snapshot = json.loads(retained(broker, UNIT + "/snapshot"))
        check(set(snapshot) == {"unit", "round_time", "data"} and snapshot["unit"] == "unit",
              "snapshot fields: %s" % list(snapshot))
        data = host.of("snapshot")[0]["data"]
        check(list(snapshot["data"]) == list(data) and snapshot["data"]["1#回风温度"] == 23.5,
              "the snapshot holds the object of request 801")
        check(snapshot["round_time"] in [e["time"] for e in host.of("round")],
              "round_time is a round's: %s" % snapshot["round_time"])
        alarms = json.loads(retained(broker, UNIT + "/alarms"))
        check(alarms["unit"] == "unit" and alarms["active"] == [] and "time" in alarms,
              "no active alarm: %s" % alarms)
        check(host.finish() == 0, "SIGTERM ends the run well")
        check(retained(broker, PREFIX + "/status") == "offline", "offline after a clean stop")


def case_alarm_events(ctx):
    scenario = ctx.example("scenarios/return-air-alarm.yaml")
    with Broker(ctx.tmp) as broker, Subscriber(broker, UNIT + "/event") as events, \
            Subscriber(broker, UNIT + "/alarms") as alarms:
        with Host(ctx, "--scenario", scenario, *poll_args(broker)) as host:
            host.until("round", 6, "six cycles")
            rounds = {e["cycle"]: e["time"] for e in host.of("round")}
            check(host.finish() == 0, "clean stop")
        got = [json.loads(p) for p in events.until(UNIT + "/event", 2, "two events")]
        time.sleep(0.5)
        got = [json.loads(p) for p in events.on(UNIT + "/event")]
        check(len(got) == 2, "raised and cleared, nothing else: %s" % got)
        raised, cleared = got
        for event, active, cycle in ((raised, True, 2), (cleared, False, 4)):
            check(event == {"unit": "unit", "time": rounds[cycle], "kind": "alarm",
                            "id": "011300010001", "name": "回风高温告警", "level": 2,
                            "active": active, "text": "回风高温告警"},
                  "event of cycle %d: %s" % (cycle, event))
        sets = [json.loads(p)["active"] for p in alarms.on(UNIT + "/alarms")]
        check(len(sets) == 3 and sets[0] == [] and sets[2] == [], "alarm sets: %s" % sets)
        check([(a["id"], a["name"], a["since"]) for a in sets[1]] ==
              [("011300010001", "回风高温告警", rounds[2])], "active set: %s" % sets[1])


def case_kill(ctx):
    with Broker(ctx.tmp) as broker, Subscriber(broker, PREFIX + "/status") as status:
        with Host(ctx, *poll_args(broker)) as host:
            status.until(PREFIX + "/status", 1, "online")
            host.until("snapshot", 1, "a cycle")
            host.process.kill()
            host.process.wait(timeout=WAIT)
        seen = status.until(PREFIX + "/status", 2, "the last will")
        check(seen == ["online", "offline"], "the broker publishes offline: %s" % seen)


def case_late_broker(ctx):
    with Broker(ctx.tmp, start=False) as broker, Host(ctx, *poll_args(broker)) as host:
        host.until("snapshot", 5, "polling without a broker")
        wait_until(lambda: "no connection to the broker" in host.log(), "the host to tell")
        broker.start()
        wait_until(lambda: retained(broker, UNIT + "/snapshot") is not None, "the first snapshot")
        check(retained(broker, PREFIX + "/status") == "online", "online")
        check(host.finish() == 0, "clean stop")


def case_tls(ctx):
    if shutil.which("openssl") is None:
        raise Skip("no openssl to make the certificates")
    home = os.path.join(ctx.tmp, "tls")
    os.makedirs(home)
    os.chmod(home, 0o755)
    path = {name: os.path.join(home, name) for name in ("ca.key", "ca.crt", "srv.key", "srv.csr",
                                                         "srv.crt", "ext", "other.key",
                                                         "other.crt")}
    with open(path["ext"], "w", encoding="utf-8") as out:
        out.write("subjectAltName=IP:127.0.0.1\n")
    for command in (
            ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path["ca.key"],
             "-out", path["ca.crt"], "-days", "1", "-subj", "/CN=kt9 test CA"],
            ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path["other.key"],
             "-out", path["other.crt"], "-days", "1", "-subj", "/CN=another CA"],
            ["req", "-newkey", "rsa:2048", "-nodes", "-keyout", path["srv.key"], "-out",
             path["srv.csr"], "-subj", "/CN=broker"],
            ["x509", "-req", "-in", path["srv.csr"], "-CA", path["ca.crt"], "-CAkey",
             path["ca.key"], "-CAcreateserial", "-out", path["srv.crt"], "-days", "1",
             "-extfile", path["ext"]]):
        subprocess.run(["openssl", *command], capture_output=True, timeout=WAIT, check=True)
    os.chmod(path["srv.key"], 0o644)
    tls = (path["ca.crt"], path["srv.crt"], path["srv.key"])
    with Broker(ctx.tmp, tls=tls) as broker:
        url = "mqtts://127.0.0.1:%d" % broker.port
        with Host(ctx, "--cycles", "0", "--interval", "0.2", "--mqtt", url,
                  "--mqtt-cafile", path["ca.crt"]) as host:
            wait_until(lambda: "connected to" in host.log(), "a TLS connection")
            check(host.finish() == 0, "clean stop")
        # A broker whose certificate the given CA did not sign is refused.
        with Host(ctx, "--cycles", "0", "--interval", "0.2", "--mqtt", url,
                  "--mqtt-cafile", path["other.crt"]) as host:
            # How the failed handshake shows depends on timing (a TLS error at
            # connect, or the connection lost at once): either is a refusal.
            wait_until(lambda: "not reachable" in host.log()
                       or "no connection to the broker" in host.log(), "the refusal")
            host.until("snapshot", 3, "polling goes on")
            check(host.finish() == 0 and "connected to" not in host.log(), host.log())


def outage(ctx, queue, *args):
    """Stops the broker for 20 sweeps; the stats cycles a persistent
    subscriber receives, and the host's stats events."""
    with Broker(ctx.tmp, persistence=True) as broker:
        subscriber = Subscriber(broker, UNIT + "/stats", "-c", "-i", "kt9-test-sub")
        with subscriber, Host(ctx, *poll_args(broker, "--stats-every", "1"),
                              *(["--mqtt-queue", str(queue)] if queue else []), *args) as host:
            subscriber.until(UNIT + "/stats", 2, "stats before the outage")
            broker.stop()
            down_at = len(host.of("stats"))
            # Each sweep brings the line's stats and the unit's.
            host.until("stats", down_at + 2 * 20, "20 sweeps without the broker")
            broker.start()
            up_at = host.of("stats")[-1]["cycle"] + 1
            subscriber.until(UNIT + "/stats", 1, "")
            wait_until(lambda: any(json.loads(p)["cycle"] >= up_at
                                   for p in subscriber.on(UNIT + "/stats")),
                       "the stats after the outage")
            check(host.finish() == 0, "clean stop")
            log = host.log()
            wait_until(lambda: any(json.loads(p)["final"]
                                   for p in subscriber.on(UNIT + "/stats")), "the last stats")
        received = [json.loads(p) for p in subscriber.on(UNIT + "/stats")]
        check(received[-1]["final"], "the run's last stats come last")
        # QoS 1 is at least once: a message whose acknowledgement the
        # stopped broker never sent comes again, right after itself.
        cycles = [s["cycle"] for s in received[:-1]]
        return [c for i, c in enumerate(cycles) if i == 0 or cycles[i - 1] != c], \
            host.of("stats"), log


def case_outage(ctx):
    cycles, stats, log = outage(ctx, None)
    check(cycles == list(range(1, len(cycles) + 1)),
          "every sweep's stats, once and in order: %s" % cycles)
    check(all(s["mqtt_dropped"] == 0 for s in stats), "nothing dropped")
    check("lost the broker" in log and "connected again" in log, "the log tells: %s" % log)


def case_small_queue(ctx):
    cycles, stats, _ = outage(ctx, 6)
    check(cycles == sorted(cycles) and len(set(cycles)) == len(cycles),
          "in order, once each: %s" % cycles)
    gaps = [(a, b) for a, b in zip(cycles, cycles[1:]) if b != a + 1]
    check(len(gaps) == 1, "the oldest of the outage are dropped, the newest kept: %s" % cycles)
    dropped = stats[-1]["mqtt_dropped"]
    check(dropped > 0, "counted in stats: %s" % dropped)
    check([s["mqtt_dropped"] for s in stats] == sorted(s["mqtt_dropped"] for s in stats),
          "the count only grows")


def write_events(host):
    return [(e["code"], e["result"]) for e in host.of("write")]


def case_writes(ctx):
    with Broker(ctx.tmp) as broker, Subscriber(broker, UNIT + "/write/result") as results:
        # Without --mqtt-allow-writes nothing is subscribed.
        with Host(ctx, *poll_args(broker)) as host:
            host.until("snapshot", 1, "a cycle")
            publish(broker, UNIT + "/write", '{"register":768,"values":[250],"id":"w0"}')
            first = len(host.of("round"))
            host.until("round", first + 5, "five more cycles")
            check(host.finish() == 0, "clean stop")
        check(write_events(host) == [], "no write: %s" % write_events(host))
        check(results.on(UNIT + "/write/result") == [], "no result without the option")

        publish(broker, UNIT + "/write", '{"register":769,"values":[8],"id":"r0"}', "-r")
        with Host(ctx, *poll_args(broker, "--mqtt-allow-writes", "--mqtt-writable",
                                  "768-790")) as host:
            host.until("snapshot", 1, "a cycle")
            time.sleep(0.5)
            asked = [
                ('{"register":768,"values":[250],"id":"w1"}', "w1", "ok"),
                ('{"register":768,"values":[251],"id":"w1"}', "w1", "duplicate"),
                ('{"register":770,"values":[520,60],"id":"w2"}', "w2", "ok"),
                ('{"register":800,"values":[1],"id":"w3"}', "w3", "refused"),
                ('{"register":790,"values":[1,2],"id":"w4"}', "w4", "refused"),
                ('{"register":768,"values":[70000],"id":"w5"}', "w5", "refused"),
                ('{"register":768,"values":[1]}', None, "refused"),
                ('not json', None, "refused"),
            ]
            for payload, _, _ in asked:
                publish(broker, UNIT + "/write", payload)
            publish(broker, UNIT + "/write", '{"register":769,"values":[9],"id":"r1"}', "-r")
            results.until(UNIT + "/write/result", len(asked), "every result")
            first = len(host.of("round"))
            host.until("round", first + 3, "three more cycles")
            check(host.finish() == 0, "clean stop: %s" % host.log())
        got = [json.loads(p) for p in results.on(UNIT + "/write/result")]
        # Refusals are answered at once, writes after the unit's cycle.
        check(sorted((r["id"] or "", r["result"]) for r in got) ==
              sorted((i or "", r) for _, i, r in asked),
              "results: %s" % [(r["id"], r["result"], r["reason"]) for r in got])
        by_id = {(r["id"], r["result"]): r for r in got}
        check(by_id[("w1", "ok")] == {"id": "w1", "register": 768, "values": [250],
                                      "result": "ok", "reason": by_id[("w1", "ok")]["reason"]},
              "a result echoes the write: %s" % by_id[("w1", "ok")])
        check("not writable" in by_id[("w3", "refused")]["reason"] and
              "not writable" in by_id[("w4", "refused")]["reason"], "outside writable")
        check(all(r["reason"] for r in got), "every result has a reason")
        check(write_events(host) == [(206, 1), (210, 1)],
              "written once each, the retained one not: %s" % write_events(host))
        check("retained message on " + UNIT + "/write is ignored" in host.log(), "logged")


def case_credentials(ctx):
    passwords = os.path.join(ctx.tmp, "passwords")
    subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, "kt9", SECRET], timeout=WAIT,
                   check=True)
    os.chmod(passwords, 0o644)
    credentials = os.path.join(ctx.tmp, "mqtt-credentials")
    with open(credentials, "w", encoding="utf-8") as out:
        out.write("# the broker's account\nusername=kt9\npassword=%s\n" % SECRET)
    with Broker(ctx.tmp, password_file=passwords) as broker:
        os.chmod(credentials, 0o644)
        with Host(ctx, *poll_args(broker, "--mqtt-credentials", credentials)) as host:
            check(host.process.wait(timeout=WAIT) == 1, "a file others may read is refused")
            host.finish()
            check("chmod 600" in host.log() and SECRET not in host.log(), host.log())
        os.chmod(credentials, 0o600)
        with Host(ctx, *poll_args(broker, "--mqtt-credentials", credentials)) as host:
            host.until("snapshot", 2, "two cycles")
            ps = subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True,
                                timeout=WAIT, check=True).stdout
            check("--mqtt-credentials" in ps and SECRET not in ps, "not in ps")
            check(retained(broker, PREFIX + "/status", ("kt9", SECRET)) == "online",
                  "logged in")
            check(host.finish() == 0, "clean stop")
            output = json.dumps(host.events) + host.log()
            check(SECRET not in output, "the password is in no output")
        with open(credentials, "w", encoding="utf-8") as out:
            out.write("username=kt9\npassword=wrong-%s\n" % SECRET)
        with Host(ctx, *poll_args(broker, "--mqtt-credentials", credentials)) as host:
            host.until("snapshot", 3, "polling goes on")
            wait_until(lambda: "refused the connection" in host.log(), "the refusal logged")
            check(host.finish() == 0, "clean stop")
            check(SECRET not in host.log() and "wrong-" not in host.log(), host.log())


def case_site(ctx):
    site = os.path.join(ctx.tmp, "site.yaml")
    data = os.path.join(ctx.source, "tests", "tools", "data")
    with open(site, "w", encoding="utf-8") as out:
        out.write("""site: hall-7
lines:
  - name: trunk
    port: sim
    units:
      - name: crac-a
        slave: 1
        settings: %s
        configDir: %s
        writable: [768-790]
      - name: crac-b
        slave: 2
        settings: %s
        configDir: %s
        scenario: %s
""" % (os.path.join(data, "settings-mode1.json"), os.path.join(data, "map"),
       os.path.join(data, "settings-mode5.json"), os.path.join(data, "map"),
       ctx.example("scenarios/temperature-drift.yaml")))
    prefix = "kt9/hall-7"
    with Broker(ctx.tmp) as broker, Subscriber(broker, prefix + "/#") as seen:
        with Host(ctx, "--site", site, "--stats-every", "1", "--mqtt-allow-writes",
                  *poll_args(broker)) as host:
            host.until("round", 12, "six sweeps")
            for unit in ("crac-a", "crac-b"):
                snapshot = json.loads(retained(broker, "%s/%s/snapshot" % (prefix, unit)))
                check(snapshot["unit"] == unit, "%s's snapshot: %s" % (unit, snapshot["unit"]))
                check(retained(broker, "%s/%s/status" % (prefix, unit)) == "up", unit + " up")
                stats = [json.loads(p) for p in seen.on("%s/%s/stats" % (prefix, unit))]
                check(len(stats) >= 6 and all(s["unit"] == unit for s in stats),
                      "%s's own stats: %s" % (unit, stats))
            check(len(seen.on(prefix + "/line/trunk/stats")) >= 6, "the line's stats")
            for unit, expected in (("crac-a", "ok"), ("crac-b", "refused")):
                publish(broker, "%s/%s/write" % (prefix, unit),
                        '{"register":768,"values":[240],"id":"%s"}' % unit)
                result = json.loads(seen.until("%s/%s/write/result" % (prefix, unit), 1,
                                               unit + "'s result")[0])
                check(result["result"] == expected, "%s: %s" % (unit, result))
            check(host.finish() == 0, "clean stop")
        check([(e["unit"], e["code"], e["result"]) for e in host.of("write")] ==
              [("crac-a", 206, 1)], "only the writable unit is written")
        events = [json.loads(p) for p in seen.on(prefix + "/crac-b/event")]
        check([(e["kind"], e["id"], e["name"], e["active"]) for e in events] ==
              [("threshold", "011700010001", "1#回风温度", True),
               ("threshold", "011700010001", "1#回风温度", False)],
              "the mode 5 unit's threshold raised and cleared: %s" % events)
        check(events[0]["text"].startswith("当前值") and events[1]["text"] == "",
              "the device's alarm text: %s" % events)
        check(seen.on(prefix + "/crac-a/event") == [], "nothing raised on crac-a")


def case_unit_stats(ctx):
    """Each unit's topic gets the unit's own statistics, the line's topic the line's."""
    ctx.write("silent.yaml", "steps:\n  - cycle: 2\n    fault: silence\n    cycles: 3\n")
    settings = os.path.join(ctx.source, "tests", "tools", "data", "settings-mode5.json")
    site = ctx.write("site.yaml", """site: hall-8
lines:
  - name: trunk
    port: sim
    responseTimeoutMs: 100
    downAfter: 10
    units:
      - {name: quiet, slave: 1, settings: %s, scenario: silent.yaml}
      - {name: sound, slave: 2, settings: %s}
""" % (settings, settings))
    prefix = "kt9/hall-8"
    topics = {name: "%s/%s/stats" % (prefix, name) for name in ("quiet", "sound")}
    topics["trunk"] = prefix + "/line/trunk/stats"
    with Broker(ctx.tmp) as broker, Subscriber(broker, prefix + "/#") as seen:
        with Host(ctx, "--site", site, "--cycles", "5", "--interval", "0", "--mqtt",
                  broker.url()) as host:
            check(host.process.wait(timeout=WAIT) == 2, "the silent cycles fail: exit 2")
            host.finish()
        final = {}
        for name, topic in topics.items():
            wait_until(lambda t=topic: any(json.loads(p)["final"] for p in seen.on(t)),
                       "the final stats on " + topic)
            final[name] = [json.loads(p) for p in seen.on(topic)][-1]
    quiet, sound, line = final["quiet"], final["sound"], final["trunk"]
    check(quiet["unit"] == "quiet" and sound["unit"] == "sound" and "unit" not in line
          and line["line"] == "trunk", "whose stats: %s" % final)
    check(quiet["timeouts"] == 3 and quiet["failed_cycles"] == 3 and quiet["cycles"] == 5,
          "the silent unit's time-outs: %s" % quiet)
    check(sound["timeouts"] == 0 and sound["failed_cycles"] == 0 and sound["cycles"] == 5
          and sound["answers"] == sound["requests"] > 0, "the sound unit's: %s" % sound)
    for counter in ("requests", "answers", "timeouts"):
        check(line[counter] == quiet[counter] + sound[counter],
              "the line's %s are its units': %s" % (counter, final))
    check(all("mqtt_dropped" in s for s in final.values()), "with mqtt_dropped: %s" % final)


def case_usage(ctx):
    host = os.path.join(ctx.bin, "kt9-host")
    for args in (["--mqtt", "http://127.0.0.1:1"], ["--mqtt", "mqtt://user:pw@127.0.0.1:1"],
                 ["--mqtt", "mqtt://127.0.0.1:99999"], ["--mqtt-prefix", "a"],
                 ["--mqtt", "mqtt://127.0.0.1:1", "--mqtt-prefix", "a/#"],
                 ["--mqtt", "mqtt://127.0.0.1:1", "--mqtt-writable", "768"],
                 ["--mqtt", "mqtt://127.0.0.1:1", "--mqtt-allow-writes",
                  "--mqtt-writable", "790-768"],
                 ["--site", ctx.example("site/room-3.yaml"), "--mqtt", "mqtt://127.0.0.1:1",
                  "--mqtt-allow-writes", "--mqtt-writable", "768"]):
        completed = subprocess.run([host, "--cycles", "1", *args], capture_output=True,
                                   text=True, timeout=WAIT, cwd=ctx.tmp, check=False)
        check(completed.returncode == 1, "%s is refused: %d %s" % (
            args, completed.returncode, completed.stderr))


if __name__ == "__main__":
    sys.exit(e2e_harness.main(__doc__, e2e_harness.cases_of(globals()), WAIT))
