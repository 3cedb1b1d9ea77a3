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
    return os.path.join(state_dir, "kova-webapi.socket")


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


def children(pid, zombies=False):
    """The children of `pid` that run, or with `zombies` those that have ended and wait for it
    to reap them."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError):
                fields = stat_fields(entry)
                if int(fields[1]) == pid and (fields[0] == "Z") == zombies:
                    found.append(int(entry))
    return found


def server_pid(state_dir):
    with open(os.path.join(state_dir, "lighttpd.pid")) as f:
        return int(f.read().strip())


def parent_of(pid):
    return int(stat_fields(pid)[1])


def host_processes(session):
    """The host's processes that run among scripts/serve's session `session`: every process
    started as kova-webapi (the backend, its workers, their download children, whatever name
    they give themselves)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError, IndexError):
                fields = stat_fields(entry)
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    program = f.read().split(b"\0")[0]
                if int(fields[3]) == session and fields[0] != "Z" and \
                        program.endswith(b"/kova-webapi"):
                    found.append(int(entry))
    return found


def backend_process(session):
    """The backend of the host in `session`: the one of its processes that is no other's
    child; looked at again while processes come and go under the look."""
    for _ in range(100):
        processes = host_processes(session)
        with contextlib.suppress(OSError):
            found = [pid for pid in processes if parent_of(pid) not in processes]
            if len(found) == 1:
                return found[0]
        time.sleep(0.05)
    raise AssertionError(f"no one backend among {processes}")


def workers_of(backend):
    return children(backend)


def download_children(session):
    """The children of the backend's workers in `session`: the processes that send downloads."""
    return [pid for worker in workers_of(backend_process(session)) for pid in children(worker)]


def working_folder(pid):
    """The working folder of the process `pid` as this process names it: its own, when they are
    the same (the process may be in a mount namespace or a chroot other than this one's, where
    /proc names the folder otherwise)."""
    if os.path.samefile(f"/proc/{pid}/cwd", os.getcwd()):
        return os.getcwd()
    return os.readlink(f"/proc/{pid}/cwd")


def host_session(state_dir):
    """The session of the web server whose state folder is `state_dir`."""
    return int(stat_fields(server_pid(state_dir))[3])


def gone_within(pids, session, seconds):
    """Waits until none of `pids` is among the host's processes; the ones left."""
    deadline = time.monotonic() + seconds
    while True:
        left = [pid for pid in pids if pid in host_processes(session)]
        if not left or time.monotonic() > deadline:
            return left
        time.sleep(0.05)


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
        # A front end that streams bodies: the host keeps its own read deadline. Requests
        # whose bodies come a byte a second, one fewer than the workers, get the host's 408
        # once the read limit has passed, and list is answered meanwhile.
        head = fcgi_post_head(LIST.split("?", 1)[1].encode(), 1000)
        slow = len(workers_of(backend_process(self.session))) - 1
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

        clients = [threading.Thread(target=trickle, args=(n,)) for n in range(slow)]
        for client in clients:
            client.start()
        time.sleep(0.5)
        for probe in range(4):
            list_answered_within(self, self.port, 1, f"probe {probe} beside {slow} slow bodies")
            time.sleep(0.25)
        for client in clients:
            client.join(timeout=READ_LIMIT + 20)
        self.assertEqual(len(answers), slow)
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
        zombies = [(host, pid) for host in host_processes(self.session)
                   for pid in children(host, zombies=True)]
        self.assertEqual(zombies, [], "zombies under the host's processes a second after icons")


class DownloadsTest(ServedCase):
    """A large icon under a short handler limit and a longer write idle limit, lighttpd's own
    for a client that takes nothing (server.max-write-idle, the same value): once a download
    has begun, the limit is on its progress, and only the write idle limit."""
    HANDLER_LIMIT = 2
    WRITE_IDLE = 6
    env = dict(LIMITS, KOVA_WEBAPI_HANDLER_TIMEOUT=str(HANDLER_LIMIT),
               KOVA_WEBAPI_WRITE_IDLE=str(WRITE_IDLE))
    SIZE = 24 << 20
    BIG = ENTRY + "?" + urllib.parse.urlencode(
        {"api": "KOVA.Backup.App", "version": "1", "method": "get_icon", "app_name": '"big"'})
    STALLED_NOTE = "kova-webapi: an answer made no progress for its time limit"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        icon = os.path.join(cls.root, fx.CACHE_DIR, "big/default.png")
        os.makedirs(os.path.dirname(icon))
        with open(icon, "wb") as f:
            f.write(os.urandom(1 << 20) * (cls.SIZE >> 20))

    def fetch(self, pause, receive_buffer=65536):
        """GET the large icon, sleeping `pause(bytes received so far, chunk)` seconds after
        each read; (status, Content-Length, body bytes received, seconds)."""
        started = time.monotonic()
        with socket.socket() as s:
            if receive_buffer:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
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

    @staticmethod
    def stall_once(seconds):
        """A pause for fetch: a megabyte, then nothing for `seconds`, then the rest at once."""
        stalled = []

        def pause(received, _):
            if received >= 1 << 20 and not stalled:
                stalled.append(received)
                return seconds
            return 0
        return pause

    @fastcgi_only
    def test_a_client_that_pauses_within_the_servers_write_idle_limit_gets_it_whole(self):
        # The client takes a megabyte and then nothing for longer than the handler limit,
        # though less than the write idle limit: the server keeps such a client, and so does
        # the host. (The pause the host sees is longer than the client's, by what the socket
        # buffers between them hold: megabytes, so that a client reading slowly makes the host
        # wait far longer than any one of its pauses.)
        logged = len(self.cgi_log())
        status, length, received, _ = self.fetch(self.stall_once(self.HANDLER_LIMIT + 2),
                                                 receive_buffer=0)
        self.assertEqual((status, length, received), (200, self.SIZE, self.SIZE))
        self.assertNotIn(self.STALLED_NOTE, self.cgi_log()[logged:])

    @fastcgi_only  # the CGI mode's server takes the whole answer before the client does
    def test_a_download_that_stalls_past_the_write_idle_limit_is_cut_short(self):
        # The server and the host keep the same limit: whichever ends it first, the client
        # gets it short, and no download's child is left.
        status, length, received, _ = self.fetch(self.stall_once(self.WRITE_IDLE + 4))
        self.assertEqual((status, length), (200, self.SIZE))
        self.assertLess(received, self.SIZE, "a stalled download was not cut")
        self.assertEqual(gone_within(download_children(self.session), self.session, 5), [],
                         "a download's child left")

    def download_child(self):
        """The child of a worker that sends a download, once it is there (10 s at most)."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            found = download_children(self.session)
            if found:
                return found[0]
            time.sleep(0.02)
        self.fail("no download child")

    @fastcgi_only
    def test_a_stopped_download_child_is_ended_at_the_write_idle_limit(self):
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            s.settimeout(30)
            s.connect(("127.0.0.1", self.port))
            s.sendall(f"GET {self.BIG} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            self.assertTrue(s.recv(65536))
            child = self.download_child()
            os.kill(child, signal.SIGSTOP)
            stopped = time.monotonic()
            try:
                left = gone_within([child], self.session, self.WRITE_IDLE + 5)
            finally:
                with contextlib.suppress(OSError):
                    os.kill(child, signal.SIGCONT)
            self.assertEqual(left, [], "a stopped download child was never ended")
            self.assertGreater(time.monotonic() - stopped, self.WRITE_IDLE - 1)
        self.assertIn("was ended by signal 9", self.cgi_log())


class CrowdTest(ServedCase):

    @fastcgi_only
    def test_two_thousand_connections_at_once_get_no_500(self):
        # Every worker stopped as they come: they wait in the backend's queue, which holds
        # more connections than the server ever makes (its server.max-connections), until the
        # backend has replaced the stopped workers.
        for pid in workers_of(backend_process(self.session)):
            os.kill(pid, signal.SIGSTOP)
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
    """The host's processes ended or stopped, and the service answering again."""

    def workers(self):
        return workers_of(backend_process(self.session))

    def settled(self, count, old):
        """Waits until a backend with `count` workers runs, none of `old` among the host's
        processes (10 s at most); the workers then."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with contextlib.suppress(AssertionError, OSError):
                workers = self.workers()
                processes = host_processes(self.session)
                if len(workers) == count and not set(old) & set(processes):
                    return workers
            time.sleep(0.05)
        self.fail(f"not {count} workers again, or some of {old} left")

    @fastcgi_only
    def test_the_service_answers_again_within_5_s_whatever_ends(self):
        rows = [("a worker", signal.SIGKILL), ("a worker", signal.SIGABRT),
                ("the backend", signal.SIGKILL), ("the backend", signal.SIGTERM),
                ("every host process at once", signal.SIGKILL),
                ("the backend stopped, then its workers killed", signal.SIGSTOP)]
        count = len(self.workers())
        for what, how in rows:
            with self.subTest(what=what, how=how.name):
                list_answered_within(self, self.port, 5, f"before {what}")
                backend = backend_process(self.session)
                workers = self.workers()
                targets = {"a worker": workers[:1], "the backend": [backend]}.get(
                    what, [backend] + workers)
                started = time.monotonic()
                if how == signal.SIGSTOP:
                    os.kill(backend, signal.SIGSTOP)
                    time.sleep(0.2)
                    for pid in workers:
                        os.kill(pid, signal.SIGKILL)
                else:
                    for pid in targets:
                        os.kill(pid, how)
                # What was ended first: an answer before counts for nothing.
                gone_within(targets, self.session, 5)
                took = answered_again_within(self.port, 5 - (time.monotonic() - started))
                if how == signal.SIGSTOP:
                    with contextlib.suppress(OSError):
                        os.kill(backend, signal.SIGCONT)
                self.assertIsNotNone(took, f"no answer within 5 s after {what}")
                self.settled(count, targets)
                self.assertEqual(get(self.port, ICON)[:1], (200,), f"an icon after {what}")
        self.assertIn("scripts/serve starts the backend", self.cgi_log())

    @fastcgi_only
    def test_a_stopped_worker_costs_the_others_nothing_and_is_replaced(self):
        workers = self.workers()
        stopped = workers[0]
        os.kill(stopped, signal.SIGSTOP)
        try:
            for probe in range(8):
                list_answered_within(self, self.port, 1, f"probe {probe} beside a stopped worker")
            self.settled(len(workers), [stopped])
        finally:
            with contextlib.suppress(OSError):
                os.kill(stopped, signal.SIGCONT)
        self.assertIn(f"a worker ({stopped}) stayed stopped for 2 s and is replaced", self.cgi_log())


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
        backend = backend_process(self.session)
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
        with self.subTest("a management record of an unknown type"):
            # Request id 0: the host answers FCGI_UNKNOWN_TYPE naming the type, and closes.
            got = self.exchange(fcgi_record(11, b"", request_id=0))
            self.assertEqual(got, fcgi_record(11, bytes([11]) + b"\0" * 7, request_id=0))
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
        self.assertEqual(backend_process(self.session), backend, "the backend ended")
        self.assertNotIn("was ended by signal", self.cgi_log())
        self.assertEqual(self.exchange(fcgi_list_request()).count(b"Status: 200 OK"), 1)


class ConnectionsTest(ServedCase):
    """Connections straight to the host's socket, as another front end would make them."""
    args = ("--workers", "2")

    def workers(self):
        return workers_of(backend_process(self.session))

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
        # Last: the server ends with it.
        rows.append(("lighttpd holding a body", self.crash_the_web_server))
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
        the core files that hold the password."""
        found = []
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(host_socket(self.state_dir))
            s.sendall(fcgi_post_head(self.QUERY, len(self.BODY)) +
                      fcgi_record(5, self.BODY[:-1]))
            time.sleep(0.5)  # a worker has read what there is
            workers = workers_of(backend_process(self.session))
            folder = self.core_folder(working_folder(workers[0]))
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


    def crash_the_web_server(self):
        """A mysql_check body but its last byte, sent to lighttpd, which holds it until the
        rest comes, then SIGSEGV to lighttpd; the core files that hold the password."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(f"POST {ENTRY}?{self.QUERY.decode()} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      f"Content-Type: application/json\r\nContent-Length: {len(self.BODY)}\r\n"
                      "\r\n".encode() + self.BODY[:-1])
            time.sleep(0.5)  # the server has read what there is
            pid = server_pid(self.state_dir)
            folder = self.core_folder(working_folder(pid))
            since = time.time() - 1
            os.kill(pid, signal.SIGSEGV)
            deadline = time.monotonic() + 10
            while os.path.exists(f"/proc/{pid}") and stat_fields(pid)[0] != "Z" and \
                    time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.5)  # a core file is written by now
        return self.cores_with_password(folder, since)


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
        # The log's last page of memory takes lines without the file system's room: filled
        # first, so that the next line needs a page that is not there.
        log = os.path.join(self.state_dir, "cgi.log")
        with open(log, "ab") as f:
            f.write(b"#" * (-os.path.getsize(log) % os.sysconf("SC_PAGE_SIZE")))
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
        # are killed, scripts/serve starts one that fails at once, again and again, and
        # lighttpd answers 503 itself.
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
            # Again and again: a process forked meanwhile (a worker that replaces one) is ended
            # too.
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
            # Started again and again, each time a line, the pause doubling while it fails.
            deadline = time.monotonic() + 5
            while True:
                with open(os.path.join(server.state_dir, "cgi.log")) as f:
                    starts = f.read()
                if "again in 0.4 s" in starts or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            for pause in ("0.1", "0.2", "0.4"):
                self.assertIn(f"scripts/serve starts it again in {pause} s", starts)
        self.assertIn(b"?mysql_pwd= ", logged, "the refused URL was not logged at all")
        self.assertNotIn(fx.SECRET.encode(), logged)


class ServerKilledTest(unittest.TestCase):

    @fastcgi_only
    def test_the_host_ends_with_its_web_server(self):
        # Killed once the host is up, while it still loads a large appliance state (about a
        # second and a half), and while a download's child is stopped: each time, every
        # process of the host ends with it.
        big = json.dumps({"apps": [{"name": f"app{i:06}", "shares": ["s"]} for i in range(400000)],
                          "shares": ["s"]}).encode()
        for name, state in (("serving", None), ("loading", big), ("a download stopped", None)):
            with self.subTest(name):
                root = fx.make_root(raw_state=state)
                self.addCleanup(shutil.rmtree, root, True)
                icon = os.path.join(root, fx.CACHE_DIR, "big/default.png")
                os.makedirs(os.path.dirname(icon))
                with open(icon, "wb") as f:
                    f.write(b"\0" * (32 << 20))
                with fx.served(root, env=LIMITS) as server, socket.socket() as client:
                    self.addCleanup(shutil.rmtree, server.state_dir, True)
                    session = host_session(server.state_dir)
                    if state is None:
                        list_answered_within(self, server.port, 5, "before")
                    if name == "a download stopped":
                        self.stop_a_download(client, server.port, session)
                    os.kill(server_pid(server.state_dir), signal.SIGKILL)
                    left = gone_within(host_processes(session), session, 5)
                    for pid in left:
                        with contextlib.suppress(OSError):
                            os.kill(pid, signal.SIGKILL)
                    self.assertEqual(left, [], f"{name}: kova-webapi outlived its web server")

    def stop_a_download(self, client, port, session):
        """A large icon asked on `client` and taken no further than its first bytes, and the
        child that sends it stopped."""
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        client.settimeout(10)
        client.connect(("127.0.0.1", port))
        client.sendall(("GET " + ICON.replace("notes", "big") +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").encode())
        self.assertTrue(client.recv(65536))
        downloads = download_children(session)
        self.assertEqual(len(downloads), 1, downloads)
        os.kill(downloads[0], signal.SIGSTOP)


if __name__ == "__main__":
    fx.main(["--serve", "--build"])
