#!/usr/bin/env python3
"""The README's requests to try, run as a newcomer runs them on the example appliance (the
command-line ones, and the curl ones against scripts/serve), each checked against the answer
the README shows in the comment lines below it; and scripts/demo prints the same lines."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import host_fixture as fx

ARGS = None


def readme_requests():
    """(command, [comment, ...]) for each command of the README's "Requests to try"."""
    with open(os.path.join(ARGS.source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Requests to try\n", 1)[1].split("\n## ", 1)[0]
    requests = []
    continued = False
    for line in section.splitlines():
        if not line.startswith("    "):
            continued = False
            continue
        code = line[4:]
        if code.startswith("#"):
            requests[-1][1].append(code[1:].strip())
        elif continued:
            requests[-1] = (requests[-1][0] + "\n" + code, requests[-1][1])
        else:
            requests.append((code, []))
        continued = code.endswith("\\")
    return requests


class ReadmeExamplesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.requests = readme_requests()
        served = cls.enterClassContext(
            fx.served(os.path.join(ARGS.source, "examples/appliance")))
        cls.addClassCleanup(shutil.rmtree, served.state_dir, True)
        cls.entry = f"http://127.0.0.1:{served.port}/cgi-bin/kova-webapi"

    def run_line(self, command, scratch):
        """Runs one README line as bash runs it in the source folder, with E set and the
        build folder under test in place of build/."""
        command = command.replace("build/host/", ARGS.build + "/host/").replace(
            "--root examples/appliance", "--root " + os.path.join(ARGS.source, "examples/appliance"))
        if command.startswith("curl "):
            command = "curl -w '\\n%{http_code}' " + command[5:]
        done = subprocess.run(["bash", "-c", command], cwd=scratch, capture_output=True,
                              env=dict(os.environ, E=self.entry), timeout=30)
        return done.stdout, done.stderr.decode(errors="replace")

    def check(self, command, comments, out, err):
        status = None
        if command.startswith("curl "):
            out, _, code = out.rpartition(b"\n")
            status = int(code)
        text = out.decode(errors="replace")
        checked = 0
        for comment in comments:
            http = re.match(r"HTTP (\d+), (.*)", comment)
            if http:
                self.assertEqual(status, int(http.group(1)), comment)
                rest = http.group(2)
                if rest.startswith("{"):
                    body, _ = json.JSONDecoder().raw_decode(rest)
                    self.assertEqual(json.loads(text), body, comment)
                else:
                    for header in rest.split(", then ")[0].split(", "):
                        self.assertIn(header + "\r\n", text, comment)
                checked += 1
            elif comment.startswith("{"):
                try:
                    expected = json.loads(comment)
                except ValueError:
                    continue  # abridged
                self.assertEqual(json.loads(text), expected, comment)
                checked += 1
            elif comment.startswith("the nodes "):
                names = re.split(r", | and ", comment[len("the nodes "):].split(":")[0])
                self.assertEqual([n["id"] for n in json.loads(text)["data"]], names, comment)
                checked += 1
            elif comment.startswith("kova-webapi: "):
                self.assertIn(comment, err.splitlines(), comment)
                checked += 1
            elif comment.startswith("Status: "):
                for piece in comment.split(", ...")[0].split(", "):
                    self.assertIn(piece, text, comment)
                checked += 1
        return checked

    def test_each_request_gives_the_answer_shown(self):
        self.assertGreaterEqual(len(self.requests), 6)
        unchecked = []
        with tempfile.TemporaryDirectory() as scratch:
            for command, comments in self.requests:
                with self.subTest(command.splitlines()[0]):
                    out, err = self.run_line(command, scratch)
                    if self.check(command, comments, out, err) == 0:
                        unchecked.append(command)
        # Every request shows an answer that a run checks.
        self.assertEqual(unchecked, [])

    def test_the_demo_prints_the_same_requests(self):
        with open(os.path.join(ARGS.source, "scripts/demo"), encoding="utf-8") as f:
            demo = f.read()
        # The lines the demo prints are the README's, taken from it as it runs.
        printing = re.search(r"^sed -n '/\^## Requests to try/,/\^## /p' README\.md \| (.*)$",
                             demo, re.M)
        self.assertIsNotNone(printing, "scripts/demo no longer prints the README's lines")
        printed = subprocess.run(["bash", "-c", "sed -n '/^## Requests to try/,/^## /p' "
                                  "README.md | " + printing.group(1)], cwd=ARGS.source,
                                 capture_output=True, text=True, check=True).stdout
        self.assertEqual([line.strip() for line in printed.splitlines()],
                         [line.strip() for command, _ in self.requests
                          for line in command.splitlines()])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--serve", required=True)
    ARGS, rest = parser.parse_known_args()
    fx.ARGS = argparse.Namespace(serve=ARGS.serve, build=ARGS.build, emulator=[])
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
