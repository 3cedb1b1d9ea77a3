#!/usr/bin/env python3
"""scripts/serve itself: on a port that another program holds, one clear line that says how to
take another, exit status 1 and no "serving" line, the other program keeping its port; run as
a plain user (nobody) whose PATH lacks /usr/sbin, under a parent it may not signal (root's):
it finds lighttpd, serves, and goes on serving while that parent lives."""
import argparse
import contextlib
import os
import http.server
import pwd
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request


class Answer(http.server.BaseHTTPRequestHandler):
    """Another web server: it answers every request with 200."""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


def taken_port(args, failures):
    other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
    port = other.server_address[1]
    thread = threading.Thread(target=other.serve_forever, daemon=True)
    thread.start()
    try:
        done = subprocess.run([args.serve, "--build", args.build, "--port", str(port)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=60)
        expected = (f"serve: port {port} on 127.0.0.1 is taken by another program (another "
                    "port: PORT=N scripts/demo, or --port N)\n")
        if done.returncode != 1:
            failures.append(f"taken port: exit status {done.returncode}, not 1")
        if done.stderr != expected:
            failures.append(f"taken port: standard error is {done.stderr!r}, not {expected!r}")
        if "serving" in done.stdout:
            failures.append(f"taken port: it claimed to serve: {done.stdout!r}")
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(b"GET / HTTP/1.0\r\n\r\n")
            if not s.recv(100).startswith(b"HTTP/1.0 200"):
                failures.append("taken port: the other server no longer answers")
    finally:
        other.shutdown()


def plain_user(args, failures):
    """scripts/serve as nobody, under runuser (root's, which nobody may not signal)."""
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        print("skipped: no user nobody")
        return
    if os.geteuid() != 0:
        print("skipped: only root can run a program as nobody")
        return
    root = os.path.join(os.path.dirname(args.serve), "..", "examples", "appliance")
    entered = subprocess.run(["runuser", "-u", "nobody", "--",
                              os.path.join(args.build, "host", "kova-root"), root, "--", "true"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if entered.returncode != 0:
        # A chroot, say: the kernel lets no process there make a user namespace.
        print(f"skipped: nobody cannot enter the appliance root here: {entered.stdout.strip()}")
        return
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    serve = subprocess.Popen(
        ["runuser", "-u", "nobody", "--", "env", "PATH=/usr/bin:/bin", "TMPDIR=/tmp",
         args.serve, "--build", args.build, "--port", str(port)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        deadline = time.monotonic() + 30
        served = False
        for line in iter(serve.stdout.readline, ""):
            if line.strip() == f"serving http://127.0.0.1:{port}/":
                served = True
                break
            if time.monotonic() > deadline:
                break
        if not served:
            failures.append(f"as nobody: did not serve (status {serve.poll()}): "
                            f"{serve.stderr.read() if serve.poll() is not None else ''}")
            return
        time.sleep(2.5)  # past more than one look at its parent
        if serve.poll() is not None:
            failures.append(f"as nobody: ended with status {serve.returncode} under a live parent")
            return
        url = (f"http://127.0.0.1:{port}/cgi-bin/kova-webapi?api=KOVA.Backup.App.Backup"
               "&version=1&method=list&node=app_root")
        with urllib.request.urlopen(url, timeout=10) as answer:
            if answer.status != 200:
                failures.append(f"as nobody: list answered {answer.status}")
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(serve.pid, signal.SIGTERM)
        try:
            serve.wait(timeout=30)
        finally:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(serve.pid, signal.SIGKILL)
            serve.communicate()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    failures = []
    taken_port(args, failures)
    plain_user(args, failures)
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
