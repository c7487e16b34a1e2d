"""The frame every end-to-end script here shares: the failure and the check,
the context a case runs in, and the command line that runs one case in a
scratch directory and says "ok CASE" or "FAILED CASE: why".
"""

import argparse
import os
import subprocess
import sys
import tempfile

SKIPPED = 77  # the exit code ctest counts as a skipped test


class Failure(Exception):
    pass


class Skip(Exception):
    """The case cannot run on this machine."""


def check(condition, message):
    if not condition:
        raise Failure(message)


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
