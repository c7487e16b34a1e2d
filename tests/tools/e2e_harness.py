"""The frame every end-to-end script here shares: the failure and the check,
the context a case runs in, and the command line that runs one case in a
scratch directory and says "ok CASE" or "FAILED CASE: why".
"""

import argparse
import json
import os
import queue
import select
import subprocess
import sys
import tempfile
import threading

SKIPPED = 77  # the exit code ctest counts as a skipped test


class Failure(Exception):
    pass


class Skip(Exception):
    """The case cannot run on this machine."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def end_process(process, wait):
    """Ends `process`: politely, and after `wait` seconds for good."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Context:
    """The built binaries, the source tree and the case's scratch directory."""

    def __init__(self, bin_dir, source, tmp, wait):
        self.bin = bin_dir
        self.source = source
        self.tmp = tmp
        self.wait = wait

    def data(self, name):
        return os.path.join(self.source, "tests", "tools", "data", name)

    def example(self, *parts):
        """A file under examples/, named as one path or as its parts."""
        return os.path.join(self.source, "examples", *parts)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def write(self, name, content):
        """Writes `content` (text or bytes) under the scratch directory."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content.encode() if isinstance(content, str) else content)
        return path

    def host(self, *args):
        """Exit code, stdout lines and stderr lines of one kt9-host run."""
        completed = subprocess.run([os.path.join(self.bin, "kt9-host"), *args],
                                   capture_output=True, timeout=self.wait, cwd=self.tmp,
                                   check=False)
        return (completed.returncode, completed.stdout.decode("utf-8").splitlines(),
                completed.stderr.decode("utf-8").splitlines())


class Simulator:
    """kt9-sim in the background; `pty` is the pseudo-terminal it printed.
    Leaving a `with` block, or close(), stops it (SIGTERM, then SIGKILL)."""

    def __init__(self, ctx, *args, stderr=subprocess.DEVNULL):
        self.wait = ctx.wait
        self.process = subprocess.Popen([os.path.join(ctx.bin, "kt9-sim"), *args],
                                        stdout=subprocess.PIPE, stderr=stderr, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], self.wait)
        self.pty = self.process.stdout.readline().strip() if ready else ""
        if not self.pty.startswith("/dev/"):
            self.close()
            raise Failure("kt9-sim printed no pty: %r" % self.pty)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        end_process(self.process, self.wait)
        self.process.stdout.close()


class LiveHost:
    """kt9-host running in the background. Its stdout lines are read by a
    thread, so that no wait depends on how Python buffers the pipe; with
    `json_lines` it runs with --json and `events` holds the events read so
    far. Its stderr goes to a scratch file (`errors()`). Leaving a `with`
    block ends it if it still runs."""

    def __init__(self, ctx, *args, json_lines=True):
        self.wait = ctx.wait
        self.json_lines = json_lines
        self.stderr = tempfile.TemporaryFile("w+", encoding="utf-8", dir=ctx.tmp)
        self.process = subprocess.Popen(
            [os.path.join(ctx.bin, "kt9-host"), *args, *(["--json"] if json_lines else [])],
            stdout=subprocess.PIPE, stderr=self.stderr, text=True, cwd=ctx.tmp)
        self.events = []
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def line(self, what):
        """The next stdout line; a failure when none comes within the wait."""
        try:
            line = self.lines.get(timeout=self.wait)
        except queue.Empty:
            raise Failure("no output from kt9-host (waiting for %s)" % what)
        check(line is not None, "kt9-host ended before " + what)
        return line

    def until(self, predicate, what):
        """Reads events until one satisfies `predicate`; returns it."""
        while True:
            event = json.loads(self.line(what))
            self.events.append(event)
            if predicate(event):
                return event

    def stop(self, sig):
        """Sends `sig`; the exit code. What was still written joins `events`."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            rc = self.process.wait(timeout=self.wait)
        except subprocess.TimeoutExpired:
            self.close()
            raise Failure("kt9-host did not stop on signal %d" % sig)
        self.reader.join(self.wait)
        while not self.lines.empty():
            line = self.lines.get()
            if line is not None and self.json_lines:
                self.events.append(json.loads(line))
        return rc

    def errors(self):
        """What it wrote on stderr so far."""
        self.stderr.seek(0)
        return self.stderr.read()

    def close(self):
        end_process(self.process, self.wait)


def cases_of(names):
    """The case_* functions among a script's globals, by the name after "case_"."""
    return {name[len("case_"):]: function for name, function in names.items()
            if name.startswith("case_")}


def main(doc, cases, wait, source=True, python=False, context=Context, errors=()):
    """Runs the case named on the command line; returns the exit code."""
    parser = argparse.ArgumentParser(description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="directory of kt9-host and kt9-sim")
    if source:
        parser.add_argument("--source", required=True, help="the source tree")
    if python:
        parser.add_argument("--python", default=sys.executable,
                            help="interpreter that has pymodbus")
    parser.add_argument("case", choices=sorted(cases))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="kt9-e2e-") as tmp:
        ctx = context(os.path.abspath(args.bin), os.path.abspath(args.source) if source else None,
                      tmp, wait)
        if python:
            ctx.python = args.python
        try:
            cases[args.case](ctx)
        except (Failure, subprocess.TimeoutExpired, *errors) as error:
            print("FAILED %s: %s" % (args.case, error), file=sys.stderr)
            return 1
        except Skip as skip:
            print("skipped %s: %s" % (args.case, skip))
            return SKIPPED
    print("ok " + args.case)
    return 0
