#!/usr/bin/env python3
"""The database password of mysql_check goes to the backup service and nowhere else: after
runs through the command line, the CGI and the web server, it is in no answer, no standard
error, no server log and no file the runs wrote."""
import http.client
import json
import os
import secrets
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse

import host_fixture as fx
from host_fixture import error, success

BACKUP = "KOVA.Backup.App.Backup"
RESTORE = "KOVA.Backup.App.Restore"
ENTRY = "/cgi-bin/kova-webapi"

# A password of this run's own: the hex token survives every encoding, so finding the token
# finds the password however it was written; the other characters need encoding in a URL,
# a form and JSON.
TOKEN = secrets.token_hex(12)
PASSWORD = f"pw {TOKEN} %&+=\"\\\u00e9"
WRONG = f"wrong {TOKEN[::-1]}"


def crypt_hash(password):
    done = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=password.encode(),
                          stdout=subprocess.PIPE, check=True)
    return done.stdout.decode().strip()


def leaks(data):
    """Which of the two passwords, in any encoding, `data` (bytes) holds."""
    return [word for word in (TOKEN, TOKEN[::-1]) if word.encode() in data]


def files_below(top, since):
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            try:
                if os.path.isfile(path) and not os.path.islink(path) and \
                        os.path.getmtime(path) >= since and os.path.getsize(path) < 64 << 20:
                    yield path
            except OSError:
                continue


class PasswordTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.started = time.time() - 1
        cls.tmp = tempfile.mkdtemp(prefix="kova-password-test-")
        state = json.loads(json.dumps(fx.STATE))
        state["mysql"] = {"password_hash": crypt_hash(PASSWORD)}
        cls.root = fx.make_root(state=state)
        cls.outputs = []  # (what, bytes) of every answer and standard error

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)
        shutil.rmtree(cls.tmp, True)

    def keep(self, what, *data):
        for item in data:
            self.outputs.append((what, item if isinstance(item, bytes) else item.encode()))

    def env(self, **extra):
        # Anything that honours TMPDIR writes below the folder searched afterwards.
        return dict(TMPDIR=self.tmp, **extra)

    def assert_nowhere(self, extra_folders=()):
        for what, data in self.outputs:
            self.assertEqual(leaks(data), [], what)
        folders = [self.tmp, self.root, tempfile.gettempdir(), "/var/log"] + list(extra_folders)
        searched = 0
        for folder in folders:
            for path in files_below(folder, self.started):
                try:
                    with open(path, "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                searched += 1
                self.assertEqual(leaks(data), [], path)
        self.assertGreater(searched, 0)

    def test_command_line_and_cgi(self):
        params = json.dumps({"mysql_pwd": PASSWORD}).encode()
        wrong = json.dumps({"mysql_pwd": WRONG}).encode()
        module = ["--module", fx.ARGS.module, "--root", self.root]
        runs = [
            # name, arguments, standard input, environment, answer
            ("--params, right password", module + ["--params", "-", BACKUP, "1", "mysql_check"],
             params, {}, success(None)),
            ("--params, wrong password", module + ["--params", "-", RESTORE, "1", "mysql_check"],
             wrong, {}, error(4482)),
            ("NAME=VALUE", module + [BACKUP, "1", "mysql_check", "mysql_pwd=" + PASSWORD], None,
             {}, success(None)),
            ("headers and all", module + ["--include", "--params", "-", BACKUP, "1",
                                          "mysql_check"], params, {}, None),
        ]
        for body, content_type, expected in [
                (params, "application/json", success(None)),
                (wrong, "application/json", error(4482)),
                (b"mysql_pwd=" + urllib.parse.quote_plus(PASSWORD).encode(),
                 "application/x-www-form-urlencoded", success(None))]:
            runs.append((f"CGI {content_type} body", [], body, {
                "GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "POST",
                "QUERY_STRING": f"api={RESTORE}&version=1&method=mysql_check",
                "CONTENT_TYPE": content_type, "CONTENT_LENGTH": str(len(body)),
                "KOVA_APPLIANCE_ROOT": self.root}, expected))
        runs.append(("CGI password in the URL", [], b"", {
            "GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET",
            "QUERY_STRING": f"api={BACKUP}&version=1&method=mysql_check&mysql_pwd=" +
                            urllib.parse.quote(PASSWORD),
            "KOVA_APPLIANCE_ROOT": self.root}, None))
        for name, args, stdin, env, expected in runs:
            with self.subTest(name):
                inside = self.root if env else None
                status, out, err = fx.run(args, stdin=stdin, env=self.env(**env), inside=inside)
                self.keep(name, out, err)
                if expected is not None:
                    body = fx.split_headers(out)[1] if env else out
                    self.assertEqual(json.loads(body), expected, f"{name}: {err}")
        self.assert_nowhere()

    def test_web_server(self):
        with fx.served(self.root, self.env()) as server:
            self.addCleanup(shutil.rmtree, server.state_dir, True)
            requests = [
                ("JSON body", "POST", json.dumps({"mysql_pwd": PASSWORD}).encode(),
                 "application/json", 200, success(None)),
                ("form body", "POST", b"mysql_pwd=" + urllib.parse.quote(PASSWORD).encode(),
                 "application/x-www-form-urlencoded", 200, success(None)),
                ("wrong password", "POST", json.dumps({"mysql_pwd": WRONG}).encode(),
                 "application/json", 200, error(4482)),
                ("password in the URL", "GET", None, None, 400, error(400)),
            ]
            for name, method, body, content_type, status, expected in requests:
                with self.subTest(name):
                    path = f"{ENTRY}?api={BACKUP}&version=1&method=mysql_check"
                    if body is None:
                        path += "&mysql_pwd=" + urllib.parse.quote(PASSWORD)
                    got_status, got = request(server.port, method, path, body, content_type)
                    self.keep(name, got)
                    self.assertEqual((got_status, json.loads(got)), (status, expected), name)
        self.keep("scripts/serve", server.stdout, server.stderr)
        self.assertTrue(os.path.isfile(os.path.join(server.state_dir, "error.log")), server.state_dir)
        self.assert_nowhere([server.state_dir])


def request(port, method, path, body, content_type):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request(method, path, body=body,
                           headers={"Content-Type": content_type} if content_type else {})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


if __name__ == "__main__":
    fx.main(["--serve", "--build"])
