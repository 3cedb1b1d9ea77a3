#!/usr/bin/env python3
"""Handlers that abort or end their process under the web server (scripts/serve, in the mode
that KOVA_WEB_MODE names): each ends only its own request, the server and the process that
loaded the module keep answering, and no request finds what an earlier one left in the
stand-ins. The module is tests/host/faulty_module.cpp, served from a build folder of its own."""
import http.client
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

import host_fixture as fx

ENTRY = "/cgi-bin/kova-webapi"
FRESH = {"last_error": 0, "first_list_refused": True}
HANDLER_LIMIT = 2  # seconds; the module's "sleep" takes 20


class WebFaultsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # kova-webapi finds its module at ../module/libappbackup.so beside itself.
        cls.build = tempfile.mkdtemp(prefix="kova-faulty-build-")
        os.makedirs(os.path.join(cls.build, "host"))
        os.makedirs(os.path.join(cls.build, "module"))
        shutil.copy2(fx.ARGS.webapi, os.path.join(cls.build, "host", "kova-webapi"))
        shutil.copy2(fx.ARGS.kova_root, os.path.join(cls.build, "host", "kova-root"))
        shutil.copy2(fx.ARGS.faulty_module,
                     os.path.join(cls.build, "module", "libappbackup.so"))
        # The first string list of every request is refused.
        cls.root = fx.make_root(dict(fx.STATE, faults={"alloc_fail_at": 1}))
        cls.port = fx.free_port()
        cls.mode = os.environ.get("KOVA_WEB_MODE", "fastcgi")
        cls.server = subprocess.Popen(
            [fx.ARGS.serve, "--build", cls.build, "--root", cls.root, "--port", str(cls.port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, KOVA_WEBAPI_HANDLER_TIMEOUT=str(HANDLER_LIMIT)))
        cls.lines = []
        timer = threading.Timer(60, cls.server.kill)
        timer.start()
        try:
            for line in cls.server.stdout:
                cls.lines.append(line.strip())
                if line.strip() == f"serving http://127.0.0.1:{cls.port}/":
                    break
            else:
                raise AssertionError("scripts/serve did not start: " + cls.server.stderr.read())
        except BaseException:
            cls.tearDownClass()
            raise
        finally:
            timer.cancel()

    @classmethod
    def tearDownClass(cls):
        if cls.server.poll() is None:
            cls.server.send_signal(signal.SIGTERM)
            cls.server.wait(timeout=30)
        cls.server.stdout.close()
        cls.server.stderr.close()
        # The persistent mode's processes (the backend and its workers) end with the server.
        deadline = time.monotonic() + 10
        left = cls.own_processes()
        while left and time.monotonic() < deadline:
            time.sleep(0.1)
            left = cls.own_processes()
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(cls.root, True)
        shutil.rmtree(cls.build, True)
        if left:
            raise AssertionError(f"kova-webapi processes outlived the server: {left}")

    @classmethod
    def own_processes(cls):
        """Processes running this test's copy of kova-webapi, by the program name they were
        started with (the path of a process's executable reads differently from inside the
        appliance root's mount namespace)."""
        program = os.path.join(cls.build, "host", "kova-webapi").encode()
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                        if cmdline.read().split(b"\0")[0] == program:
                            found.append(int(entry))
                except OSError:
                    continue
        return found

    def workers(self, parent):
        """The processes that `parent`, the backend, has started (its workers), by /proc; none
        in the CGI mode, where the parent is the web server."""
        if self.mode != "fastcgi":
            return set()
        found = set()
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == parent and fields[0] != "Z":
                    found.add(int(entry))
        return found

    def assert_replaced(self, parent, pids, before, ended):
        """After `ended` requests that ended their process: in the CGI mode, a request is
        answered by a process that `pids` (those that answered before) does not hold; in the
        persistent mode, `before` processes have gone and as many new ones run, one of which
        answers. A replacement may itself take one of the requests that end their process, so
        at least one, and at most `ended`, of the `before` processes have gone."""
        if self.mode != "fastcgi":
            after = {self.answer("pid") for _ in range(8)}
            self.assertTrue(after - pids, (pids, after))
            return
        deadline = time.monotonic() + 5
        while True:
            now = self.workers(parent)
            if (before - now and len(now) >= len(before)) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertTrue(1 <= len(before - now) <= ended, (before, now))
        self.assertGreaterEqual(len(now), len(before), (before, now))
        self.assertIn(self.answer("pid"), now)

    def test_the_backend_runs_while_the_server_does(self):
        if self.mode != "fastcgi":
            self.skipTest("the CGI mode keeps no kova-webapi running between requests")
        self.assertTrue(self.own_processes(), "no kova-webapi --fastcgi is running")

    def call(self, method):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request("GET", ENTRY + "?" + urllib.parse.urlencode(
                {"api": "KOVA.Test", "version": "1", "method": method}))
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def answer(self, method):
        status, body = self.call(method)
        self.assertEqual(status, 200, body)
        return json.loads(body)["data"]

    def test_serves_in_the_mode_asked_for(self):
        self.assertIn(f"web API in the {self.mode} mode", self.lines)

    def test_every_request_starts_afresh(self):
        for _ in range(12):
            self.assertEqual(self.answer("fresh"), FRESH,
                             "a request saw what an earlier one left behind")

    def test_a_handler_that_ends_its_process_ends_only_its_request(self):
        # The web server (CGI) or the backend that loaded the module (FastCGI): the same one
        # before and after, not one started again.
        pids = {self.answer("pid") for _ in range(8)}
        parent = self.answer("parent")
        before = self.workers(parent)
        for method in ("abort", "exit", "abort", "exit"):
            with self.subTest(method):
                status, body = self.call(method)
                self.assertGreaterEqual(status, 500, body)
                self.assertEqual(self.answer("fresh"), FRESH, f"after {method}")
        self.assertEqual(self.answer("parent"), parent)
        # The processes that ended were replaced: a request is answered by a new one.
        self.assert_replaced(parent, pids, before, 4)
        self.assertIsNone(self.server.poll(), "scripts/serve ended")

    def test_a_handler_past_its_time_limit_gets_504_and_its_process_is_replaced(self):
        pids = {self.answer("pid") for _ in range(8)}
        parent = self.answer("parent")
        before = self.workers(parent)
        started = time.monotonic()
        status, body = self.call("sleep")
        took = time.monotonic() - started
        self.assertEqual((status, json.loads(body)), (504, fx.error(504)))
        self.assertLess(took, HANDLER_LIMIT + 3, "the time limit was not kept")
        self.assertEqual(self.answer("fresh"), FRESH)
        self.assertEqual(self.answer("parent"), parent)
        # Its process ended with it; in the persistent mode a new worker took its place.
        self.assert_replaced(parent, pids, before, 1)

    def test_requests_in_parallel_each_get_their_own_answer(self):
        results = []
        lock = threading.Lock()

        def worker(method):
            outcome = self.call(method)
            with lock:
                results.append((method, outcome))

        methods = ["fresh", "abort", "fresh", "exit"] * 4
        threads = [threading.Thread(target=worker, args=(m,)) for m in methods]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=60)
        self.assertEqual(len(results), len(methods))
        for method, (status, body) in results:
            if method == "fresh":
                self.assertEqual((status, json.loads(body)), (200, fx.success(FRESH)))
            else:
                self.assertGreaterEqual(status, 500, method)


if __name__ == "__main__":
    fx.main(["--serve", "--faulty-module"])
