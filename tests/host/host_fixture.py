"""What the host tests share: the programs under test, temporary appliance roots, runs."""
import argparse
import contextlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

ARGS = None  # paths given by CTest: webapi, module, ...; emulator, the prefix of a cross build

MAX_BODY = 1024 * 1024  # the host's limit on a request body

ICON_DIR = "usr/kova/kovaman/webman/modules/ConfigBackup/images"
FALLBACK_ICON = "usr/kova/kovaman/webman/modules/PkgManApp/images/bazarel_72.png"
CACHE_DIR = "var/cache/kova/backup/icon"
MARIADB_MARKER = "var/packages/MariaDB/enabled"
GARDEON_MARKER = "var/packages/Gardeon/enabled"

# openssl passwd -6 -salt testsalt secret-pw
SECRET = "secret-pw"
SECRET_HASH = ("$6$testsalt$ntWeqRq/yVcNFD.o8eZ6e2AVe2ZtluLa4IAvxwOijIeqAQEa4dTvaF1RbO2HC2"
               "lknB6NhIAZtNeX2pKOy0jfo/")

# An appliance with one of every case: special applications, ordinary ones, one not
# installed, one with a missing share.
STATE = {
    "apps": [
        {"name": "photo", "shares": ["photo", "web"]},
        {"name": "surveillance", "shares": ["cams"]},
        {"name": "mysql"},
        {"name": "notes", "shares": ["notes"]},
        {"name": "mail", "shares": ["mail", "gone"]},
        {"name": "chat", "installed": False},
    ],
    "shares": ["photo", "web", "cams", "notes", "mail"],
    "mysql": {"password_hash": SECRET_HASH},
}
FILES = {
    ICON_DIR + "/app_MariaDB.png": b"builtin MariaDB",
    CACHE_DIR + "/notes/default.png": b"cached notes",
    CACHE_DIR + "/notes/2.1.png": b"cached notes 2.1",
    FALLBACK_ICON: b"fallback",
    MARIADB_MARKER: b"",
}


def main(extra_options=()):
    """Reads the paths CTest passes, then runs the tests of the calling file."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--webapi", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--kova-root", required=True)
    # A cross build's programs run only through the emulator (one --emulator=WORD a word).
    parser.add_argument("--emulator", action="append", default=[])
    for option in extra_options:
        parser.add_argument(option)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def make_root(state=None, files=None, raw_state=None):
    """A temporary appliance root holding `files` (default FILES) and appliance.json: `state`
    (default STATE) as JSON, or the bytes `raw_state`, or none at all when raw_state is False.
    The caller removes it."""
    root = tempfile.mkdtemp(prefix="kova-host-test-")
    for path, data in (FILES if files is None else files).items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(data)
    if raw_state is not False:
        text = raw_state if raw_state is not None else json.dumps(
            STATE if state is None else state).encode()
        with open(os.path.join(root, "appliance.json"), "wb") as out:
            out.write(text)
    return root


class RootCase(unittest.TestCase):
    """A test case whose appliance roots are removed after each test."""

    def make_root(self, state=None, files=None, raw_state=None):
        root = make_root(state, files, raw_state)
        self.addCleanup(shutil.rmtree, root, True)
        return root


def run(args, stdin=None, env=None, inside=None):
    """Runs kova-webapi with `args` and `stdin` (bytes, or an open file), inside the appliance
    root `inside` when given (as the web server runs it), each program through the emulator
    when one is given; returns (exit status, stdout bytes, stderr text)."""
    full_env = dict(os.environ)
    full_env.pop("GATEWAY_INTERFACE", None)
    full_env.update(env or {})
    feed = {"input": stdin} if stdin is None or isinstance(stdin, bytes) else {"stdin": stdin}
    command = ARGS.emulator + [ARGS.webapi] + list(args)
    if inside:
        command = ARGS.emulator + [ARGS.kova_root, inside, "--"] + command
    done = subprocess.run(command, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=full_env, timeout=30, **feed)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Served:
    """scripts/serve running on `port`: its state folder (kept, KEEP_LOGS=1), and after it has
    stopped its standard output and error."""
    port = None
    state_dir = None
    stdout = ""
    stderr = ""


@contextlib.contextmanager
def served(root, env=None, args=(), build=None):
    """Runs scripts/serve on the appliance root `root` on a free loopback port until the block
    ends, yielding a Served; `args` are further options of scripts/serve, `build` a build
    folder other than the one under test. scripts/serve runs in a process group of its own: on
    every way out (a failed start included) it is asked to stop, and whatever is left of its
    group, lighttpd included, is killed. A port that another test took between its choice and
    the server's start is given up for another, a few times. The state folder is the caller's
    to remove once serving began."""
    for _ in range(5):
        server, info = start_served(root, env, args, build)
        if server is not None or "is taken by another program" not in info.stderr:
            break
    if server is None:
        raise AssertionError("scripts/serve did not start: " + info.stderr)
    try:
        yield info
    finally:
        stop_served(server, info)


def start_served(root, env, args, build):
    """One start of scripts/serve: the process and its Served once it serves, else None and
    the Served with what it printed."""
    info = Served()
    info.port = free_port()
    server = subprocess.Popen(
        [ARGS.serve, "--build", build or ARGS.build, "--root", root, "--port", str(info.port),
         *args],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
        env=dict(os.environ, KEEP_LOGS="1", **(env or {})))
    serving = False
    try:
        timer = threading.Timer(60, os.killpg, (server.pid, signal.SIGTERM))
        timer.start()
        try:
            for line in iter(server.stdout.readline, ""):
                if line.startswith("logs and pid file in "):
                    info.state_dir = line.split(" in ", 1)[1].strip()
                if line.strip() == f"serving http://127.0.0.1:{info.port}/":
                    serving = True
                    break
        finally:
            timer.cancel()
    finally:
        if not serving:
            stop_served(server, info)
            if info.state_dir:
                shutil.rmtree(info.state_dir, True)
    return (server if serving else None), info


def stop_served(server, info):
    """Stops scripts/serve, kills whatever is left of its process group, then reads the rest of
    its output."""
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(timeout=30)
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(server.pid, signal.SIGKILL)
        out, err = server.communicate()
        info.stdout += out
        info.stderr += err


def envelope(stdout):
    """The one JSON line of a JSON answer."""
    text = stdout.decode()
    assert text.endswith("\n") and text.count("\n") == 1, repr(text)
    return json.loads(text)


def split_headers(stdout):
    """CGI header lines (a list) and the body of an answer written with its headers."""
    head, sep, body = stdout.partition(b"\r\n\r\n")
    assert sep, repr(stdout[:200])
    return head.decode().split("\r\n"), body


def success(data):
    return {"success": True, "data": data}


def error(code, detail=None):
    return {"success": False, "error": {"code": code, "detail": detail}}
