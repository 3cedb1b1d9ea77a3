#!/usr/bin/env python3
"""scripts/serve on a port that another program holds: one clear line, exit status 1, and no
"serving" line, whatever answers there; the other program keeps its port."""
import argparse
import http.server
import socket
import subprocess
import sys
import threading


class Answer(http.server.BaseHTTPRequestHandler):
    """Another web server: it answers every request with 200."""

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()

    failures = []
    other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
    port = other.server_address[1]
    thread = threading.Thread(target=other.serve_forever, daemon=True)
    thread.start()
    try:
        done = subprocess.run([args.serve, "--build", args.build, "--port", str(port)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=60)
        expected = f"serve: port {port} on 127.0.0.1 is taken by another program\n"
        if done.returncode != 1:
            failures.append(f"exit status {done.returncode}, not 1")
        if done.stderr != expected:
            failures.append(f"standard error is {done.stderr!r}, not {expected!r}")
        if "serving" in done.stdout:
            failures.append(f"it claimed to serve: {done.stdout!r}")
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(b"GET / HTTP/1.0\r\n\r\n")
            if not s.recv(100).startswith(b"HTTP/1.0 200"):
                failures.append("the other server no longer answers")
    finally:
        other.shutdown()
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
