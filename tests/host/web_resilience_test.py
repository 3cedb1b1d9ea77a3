#!/usr/bin/env python3
"""The web API under clients that trickle, hold the package lock, crowd in or speak broken
FastCGI, and when the host's own processes or its web server end: scripts/serve in the mode
KOVA_WEB_MODE names, on a free loopback port. Every loop here is bounded in count and time."""
import contextlib
import errno
import fcntl
import http.client
import json
import os
import re
import resource
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

import host_fixture as fx
from host_fixture import error

MODE = os.environ.get("KOVA_WEB_MODE", "fastcgi")
ENTRY = "/cgi-bin/kova-webapi"
READ_LIMIT = 3  # seconds, KOVA_WEBAPI_READ_TIMEOUT of every server started here
LIMITS = {"KOVA_WEBAPI_READ_TIMEOUT": str(READ_LIMIT), "KOVA_WEBAPI_HANDLER_TIMEOUT": "30"}
LIST = ENTRY + "?" + urllib.parse.urlencode(
    {"api": "KOVA.Backup.App.Backup", "version": "1", "method": "list", "node": '"app_root"'})
ICON = ENTRY + "?" + urllib.parse.urlencode(
    {"api": "KOVA.Backup.App", "version": "1", "method": "get_icon", "app_name": '"notes"'})


def fastcgi_only(case):
    return unittest.skipUnless(MODE == "fastcgi", "about the persistent mode's processes")(case)


def get(port, path, timeout=30):
    """(status, headers, body) of a GET."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def list_answered_within(test, port, seconds, what):
    started = time.monotonic()
    try:
        status, _, body = get(port, LIST, timeout=seconds)
    except OSError as failure:
        test.fail(f"{what}: list got no answer within {seconds} s ({failure!r})")
    test.assertEqual(status, 200, f"{what}: {body[:200]}")
    return time.monotonic() - started


def answered_again_within(port, seconds):
    """How long until list is answered 200, or None when it was not within `seconds`."""
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        with contextlib.suppress(OSError):
            if get(port, LIST, timeout=1)[0] == 200:
                return time.monotonic() - started
        time.sleep(0.1)
    return None


# ---- FastCGI sent straight to the host's socket ---------------------------------------------

def host_socket(state_dir):
    """The path of the host's FastCGI socket under the web server whose state folder is
    `state_dir`."""
    return os.path.join(state_dir, "kova-webapi.socket-0")


def fcgi_record(kind, content=b"", request_id=1, version=1, padding=0):
    return struct.pack(">BBHHBx", version, kind, request_id, len(content), padding) + \
        content + b"\0" * padding


def fcgi_begin(role=1, request_id=1, flags=0):
    return fcgi_record(1, struct.pack(">HB5x", role, flags), request_id)


def fcgi_pair(name, value, long_lengths=False):
    def length(n):
        return struct.pack(">I", n | 0x80000000) if long_lengths or n > 127 else bytes([n])
    return length(len(name)) + length(len(value)) + name + value


def fcgi_params(stream, request_id=1):
    """The parameter stream in records of at most 65535 bytes, and the empty one."""
    records = b"".join(fcgi_record(4, stream[at:at + 65535], request_id)
                       for at in range(0, len(stream), 65535))
    return records + fcgi_record(4, b"", request_id)


def fcgi_list_request(flags=0):
    """A whole GET of list, its BEGIN_REQUEST with `flags`."""
    query = LIST.split("?", 1)[1].encode()
    stream = fcgi_pair(b"REQUEST_METHOD", b"GET") + fcgi_pair(b"QUERY_STRING", query)
    return fcgi_begin(flags=flags) + fcgi_params(stream) + fcgi_record(5)


def fcgi_post_head(query, length):
    """BEGIN_REQUEST and the parameters of a POST of `length` bytes of JSON to `query`: the
    body is the caller's."""
    stream = fcgi_pair(b"REQUEST_METHOD", b"POST") + fcgi_pair(b"QUERY_STRING", query) + \
        fcgi_pair(b"CONTENT_TYPE", b"application/json") + \
        fcgi_pair(b"CONTENT_LENGTH", str(length).encode())
    return fcgi_begin() + fcgi_params(stream)


def answer_and_end(state_dir, data, seconds):
    """Sends `data` straight to the host's FastCGI socket and reads until the host closes the
    connection: what came back, or None when it was still open after `seconds`."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(seconds)
        s.connect(host_socket(state_dir))
        with contextlib.suppress(BrokenPipeError, ConnectionResetError):
            s.sendall(data)  # a refused connection may be closed before it is sent
        got = b""
        try:
            while chunk := s.recv(65536):
                got += chunk
        except ConnectionResetError:
            pass
        except socket.timeout:
            return None
        return got


# ---- the persistent mode's processes, found through /proc ------------------------------------

def stat_fields(pid):
    """/proc/PID/stat after the name: state, parent, group, session, ... (readable for every
    process, those that are not dumpable included, whose other entries are root's)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError):
                if int(stat_fields(entry)[1]) == pid:
                    found.append(int(entry))
    return found


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def server_pid(state_dir):
    with open(os.path.join(state_dir, "lighttpd.pid")) as f:
        return int(f.read().strip())


def parent_of(pid):
    return int(stat_fields(pid)[1])


def loaded_process(session):
    """The loaded process of the host in `session`: the one of its processes that is no
    other's child, the web server's or, after another took over, init's."""
    processes = host_processes(session)
    found = [pid for pid in processes if parent_of(pid) not in processes]
    assert len(found) == 1, (found, processes)
    return found[0]


def host_processes(session):
    """The host's processes that run, of any generation, among the web server's session
    `session` (scripts/serve runs in a session of its own): the loaded process, its keeper,
    its workers, its download processes and their download children."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError, IndexError):
                fields = stat_fields(entry)
                if int(fields[3]) == session and fields[0] != "Z" and \
                        comm(entry) in ("kova-webapi", "kova-keeper", "kova-downloads"):
                    found.append(int(entry))
    return found


def host_session(state_dir):
    """The session of the web server whose state folder is `state_dir`."""
    return int(stat_fields(server_pid(state_dir))[3])


class Trickling:
    """Clients that each send a byte of their request a second; counts the ones answered and
    the ones the server closed."""

    def __init__(self, port, count):
        head = (f"POST {LIST} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Content-Length: 1000\r\nConnection: close\r\n\r\n").encode()
        self.answered = self.closed = 0
        self.stop = threading.Event()
        self.selector = selectors.DefaultSelector()
        self.sockets = []
        for n in range(count):
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            # Half send their headers a byte at a time, half their body after whole headers.
            if n % 2:
                s.sendall(head)
            s.setblocking(False)
            self.sockets.append(s)
            self.selector.register(s, selectors.EVENT_READ, [head if n % 2 == 0 else b" " * 1000])
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        next_byte = time.monotonic()
        while not self.stop.is_set():
            for key, _ in self.selector.select(timeout=0.1):
                try:
                    got = key.fileobj.recv(65536)
                except OSError:
                    got = b""
                if got:
                    self.answered += 1
                else:
                    self.closed += 1
                self.selector.unregister(key.fileobj)
            if time.monotonic() >= next_byte:
                next_byte += 1
                for key in list(self.selector.get_map().values()):
                    rest = key.data[0]
                    with contextlib.suppress(OSError):
                        if rest and key.fileobj.send(rest[:1]) == 1:
                            key.data[0] = rest[1:]

    def close(self):
        self.stop.set()
        self.thread.join(timeout=10)
        self.selector.close()
        for s in self.sockets:
            s.close()


@contextlib.contextmanager
def trickling(port, count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < count + 200:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 1000), hard))
    clients = Trickling(port, count)
    try:
        time.sleep(1)  # every one of them is on its way now
        yield clients
    finally:
        clients.close()


class ServedCase(unittest.TestCase):
    """A server of the class's own, started with the limits `env` (by default this file's
    read limit) and the options `args`."""
    args = ()
    env = LIMITS

    @classmethod
    def setUpClass(cls):
        cls.root = fx.make_root()
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        served = cls.enterClassContext(fx.served(cls.root, env=cls.env, args=cls.args))
        cls.port, cls.state_dir = served.port, served.state_dir
        cls.addClassCleanup(shutil.rmtree, cls.state_dir, True)
        cls.session = host_session(cls.state_dir) if MODE == "fastcgi" else None

    def cgi_log(self):
        with open(os.path.join(self.state_dir, "cgi.log"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()


class SlowClientsTest(ServedCase):

    def test_trickling_clients_are_held_by_the_server_not_the_web_api(self):
        # Clients that send their request line and headers, or their body, a byte a second
        # (within the server's idle limit, so that it never ends them): the web API sees none
        # of them, and a backup list of another client is answered within a second.
        for count in (200, 1000):
            with self.subTest(clients=count), trickling(self.port, count) as clients:
                for probe in range(4):
                    list_answered_within(self, self.port, 1,
                                         f"probe {probe} beside {count} trickling clients")
                    time.sleep(0.25)
                self.assertEqual(clients.answered, 0, "a trickling client was answered")
                self.assertEqual(clients.closed, 0, "a trickling client was disconnected")
                if MODE == "fastcgi":
                    self.assertEqual(self.connections_to_host(), 0,
                                     "the server passed on a request that is not whole")
        list_answered_within(self, self.port, 1, "after the trickling clients")

    def test_an_idle_client_is_disconnected_at_the_read_limit(self):
        # lighttpd answers nothing when it ends a client for idleness; what counts is that the
        # connection ends at the read limit and that the web API never saw it.
        head = (f"POST {LIST} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Content-Length: 1000\r\nConnection: close\r\n\r\n").encode()
        cases = [("nothing sent", b""), ("half a request line", head[:20]),
                 ("headers without their end", head[:-2]), ("half a body", head + b" " * 500)]
        results = {}
        logged_before = len(self.cgi_log())

        def idle(name, data):
            with socket.create_connection(("127.0.0.1", self.port), timeout=READ_LIMIT + 5) as s:
                s.sendall(data)
                started = time.monotonic()
                try:
                    answer = s.recv(65536)
                except (ConnectionResetError, socket.timeout) as failure:
                    answer = repr(failure).encode()
                results[name] = (answer, time.monotonic() - started)

        threads = [threading.Thread(target=idle, args=case) for case in cases]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=READ_LIMIT + 10)
        for name, _ in cases:
            with self.subTest(name):
                answer, took = results[name]
                self.assertEqual(answer, b"", name)
                # The server looks at its connections once a second.
                self.assertGreaterEqual(took, READ_LIMIT - 0.5, name)
                self.assertLess(took, READ_LIMIT + 2.5, name)
        self.assertNotIn("request refused", self.cgi_log()[logged_before:])

    @fastcgi_only
    def test_a_body_trickled_straight_to_the_host_gets_its_408_at_the_read_limit(self):
        # A front end that streams bodies: the host keeps its own read deadline. Sixteen
        # requests whose bodies come a byte a second get the host's 408 once the read limit
        # has passed, and list is answered meanwhile.
        head = fcgi_post_head(LIST.split("?", 1)[1].encode(), 1000)
        answers = {}

        def trickle(n):
            answer = b""
            with socket.socket(socket.AF_UNIX) as s:
                s.settimeout(1)
                s.connect(host_socket(self.state_dir))
                s.sendall(head)
                deadline = time.monotonic() + READ_LIMIT + 10
                while time.monotonic() < deadline:
                    try:
                        chunk = s.recv(65536)
                        if not chunk:
                            break
                        answer += chunk
                    except socket.timeout:
                        with contextlib.suppress(OSError):
                            s.sendall(fcgi_record(5, b" "))
            answers[n] = answer

        clients = [threading.Thread(target=trickle, args=(n,)) for n in range(16)]
        for client in clients:
            client.start()
        time.sleep(0.5)
        for probe in range(4):
            list_answered_within(self, self.port, 1, f"probe {probe} beside 16 slow bodies")
            time.sleep(0.25)
        for client in clients:
            client.join(timeout=READ_LIMIT + 20)
        self.assertEqual(len(answers), 16)
        for n, answer in sorted(answers.items()):
            self.assertIn(b"Status: 408 Request Timeout\r\n", answer, n)
            self.assertIn(json.dumps(error(408), separators=(",", ":")).encode(), answer, n)
        self.assertIn("kova-webapi: request refused: the request was not received in time\n",
                      self.cgi_log())

    def connections_to_host(self):
        """The connections to the host's socket that the host has taken (each shows the
        socket's path in /proc/net/unix, connected)."""
        socket_path = host_socket(self.state_dir)
        with open("/proc/net/unix") as f:
            rows = [line.split() for line in f.read().splitlines()[1:]]
        return sum(1 for row in rows if len(row) == 8 and row[7] == socket_path and row[5] == "03")

    def test_list_is_answered_while_icons_wait_for_the_package_lock(self):
        icon = os.path.join(self.root, fx.CACHE_DIR, "notes/default.png")
        results = []

        def fetch():
            status, headers, body = get(self.port, ICON, timeout=60)
            results.append((status, headers.get("Content-Type"), body))

        with open(icon, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)  # as the package manager holds it
            icons = [threading.Thread(target=fetch) for _ in range(8)]
            try:
                for thread in icons:
                    thread.start()
                time.sleep(0.1)  # each is at the lock by now
                # (The package lock waits at least this long before it gives up.)
                waiting = sum(thread.is_alive() for thread in icons)
                list_answered_within(self, self.port, 1, "beside 8 icons")
                self.assertEqual(waiting, 8, "the icons did not wait for the lock")
                for probe in range(2):
                    list_answered_within(self, self.port, 1, f"probe {probe} beside the icons")
            finally:
                fcntl.flock(held, fcntl.LOCK_UN)
                for thread in icons:
                    thread.join(timeout=60)
        self.assertEqual(results, [(200, "image/jpeg", b"cached notes")] * 8)


class DownloadChildrenTest(ServedCase):

    @fastcgi_only
    def test_an_icons_child_is_reaped_when_it_ends(self):
        # Nothing else comes after the icons: a worker that reaped only between connections
        # would keep the last children as zombies.
        for _ in range(4):
            self.assertEqual(get(self.port, ICON)[0], 200)
        time.sleep(1)
        zombies = []
        for host in host_processes(self.session):
            for pid in children(host):
                with contextlib.suppress(OSError):
                    if stat_fields(pid)[0] == "Z":
                        zombies.append((host, pid))
        self.assertEqual(zombies, [], "zombies under the host's processes a second after icons")


class DownloadProcessesTest(ServedCase):
    """The processes from which the download children are forked, and what a worker does when
    none takes its download."""

    def download_processes(self):
        """The loaded process's download processes; looked at again while processes come and
        go under the look."""
        for _ in range(50):
            with contextlib.suppress(OSError, AssertionError):
                return sorted(pid for pid in children(loaded_process(self.session))
                              if comm(pid) == "kova-downloads")
            time.sleep(0.02)
        return sorted(pid for pid in children(loaded_process(self.session))
                      if comm(pid) == "kova-downloads")

    def fetch_icons(self, count, results):
        def fetch():
            try:
                status, headers, body = get(self.port, ICON, timeout=30)
                results.append((status, headers.get("Content-Type"), body))
            except OSError as failure:
                results.append(repr(failure))
        threads = [threading.Thread(target=fetch) for _ in range(count)]
        for thread in threads:
            thread.start()
        return threads

    def settled_download_processes(self, old=()):
        """The download processes once as many run as the loaded process keeps, none of
        `old` among them (waited for, up to 10 s)."""
        deadline = time.monotonic() + 10
        found, since = None, time.monotonic()
        while time.monotonic() < deadline:
            now = self.download_processes()
            if now != found:
                found, since = now, time.monotonic()
            elif found and not set(found) & set(old) and time.monotonic() - since > 1:
                break
            time.sleep(0.05)
        return found

    def wait_until_all(self, pids, state):
        """Until every one of `pids` is in `state` (a /proc state letter), or "gone" (no
        longer there, or a zombie); 10 s at most."""
        def state_of(pid):
            try:
                return stat_fields(pid)[0]
            except OSError:
                return "gone"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            states = [state_of(pid) for pid in pids]
            if all(s == state or (state == "gone" and s == "Z") for s in states):
                return
            time.sleep(0.01)
        self.fail(f"not all {state}: {states}")

    @fastcgi_only
    def test_icons_while_no_download_process_can_take_them_are_answered_once_replaced(self):
        # Every download process killed, or stopped (the loaded process ends and replaces one
        # that stays stopped): icons asked meanwhile wait, and lists are answered.
        for how in ("SIGKILL", "SIGSTOP"):
            with self.subTest(how=how):
                before = self.settled_download_processes()
                self.assertGreater(len(before), 0)
                for pid in before:
                    os.kill(pid, getattr(signal, how))
                # Gone, or stopped, before the icons are asked: one that had not yet run since
                # the signal could still take a request and then end or stop with it, as a
                # worker could take a connection.
                self.wait_until_all(before, "T" if how == "SIGSTOP" else "gone")
                results = []
                try:
                    icons = self.fetch_icons(4, results)
                    list_answered_within(self, self.port, 1, f"download processes {how}")
                    for thread in icons:
                        thread.join(timeout=30)
                    after = self.settled_download_processes(before)
                finally:
                    for pid in before:  # any that the loaded process has not ended
                        with contextlib.suppress(OSError):
                            os.kill(pid, signal.SIGCONT)
                self.assertEqual(results, [(200, "image/jpeg", b"cached notes")] * 4,
                                 self.cgi_log()[-3000:])
                self.assertEqual(len(after), len(before), "not as many download processes again")
                self.assertEqual(set(after) & set(before), set(), "an old one is still there")

    @fastcgi_only
    def test_an_icon_too_large_to_hand_over_is_answered_by_its_worker(self):
        # Over the hand-over's limit (64 KiB): the worker forks the download's child itself.
        body = json.dumps({"app_name": "notes", "padding": "x" * (70 << 10)}).encode()
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request("POST", ICON.split("&app_name=")[0], body=body,
                               headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            got = (response.status, response.getheader("Content-Type"), response.read())
        finally:
            connection.close()
        self.assertEqual(got, (200, "image/jpeg", b"cached notes"))


class DownloadsTest(ServedCase):
    """A large icon under a short handler limit: the limit is on the download's progress."""
    HANDLER_LIMIT = 2
    env = dict(LIMITS, KOVA_WEBAPI_HANDLER_TIMEOUT=str(HANDLER_LIMIT))
    SIZE = 24 << 20
    BIG = ENTRY + "?" + urllib.parse.urlencode(
        {"api": "KOVA.Backup.App", "version": "1", "method": "get_icon", "app_name": '"big"'})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        icon = os.path.join(cls.root, fx.CACHE_DIR, "big/default.png")
        os.makedirs(os.path.dirname(icon))
        with open(icon, "wb") as f:
            f.write(os.urandom(1 << 20) * (cls.SIZE >> 20))

    def fetch(self, pause):
        """GET the large icon, sleeping `pause(bytes received so far, chunk)` seconds after
        each read; (status, Content-Length, body bytes received, seconds)."""
        started = time.monotonic()
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            s.settimeout(30)
            s.connect(("127.0.0.1", self.port))
            s.sendall(f"GET {self.BIG} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
                      .encode())
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = s.recv(65536)
                self.assertTrue(chunk, data)
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            lines = head.decode("latin-1").split("\r\n")
            length = int(next(line.split(":", 1)[1] for line in lines
                              if line.lower().startswith("content-length:")))
            received = len(body)
            with contextlib.suppress(ConnectionResetError):
                while chunk := s.recv(65536):
                    received += len(chunk)
                    time.sleep(pause(received, len(chunk)))
        return int(lines[0].split()[1]), length, received, time.monotonic() - started

    def test_a_download_that_moves_is_not_cut_however_long_it_takes(self):
        # About 6 MiB a second: twice the handler limit and more for the whole.
        status, length, received, took = self.fetch(lambda _, chunk: chunk / (6 << 20))
        self.assertEqual((status, length, received), (200, self.SIZE, self.SIZE))
        self.assertGreater(took, 2 * self.HANDLER_LIMIT)

    @fastcgi_only  # the CGI mode's server takes the whole answer before the client does
    def test_a_download_that_stalls_is_cut_and_the_client_sees_it_short(self):
        # A megabyte, then nothing for the handler limit and more, then whatever comes.
        stalled = []

        def pause(received, _):
            if received >= 1 << 20 and not stalled:
                stalled.append(received)
                return self.HANDLER_LIMIT + 3
            return 0

        status, length, received, _ = self.fetch(pause)
        self.assertEqual((status, length), (200, self.SIZE))
        self.assertLess(received, self.SIZE, "a stalled download was not cut")
        self.assertIn("kova-webapi: an answer made no progress for the handler time limit; its "
                      "process ends and the answer is cut short\n", self.cgi_log())


class CrowdTest(ServedCase):

    @fastcgi_only
    def test_two_thousand_connections_at_once_get_no_500(self):
        wanted = 2000
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < wanted + 200:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, wanted + 1000), hard))
        request = (f"GET {LIST} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").encode()
        selector = selectors.DefaultSelector()
        answers = {}
        sockets = []
        try:
            for n in range(wanted):
                s = socket.socket()
                s.setblocking(False)
                sockets.append(s)
                err = s.connect_ex(("127.0.0.1", self.port))
                self.assertIn(err, (0, errno.EINPROGRESS), n)
                selector.register(s, selectors.EVENT_WRITE, n)
            deadline = time.monotonic() + 90
            while sum(n >= 0 for n in answers) < wanted and time.monotonic() < deadline:
                for key, events in selector.select(timeout=1):
                    s, n = key.fileobj, key.data
                    if events & selectors.EVENT_WRITE:
                        s.sendall(request)  # a few dozen bytes: the buffer takes them
                        selector.modify(s, selectors.EVENT_READ, n)
                        answers.setdefault(-1 - n, b"")
                        continue
                    try:
                        chunk = s.recv(65536)
                    except ConnectionError:
                        chunk = b""
                    if chunk:
                        answers[-1 - n] += chunk
                    else:
                        answers[n] = answers.pop(-1 - n)
                        selector.unregister(s)
        finally:
            for s in sockets:
                s.close()
            selector.close()
        done = {n: a for n, a in answers.items() if n >= 0}
        self.assertEqual(len(done), wanted, "not every connection was answered in time")
        statuses = {}
        for answer in done.values():
            head = answer.partition(b"\r\n\r\n")[0].decode("latin-1")
            status = int(head.split(" ", 2)[1]) if head.startswith("HTTP/1.1 ") else 0
            statuses[status] = statuses.get(status, 0) + 1
            if status == 503:
                self.assertIn("\r\nRetry-After: ", head)
        self.assertEqual(set(statuses) - {200, 503}, set(), statuses)
        self.assertGreater(statuses.get(200, 0), wanted // 2, statuses)


class RecoveryTest(ServedCase):

    def keeper(self):
        found = []
        for pid in host_processes(self.session):
            with contextlib.suppress(OSError):  # one that has ended since
                if comm(pid) == "kova-keeper":
                    found.append(pid)
        return found[0] if len(found) == 1 else None

    def a_worker(self):
        return next(pid for pid in children(loaded_process(self.session))
                    if comm(pid) == "kova-webapi")

    @fastcgi_only
    def test_the_service_answers_again_whatever_ends_or_stops(self):
        # Each row: what is ended, how, and whether the loaded process is among it (then
        # another process takes its place and the old one is gone).
        rows = [
            ("the loaded process", ("SIGKILL", "SIGTERM", "SIGSTOP"), True),
            ("its keeper", ("SIGKILL", "SIGSTOP"), False),
            ("the loaded process and its keeper together", ("SIGKILL",), True),
            ("a worker", ("SIGKILL", "SIGABRT"), False),
        ]
        for what, signals, loaded_ends in rows:
            for how in signals:
                with self.subTest(what=what, how=how):
                    self.ends_and_is_healed(what, how, loaded_ends)

    def ends_and_is_healed(self, what, how, loaded_ends):
        list_answered_within(self, self.port, 5, f"before {what}, {how}")
        session = self.session
        loaded = loaded_process(session)
        keeper = self.keeper()
        self.assertIsNotNone(keeper, "no keeper before")
        targets = {"the loaded process": [loaded], "its keeper": [keeper],
                   "the loaded process and its keeper together": [loaded, keeper],
                   "a worker": [self.a_worker()]}[what]
        takeovers = self.cgi_log().count("takes its place")
        for pid in targets:
            os.kill(pid, getattr(signal, how))
        if how == "SIGSTOP" and loaded in targets:
            # Its workers answer on while it is stopped; once they end, only a new loaded
            # process can start others.
            time.sleep(0.2)
            for pid in children(loaded):
                if comm(pid) != "kova-keeper":
                    os.kill(pid, signal.SIGKILL)
        started = time.monotonic()
        # A worker of the old process may still answer for a moment: the answer that counts
        # comes once another process has taken the loaded process's place, or once what was
        # ended (or stopped, and then ended by the loaded process) is gone.
        while time.monotonic() - started < 5 and (
                self.cgi_log().count("takes its place") == takeovers if loaded_ends else
                any(pid in host_processes(session) for pid in targets)):
            time.sleep(0.05)
        took = answered_again_within(self.port, 5 - (time.monotonic() - started))
        if how == "SIGSTOP":
            for pid in targets:
                with contextlib.suppress(OSError):
                    os.kill(pid, signal.SIGCONT)
        self.assertIsNotNone(took, f"no answer within 5 s after {what}, {how}")
        deadline = time.monotonic() + 5
        while any(pid in host_processes(session) for pid in targets) and \
                time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual([pid for pid in targets if pid in host_processes(session)], [],
                         "what was ended is still there")
        if loaded_ends:
            self.assertGreater(self.cgi_log().count("takes its place"), takeovers)
        # The old process's workers have ended, and a keeper of the (new) loaded process is
        # there again.
        while (self.keeper() is None or len(self.roots()) != 1) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(self.roots()), 1, "processes of an old generation are left")
        self.assertIsNotNone(self.keeper(), "no keeper after")
        # And it stays so past the time a worker would claim a place: no worker of the new
        # generation takes it for a loaded process that has ended.
        time.sleep(1.5)
        self.assertEqual(len(self.roots()), 1, "a worker took the place of a loaded process "
                         "that is still there")
        self.assertIsNotNone(self.keeper(), "not one keeper, a while after")
        self.assertEqual(get(self.port, ICON)[:1], (200,), f"an icon after {what}, {how}")

    def roots(self):
        processes = host_processes(self.session)
        found = []
        for pid in processes:
            with contextlib.suppress(OSError):
                if parent_of(pid) not in processes:
                    found.append(pid)
        return found


class HostileRecordsTest(ServedCase):
    """Records sent straight to the host's socket, as a process on the machine could."""

    def exchange(self, data):
        """What comes back from the host's socket for `data`, or None when the connection
        stayed open for READ_LIMIT + 3 s."""
        return answer_and_end(self.state_dir, data, READ_LIMIT + 3)

    @fastcgi_only
    def test_the_host_survives_every_hostile_record(self):
        sound = self.exchange(fcgi_list_request())
        self.assertIn(b"Status: 200 OK", sound or b"", "a sound request sent straight")
        # The same parameters in records of 3 bytes, each padded, and in two sends: as sound.
        query = LIST.split("?", 1)[1].encode()
        stream = fcgi_pair(b"REQUEST_METHOD", b"GET", True) + fcgi_pair(b"QUERY_STRING", query)
        pieces = b"".join(fcgi_record(4, stream[at:at + 3], padding=5)
                          for at in range(0, len(stream), 3))
        split = fcgi_begin() + pieces + fcgi_record(4) + fcgi_record(5)
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(READ_LIMIT + 3)
            s.connect(host_socket(self.state_dir))
            s.sendall(split[:len(split) // 2])
            time.sleep(0.2)
            s.sendall(split[len(split) // 2:])
            got = b""
            while chunk := s.recv(65536):
                got += chunk
        self.assertIn(b"Status: 200 OK", got, "a sound request in small padded records")
        loaded = loaded_process(self.session)
        huge = 0x7fffffff
        begin = fcgi_begin()
        cases = [
            ("version 2", fcgi_record(1, struct.pack(">HB5x", 1, 0), version=2)),
            ("an unknown record type first", fcgi_record(11, b"12345678")),
            ("the authorizer role", fcgi_begin(role=2) + fcgi_params(b"")),
            ("the filter role", fcgi_begin(role=3) + fcgi_params(b"")),
            ("BEGIN_REQUEST twice", begin + begin + fcgi_params(b"")),
            ("PARAMS first", fcgi_params(fcgi_pair(b"A", b"b"))),
            ("request id 0", fcgi_begin(request_id=0) + fcgi_params(b"", 0)),
            ("another request id in the parameters", begin + fcgi_params(b"", 2)),
            ("a record cut short, then closed", begin + fcgi_record(4, b"x" * 100)[:30]),
            ("a header cut short", begin[:5]),
            ("lengths of 2^31 - 1", begin + fcgi_record(
                4, struct.pack(">II", huge | 0x80000000, huge | 0x80000000) + b"abc")),
            ("a name of 2^31 - 1 and nothing after", begin + fcgi_record(
                4, struct.pack(">I", huge | 0x80000000) + b"\x01") + fcgi_record(4)),
            ("100,000 parameters", begin + fcgi_params(
                b"".join(fcgi_pair(b"P%d" % i, b"") for i in range(100000)))),
            ("an 8 MB value", begin + fcgi_params(fcgi_pair(b"HTTP_X", b"v" * (8 << 20)))),
            ("a pair cut by the end of the stream", begin + fcgi_params(
                fcgi_pair(b"NAME", b"value")[:-2])),
        ]
        for name, data in cases:
            with self.subTest(name):
                started = time.monotonic()
                got = self.exchange(data)
                self.assertIsNotNone(got, f"{name}: the connection was held open")
                self.assertLess(time.monotonic() - started, READ_LIMIT + 2, name)
                self.assertNotIn(b"Status: 200", got, name)
                list_answered_within(self, self.port, 2, f"after {name}")
        with self.subTest("held open, cut short"):
            started = time.monotonic()
            with socket.socket(socket.AF_UNIX) as s:
                s.settimeout(READ_LIMIT + 5)
                s.connect(host_socket(self.state_dir))
                s.sendall(begin + fcgi_record(4, b"x" * 100)[:30])
                try:
                    self.assertEqual(s.recv(100), b"")
                except ConnectionResetError:
                    pass  # closed with the bytes it did not read
            self.assertGreaterEqual(time.monotonic() - started, READ_LIMIT - 0.5)
            list_answered_within(self, self.port, 2, "after a head held open")
        self.assertEqual(loaded_process(self.session), loaded, "the loaded process ended")
        self.assertNotIn("was ended by signal", self.cgi_log())
        self.assertEqual(self.exchange(fcgi_list_request()).count(b"Status: 200 OK"), 1)


class ConnectionsTest(ServedCase):
    """Connections straight to the host's socket, as another front end would make them."""
    args = ("--workers", "2")

    def workers(self):
        loaded = loaded_process(self.session)
        return [pid for pid in children(loaded) if comm(pid) == "kova-webapi"]

    @fastcgi_only
    def test_a_kept_connection_is_closed_once_answered(self):
        # FCGI_KEEP_CONN: the host answers and closes, and its workers keep no descriptor of
        # the connections (40 requests).
        before = {pid: len(os.listdir(f"/proc/{pid}/fd")) for pid in self.workers()}
        for n in range(40):
            got = answer_and_end(self.state_dir, fcgi_list_request(flags=1), READ_LIMIT + 2)
            self.assertIsNotNone(got, f"request {n}: the connection was kept open")
            self.assertEqual(got.count(b"Status: 200 OK"), 1, n)
        # (A spare started meanwhile has descriptors of its own.)
        after = {pid: len(os.listdir(f"/proc/{pid}/fd")) for pid in before}
        self.assertEqual(after, before, "descriptors of the workers before and after")

    @fastcgi_only
    def test_a_worker_out_of_descriptors_refuses_connections_without_spinning(self):
        workers = self.workers()
        limits = {pid: resource.prlimit(pid, resource.RLIMIT_NOFILE) for pid in workers}
        try:
            held = {pid: len(os.listdir(f"/proc/{pid}/fd")) for pid in workers}
            for pid in workers:  # no descriptor left for a connection
                resource.prlimit(pid, resource.RLIMIT_NOFILE,
                                 (lowest_free_descriptor(pid), limits[pid][1]))
                # A worker waiting in accept4 has the descriptor of its next connection
                # already: a signal whose handler finds nothing to do (no child has ended)
                # brings it out, to wait again under the new limit.
                os.kill(pid, signal.SIGCHLD)
            # Each has given up its reserve then, to take the next connection and close it.
            deadline = time.monotonic() + 10
            while any(len(os.listdir(f"/proc/{pid}/fd")) != held[pid] - 1 for pid in workers) \
                    and time.monotonic() < deadline:
                time.sleep(0.02)
            for n in range(5):
                got = answer_and_end(self.state_dir, fcgi_list_request(), 2)
                self.assertIsNotNone(got, f"connection {n} was neither answered nor refused")
                self.assertNotIn(b"Status: 200", got, n)
            # Nothing wakes the workers now: they take (almost) no processor time.
            used = cpu_seconds(workers)
            time.sleep(1)
            self.assertLess(cpu_seconds(workers) - used, 0.2, "the workers spin")
            self.assertIn("a connection refused: this worker has no descriptor left for it",
                          self.cgi_log())
        finally:
            for pid, limit in limits.items():
                with contextlib.suppress(ProcessLookupError):
                    resource.prlimit(pid, resource.RLIMIT_NOFILE, limit)
        self.assertEqual(answer_and_end(self.state_dir, fcgi_list_request(), READ_LIMIT + 2).count(
            b"Status: 200 OK"), 1, "with descriptors again")
        self.assertEqual(sorted(self.workers()), sorted(workers), "a worker was replaced")


def lowest_free_descriptor(pid):
    """The descriptor that the process `pid` would be given next: with its limit there, it
    has none left (its descriptors need not be numbered without a gap)."""
    used = {int(fd) for fd in os.listdir(f"/proc/{pid}/fd")}
    return next(fd for fd in range(len(used) + 1) if fd not in used)


def cpu_seconds(pids):
    """The processor time the processes `pids` have taken, user and system."""
    ticks = 0
    for pid in pids:
        fields = stat_fields(pid)
        ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


class CoreFilesTest(ServedCase):
    """Core files on (ulimit -c unlimited, before the server starts), and a process crashes
    while it holds a password it is reading: no core file may hold it. The machine's
    core_pattern is left as it is: the test looks where it sends core files, after showing
    with a crashing process of its own that a core file with the password appears there."""
    BODY = json.dumps({"mysql_pwd": fx.SECRET}).encode()
    QUERY = b"api=KOVA.Backup.App.Backup&version=1&method=mysql_check"

    @classmethod
    def setUpClass(cls):
        saved = resource.getrlimit(resource.RLIMIT_CORE)
        with contextlib.suppress(ValueError, OSError):
            resource.setrlimit(resource.RLIMIT_CORE, (saved[1], saved[1]))
            resource.setrlimit(resource.RLIMIT_CORE,
                               (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        cls.addClassCleanup(resource.setrlimit, resource.RLIMIT_CORE, saved)
        super().setUpClass()

    @unittest.skipIf("ASAN_OPTIONS" in os.environ,
                     "the sanitizers catch the crash themselves, report it and dump no core")
    def test_a_crash_while_a_password_is_read_leaves_no_core_file(self):
        control = tempfile.mkdtemp(prefix="kova-core-control-")
        self.addCleanup(shutil.rmtree, control, True)
        since = time.time() - 1
        crash = "import os, signal; secret = %r * 3; os.kill(os.getpid(), signal.SIGSEGV)"
        subprocess.run([sys.executable, "-c", crash % fx.SECRET], cwd=control, check=False)
        if not self.cores_with_password(self.core_folder(control), since):
            self.skipTest("a crashing process leaves no core file here (core_pattern "
                          f"{self.core_pattern()!r}, core limit {resource.getrlimit(resource.RLIMIT_CORE)})")
        rows = [("a CGI process reading its body", self.crash_a_cgi_process)]
        if MODE == "fastcgi":
            rows.append(("the FastCGI workers, one reading a body", self.crash_the_workers))
        for name, crash in rows:
            with self.subTest(name):
                self.assertEqual(crash(), [], f"{name}: a core file holds the password")

    @staticmethod
    def core_pattern():
        with open("/proc/sys/kernel/core_pattern") as f:
            return f.read().strip()

    def core_folder(self, cwd):
        """Where a process working in `cwd` leaves its core file."""
        pattern = self.core_pattern()
        if pattern.startswith("|"):
            self.skipTest(f"core files go to a program here ({pattern}), not to a folder")
        return os.path.dirname(pattern) if pattern.startswith("/") else cwd

    @staticmethod
    def cores_with_password(folder, since):
        """The core files in `folder` written since `since` that hold the password (each
        core file written since then is removed)."""
        found = []
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if not name.startswith("core") or not os.path.isfile(path) or \
                    os.stat(path).st_mtime < since:
                continue
            with open(path, "rb") as f:
                if fx.SECRET.encode() in f.read():
                    found.append(name)
            os.unlink(path)
        return found

    def crash_a_cgi_process(self):
        """kova-webapi as a CGI program, its body but the last byte sent, then SIGSEGV; the
        core files that hold the password."""
        cwd = tempfile.mkdtemp(prefix="kova-core-cgi-")
        self.addCleanup(shutil.rmtree, cwd, True)
        env = dict(os.environ, GATEWAY_INTERFACE="CGI/1.1", REQUEST_METHOD="POST",
                   QUERY_STRING=self.QUERY.decode(), CONTENT_TYPE="application/json",
                   CONTENT_LENGTH=str(len(self.BODY)))
        cgi = subprocess.Popen(fx.ARGS.emulator + [os.path.abspath(fx.ARGS.webapi)], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               cwd=cwd, env=env)
        cgi.stdin.write(self.BODY[:-1])
        cgi.stdin.flush()
        time.sleep(0.5)  # it has read what there is
        since = time.time() - 1
        cgi.send_signal(signal.SIGSEGV)
        # (A sanitizer's handler turns the crash into an abort.)
        self.assertIn(cgi.wait(timeout=10), (-signal.SIGSEGV, -signal.SIGABRT))
        cgi.stdin.close()
        return self.cores_with_password(self.core_folder(cwd), since)

    def crash_the_workers(self):
        """A mysql_check body but its last byte, straight to the host's socket, then SIGSEGV
        to one worker after another (two core files of one name would replace each other);
        the core files that hold the password. The web server starts the host in its
        program's folder."""
        folder = self.core_folder(os.path.dirname(os.path.realpath(fx.ARGS.webapi)))
        found = []
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(host_socket(self.state_dir))
            s.sendall(fcgi_post_head(self.QUERY, len(self.BODY)) +
                      fcgi_record(5, self.BODY[:-1]))
            time.sleep(0.5)  # a worker has read what there is
            loaded = loaded_process(self.session)
            workers = [pid for pid in children(loaded) if comm(pid) == "kova-webapi"]
            for pid in workers:
                ended = self.cgi_log().count("was ended by signal")
                since = time.time() - 1
                os.kill(pid, signal.SIGSEGV)
                deadline = time.monotonic() + 10
                while self.cgi_log().count("was ended by signal") == ended and \
                        time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertGreater(self.cgi_log().count("was ended by signal"), ended, pid)
                found += self.cores_with_password(folder, since)
        return found


class LostLinesTest(ServedCase):
    """The server's state folder, and so cgi.log, on a small file system of its own that
    fills up and then has room again."""

    @classmethod
    def setUpClass(cls):
        if MODE != "fastcgi":
            # One process a request: a CGI process that lost a line ends with its count.
            raise unittest.SkipTest("lines lost by one CGI process are said by none")
        cls.mount = tempfile.mkdtemp(prefix="kova-small-fs-")
        cls.addClassCleanup(shutil.rmtree, cls.mount, True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", cls.mount],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if mounted.returncode != 0:
            raise unittest.SkipTest(f"cannot mount a small file system: {mounted.stdout.strip()}")
        cls.addClassCleanup(subprocess.run, ["umount", "-l", cls.mount], check=False)
        cls.env = dict(LIMITS, TMPDIR=cls.mount)
        super().setUpClass()

    @fastcgi_only
    def test_lines_lost_on_a_full_file_system_are_counted_and_said(self):
        filler = os.path.join(self.mount, "filler")
        with open(filler, "wb") as f:
            with contextlib.suppress(OSError):
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
        try:
            # Each list logs the application with a missing share: lines that cannot be
            # written, while every answer stays right.
            logged = len(self.cgi_log())
            for n in range(3):
                list_answered_within(self, self.port, 5, f"list {n} on a full file system")
            self.assertEqual(len(self.cgi_log()), logged, "a line was written on a full disk")
        finally:
            os.unlink(filler)
        list_answered_within(self, self.port, 5, "with room again")
        log = self.cgi_log()
        said = re.search(r"kova-webapi: (\d+) lines? could not be written: "
                         r"No space left on device\n.*share=\[gone\]", log)
        self.assertIsNotNone(said, log[-500:])
        self.assertGreaterEqual(int(said.group(1)), 3)


class HostDownTest(unittest.TestCase):

    @fastcgi_only
    def test_while_the_host_is_down_503_with_retry_after_and_no_password_in_a_log(self):
        # A build folder of its own, whose kova-webapi can be made to fail: once its processes
        # are killed, lighttpd cannot start another, and answers 503 itself.
        build = tempfile.mkdtemp(prefix="kova-down-build-")
        self.addCleanup(shutil.rmtree, build, True)
        for folder, program in (("host", fx.ARGS.webapi), ("host", fx.ARGS.kova_root),
                                ("module", fx.ARGS.module)):
            os.makedirs(os.path.join(build, folder), exist_ok=True)
            shutil.copy2(program, os.path.join(build, folder, os.path.basename(program)))
        root = fx.make_root()
        self.addCleanup(shutil.rmtree, root, True)
        with fx.served(root, env=LIMITS, build=build) as server:
            self.addCleanup(shutil.rmtree, server.state_dir, True)
            session = host_session(server.state_dir)
            failing = os.path.join(build, "host", "kova-webapi.new")
            with open(failing, "w") as f:
                f.write("#!/bin/sh\nexit 1\n")
            os.chmod(failing, 0o755)
            os.replace(failing, os.path.join(build, "host", "kova-webapi"))
            # Again and again: a process forked meanwhile (a worker that replaces one, one that
            # takes the loaded process's place) is ended too.
            deadline = time.monotonic() + 5
            while host_processes(session) and time.monotonic() < deadline:
                for pid in host_processes(session):
                    with contextlib.suppress(ProcessLookupError):
                        os.kill(pid, signal.SIGKILL)
                time.sleep(0.05)
            self.assertEqual(host_processes(session), [])
            for query in (f"mysql_pwd={fx.SECRET}", f"node=1&mysql%5Fpwd={fx.SECRET}&x=1",
                          f"%6Dysql_pwd={fx.SECRET}", f"mysql_pwd&pw={fx.SECRET}"):
                with self.subTest(query):
                    status, _, body = get(server.port, f"{ENTRY}?api=KOVA.Backup.App.Backup"
                                          f"&version=1&method=mysql_check&{query}")
                    self.assertEqual((status, json.loads(body)), (503, error(503)))
            # The server's own 503, in the envelope, with when to try again.
            for path in (LIST, ICON):
                with self.subTest(path):
                    status, headers, body = get(server.port, path)
                    self.assertEqual((status, json.loads(body)), (503, error(503)))
                    self.assertEqual(headers.get("Retry-After"), "1")
                    self.assertEqual(headers.get("Content-Type"), "application/json")
            with open(os.path.join(server.state_dir, "error.log"), "rb") as f:
                logged = f.read()
        self.assertIn(b"?mysql_pwd= ", logged, "the refused URL was not logged at all")
        self.assertNotIn(fx.SECRET.encode(), logged)


class ServerKilledTest(unittest.TestCase):

    @fastcgi_only
    def test_the_host_ends_with_its_web_server(self):
        # Killed once the host is up, and while it still loads a large appliance state (about
        # a second and a half): either way, every process of the host ends with it.
        big = json.dumps({"apps": [{"name": f"app{i:06}", "shares": ["s"]} for i in range(400000)],
                          "shares": ["s"]}).encode()
        for name, state in (("serving", None), ("loading", big)):
            with self.subTest(name):
                root = fx.make_root(raw_state=state)
                self.addCleanup(shutil.rmtree, root, True)
                with fx.served(root, env=LIMITS) as server:
                    self.addCleanup(shutil.rmtree, server.state_dir, True)
                    if state is None:
                        list_answered_within(self, server.port, 5, "before")
                    session = host_session(server.state_dir)
                    os.kill(server_pid(server.state_dir), signal.SIGKILL)
                    deadline = time.monotonic() + 5
                    while host_processes(session) and time.monotonic() < deadline:
                        time.sleep(0.1)
                    self.assertEqual(host_processes(session), [],
                                     f"{name}: kova-webapi outlived its web server")


if __name__ == "__main__":
    fx.main(["--serve", "--build"])
