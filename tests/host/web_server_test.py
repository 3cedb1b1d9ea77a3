#!/usr/bin/env python3
"""The CGI behind lighttpd: scripts/serve on a free loopback port, started and stopped here."""
import contextlib
import fcntl
import http.client
import json
import os
import shutil
import socket
import stat
import threading
import time
import unittest
import urllib.parse

import host_fixture as fx
from host_fixture import error, success

BACKUP = "KOVA.Backup.App.Backup"
RESTORE = "KOVA.Backup.App.Restore"
ENTRY = "/cgi-bin/kova-webapi"


def query(api, method, **params):
    """The query string as the preview page builds it: every value as JSON text."""
    pairs = {"api": api, "version": "1", "method": method}
    pairs.update({name: json.dumps(value) for name, value in params.items()})
    return ENTRY + "?" + urllib.parse.urlencode(pairs)


class WebServerTest(unittest.TestCase):
    port = None

    @classmethod
    def setUpClass(cls):
        cls.root = fx.make_root()
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.addClassCleanup(cls.assert_server_gone)
        served = cls.enterClassContext(fx.served(cls.root))
        cls.port, cls.state_dir = served.port, served.state_dir
        cls.addClassCleanup(shutil.rmtree, cls.state_dir, True)

    @classmethod
    def assert_server_gone(cls):
        """The server is gone with scripts/serve."""
        with socket.socket() as s:
            if cls.port and s.connect_ex(("127.0.0.1", cls.port)) == 0:
                raise AssertionError("the server still answers after scripts/serve stopped")

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def post(self, path, params):
        return self.request("POST", path, json.dumps(params).encode(),
                            {"Content-Type": "application/json"})

    def test_each_method(self):
        app_list = [{"name": "photo", "depend_shares": ["photo"]}, {"name": "mail"}]
        cases = [
            ("backup list", "GET", query(BACKUP, "list", node="app_root"), None,
             ["photo", "surveillance", "mysql", "notes"]),
            ("restore list", "GET", query(RESTORE, "list", node="app_root", app_list=app_list),
             None, ["photo", "mail"]),
            ("backup mysql_check", "POST", query(BACKUP, "mysql_check"), {"mysql_pwd": fx.SECRET},
             success(None)),
            ("restore mysql_check", "POST", query(RESTORE, "mysql_check"), {"mysql_pwd": "nope"},
             error(4482)),
            ("backup surveillance_check", "POST", query(BACKUP, "surveillance_check"), {},
             success(None)),
            ("restore surveillance_check", "POST", query(RESTORE, "surveillance_check"), {},
             success(None)),
            ("parameter check", "GET", query(BACKUP, "list"), None,
             error(120, {"name": "node", "reason": "required"})),
        ]
        for name, method, path, params, expected in cases:
            with self.subTest(name):
                if method == "POST":
                    status, headers, body = self.post(path, params)
                else:
                    status, headers, body = self.request("GET", path)
                self.assertEqual(status, 200, f"{name}: {body[:200]}")
                self.assertEqual(headers["Content-Type"], "application/json", name)
                answer = json.loads(body)
                if isinstance(expected, list):
                    self.assertEqual([n["id"] for n in answer["data"]], expected, name)
                else:
                    self.assertEqual(answer, expected, name)

    def test_icon(self):
        cases = [
            ("built-in icon", "MariaDB", b"builtin MariaDB", "max-age=2592000"),
            ("cached icon", "notes", b"cached notes", "max-age=2592000"),
            ("fallback icon", "wiki", b"fallback", "max-age=60"),
        ]
        for name, app, body, cache in cases:
            with self.subTest(name):
                status, headers, got = self.request(
                    "GET", query("KOVA.Backup.App", "get_icon", app_name=app))
                self.assertEqual((status, got), (200, body), name)
                self.assertEqual(headers["Content-Type"], "image/jpeg", name)
                self.assertEqual(headers["Cache-Control"], cache, name)
                self.assertEqual(headers["Content-Length"], str(len(body)), name)

    def test_host_errors(self):
        cases = [
            ("unknown method", "GET", query(BACKUP, "nothing"), None, None, 404),
            ("invalid JSON body", "POST", query(BACKUP, "list"), b'{"node":',
             "application/json", 400),
            ("password in the URL", "GET", query(BACKUP, "mysql_check", mysql_pwd=fx.SECRET),
             None, None, 400),
            ("body over the limit", "POST", query(BACKUP, "list"),
             b'{"pad": "' + b"x" * fx.MAX_BODY + b'"}', "application/json", 413),
            ("PUT", "PUT", query(BACKUP, "list"), b"", None, 405),
        ]
        for name, method, path, body, content_type, expected in cases:
            with self.subTest(name):
                headers = {"Content-Type": content_type} if content_type else {}
                status, got_headers, got = self.request(method, path, body, headers)
                self.assertEqual(status, expected, f"{name}: {got[:200]}")
                self.assertEqual(got_headers["Content-Type"], "application/json", name)
                self.assertEqual(json.loads(got), error(expected), name)

    def raw_request(self, head, body=b""):
        """Sends bytes as they are, for requests that an HTTP library would not send; returns
        the status, the headers (names in lower case) and the body of the answer."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.sendall(head.encode("latin-1") + body)
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
        head_bytes, _, got = answer.partition(b"\r\n\r\n")
        lines = head_bytes.decode("latin-1").split("\r\n")
        headers = dict(line.lower().split(": ", 1) for line in lines[1:])
        return int(lines[0].split()[1]), headers, got

    def cgi_log(self):
        with open(os.path.join(self.state_dir, "cgi.log"), encoding="utf-8") as f:
            return f.read()

    def test_server_answers(self):
        # What reaches the host as sent, with the reason the host logs, and what the web server
        # answers itself: the envelope of its status either way.
        target = query(BACKUP, "list")
        close = "Host: 127.0.0.1\r\nConnection: close\r\n"
        cases = [
            ("stray percent pair", f"GET {target}&node=%zz HTTP/1.1\r\n{close}\r\n", b"",
             400, "query string: bad percent-encoding"),
            ("lone percent", f"GET {target}&node=% HTTP/1.1\r\n{close}\r\n", b"",
             400, "query string: bad percent-encoding"),
            ("percent pair in a value", f"GET {ENTRY}?api={BACKUP}&version=1&method=list"
             f"&node=app%zzroot HTTP/1.1\r\n{close}\r\n", b"",
             400, "query string: bad percent-encoding"),
            ("NUL in the query", f"GET {target}&node=app%00root HTTP/1.1\r\n{close}\r\n", b"",
             400, "a NUL character in a parameter"),
            ("body on a GET", f"GET {target} HTTP/1.1\r\n{close}Content-Type: application/json"
             "\r\nContent-Length: 2\r\n\r\n", b"{}", 400, "a GET request with a body"),
            ("POST without Content-Length", f"POST {query(BACKUP, 'mysql_check')} HTTP/1.1\r\n"
             f"{close}\r\n", b"", 411, None),
            ("two Content-Length headers", f"POST {target} HTTP/1.1\r\n{close}"
             "Content-Length: 2\r\nContent-Length: 3\r\n\r\n", b"{}", 400, None),
            ("malformed header line", f"GET {target} HTTP/1.1\r\n{close}no colon\r\n\r\n", b"",
             400, None),
            ("unknown request method", f"BREW {target} HTTP/1.1\r\n{close}\r\n", b"", 501, None),
            ("unknown transfer coding", f"POST {target} HTTP/1.1\r\n{close}"
             "Transfer-Encoding: gzip\r\n\r\n", b"", 501, None),
            ("another HTTP version", f"GET {target} HTTP/2.0\r\n{close}\r\n", b"", 505, None),
            ("headers over the server's limit", f"GET {target} HTTP/1.1\r\n{close}"
             f"X-Pad: {'x' * 70000}\r\n\r\n", b"", 431, None),
            ("body over the server's limit", f"POST {target} HTTP/1.1\r\n{close}"
             f"Content-Type: application/json\r\nContent-Length: {3 * 1024 * 1024}\r\n\r\n",
             b"{}", 413, None),
        ]
        for name, head, body, expected, reason in cases:
            with self.subTest(name):
                logged = len(self.cgi_log())
                status, headers, got = self.raw_request(head, body)
                self.assertEqual(status, expected, f"{name}: {got[:200]}")
                self.assertEqual(headers.get("content-type"), "application/json", name)
                self.assertEqual(json.loads(got), error(expected), name)
                new_lines = self.cgi_log()[logged:]
                if reason:
                    self.assertIn(f"kova-webapi: request refused: {reason}\n", new_lines, name)
                else:
                    self.assertEqual(new_lines, "", f"{name}: the host was not run")

        # The preview's own files keep the server's pages.
        status, headers, got = self.request("GET", "/missing.html")
        self.assertEqual(status, 404)
        self.assertTrue(headers["Content-Type"].startswith("text/html"), headers)
        self.assertIn(b"404", got)

    def test_password_appears_in_no_log(self):
        status, _, body = self.post(query(RESTORE, "mysql_check"), {"mysql_pwd": fx.SECRET})
        self.assertEqual((status, json.loads(body)), (200, success(None)))
        self.request("GET", query(BACKUP, "mysql_check", mysql_pwd=fx.SECRET))
        self.assertTrue(self.state_dir and os.path.isdir(self.state_dir), self.state_dir)
        logs = []
        for name in sorted(os.listdir(self.state_dir)):
            path = os.path.join(self.state_dir, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    logs.append(name)
                    self.assertNotIn(fx.SECRET.encode(), f.read(), name)
        self.assertIn("error.log", logs)

    def test_every_log_line_of_lists_at_full_speed_reaches_the_log(self):
        # Each backup list of the test appliance logs the share that mail lacks; however
        # fast the lists come, cgi.log gets one line for each.
        line = b"app_list:256 share=[gone] for app=[mail] does not exist\n"
        log = os.path.join(self.state_dir, "cgi.log")

        def lines():
            with open(log, "rb") as f:
                return f.read().count(line)

        before = lines()
        count = 3000 if os.environ.get("KOVA_WEB_MODE", "fastcgi") == "fastcgi" else 600
        statuses = []

        def client(n):
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
            try:
                for _ in range(n):
                    connection.request("GET", query(BACKUP, "list", node="app_root"))
                    response = connection.getresponse()
                    response.read()
                    statuses.append(response.status)
            finally:
                connection.close()

        threads = [threading.Thread(target=client, args=(count // 8,)) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(statuses, [200] * count)
        # The last lines may still be on their way to the file.
        deadline = time.monotonic() + 10
        while lines() - before < count and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(lines() - before, count)

    def server_pid(self):
        with open(os.path.join(self.state_dir, "lighttpd.pid")) as f:
            return int(f.read().strip())

    def body_files(self):
        """What holds a body outside memory and what holds it in memory: the files in the
        server's state folder (on a disk) less its own, and the regular files that the server
        holds open, less its logs and configuration, each by the file system it is on."""
        own = ("error.log", "cgi.log", "lighttpd.pid", "lighttpd.conf", "webapi.conf", "answers",
               "retry-after.lua")
        # Known by the file, not by its name: a server in a mount namespace or a chroot of its
        # own shows other names for the same files.
        logs = set()
        for name in own:
            with contextlib.suppress(FileNotFoundError):
                info = os.stat(os.path.join(self.state_dir, name))
                logs.add((info.st_dev, info.st_ino))
        # The FastCGI mode's listening socket lives there too; a body would be a regular file.
        on_disk = [name for name in os.listdir(self.state_dir) if name not in own and
                   not stat.S_ISSOCK(os.lstat(os.path.join(self.state_dir, name)).st_mode)]
        in_memory = []
        pid = self.server_pid()
        with open(f"/proc/{pid}/mountinfo") as f:
            # "ID PARENT MAJOR:MINOR ROOT MOUNT_POINT ... - TYPE SOURCE ..."
            types = {line.split()[2]: line.split(" - ")[1].split()[0] for line in f}
        fd_dir = f"/proc/{pid}/fd"
        for fd in os.listdir(fd_dir):
            try:
                target = os.readlink(os.path.join(fd_dir, fd))
                info = os.stat(os.path.join(fd_dir, fd))
            except FileNotFoundError:
                continue  # closed meanwhile
            if not stat.S_ISREG(info.st_mode) or (info.st_dev, info.st_ino) in logs:
                continue
            kind = types.get(f"{os.major(info.st_dev)}:{os.minor(info.st_dev)}", "unknown")
            (in_memory if kind in ("tmpfs", "ramfs") else on_disk).append(
                f"fd {fd} -> {target} ({kind})")
        return on_disk, in_memory

    def test_no_body_reaches_a_disk(self):
        # A password in a body too large for the server's memory buffer, sent slowly: the
        # server holds it whole before the web API gets it, in a file once it passes 64 KiB,
        # and that file is on a memory file system; nothing of it is ever on a disk.
        body = json.dumps({"mysql_pwd": fx.SECRET, "pad": "x" * 300000}).encode()
        head = (f"POST {query(BACKUP, 'mysql_check')} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n"
                "Connection: close\r\n\r\n").encode()
        self.assertEqual(self.body_files(), ([], []), "before the upload")
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.sendall(head)
            sent = 0
            while sent < 200000:
                s.sendall(body[sent:sent + 8192])
                sent += 8192
                time.sleep(0.005)
            time.sleep(0.3)  # what the server does with what it has, it has done by now
            on_disk, in_memory = self.body_files()
            self.assertEqual(on_disk, [], "mid-upload")
            self.assertNotEqual(in_memory, [], "mid-upload, the body is in no file at all")
            s.sendall(body[sent:])
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
        status_line, _, rest = answer.partition(b"\r\n")
        self.assertEqual(status_line, b"HTTP/1.1 200 OK", answer[:300])
        self.assertEqual(json.loads(rest.partition(b"\r\n\r\n")[2]), success(None))
        self.assertEqual(self.body_files(), ([], []), "after the upload")

    def test_restore_list_of_1024_applications_in_a_body(self):
        app_list = [{"name": f"app{i:04}", "depend_shares": ["photo", "web"]}
                    for i in range(1023)] + [{"name": "photo", "depend_shares": ["photo"]}]
        status, _, body = self.post(query(RESTORE, "list"),
                                    {"node": "app_root", "app_list": app_list})
        self.assertEqual(status, 200, body[:200])
        self.assertEqual([n["id"] for n in json.loads(body)["data"]], ["photo"])

    def test_a_changed_appliance_state_is_seen_at_the_next_request(self):
        # However the file is changed: written in place, put in place by a rename, or written
        # where a symbolic link in its place leads; and made invalid, then sound again.
        path = os.path.join(self.root, "appliance.json")
        with open(path, "rb") as saved:
            original = saved.read()
        elsewhere = os.path.join(self.root, "state-elsewhere.json")

        def restore():
            with contextlib.suppress(FileNotFoundError):
                os.unlink(elsewhere)
            os.unlink(path)
            with open(path, "wb") as out:
                out.write(original)
        self.addCleanup(restore)

        def in_place(text):
            with open(path, "w") as out:
                out.write(text)

        def renamed(text):
            with open(path + ".new", "w") as out:
                out.write(text)
            os.rename(path + ".new", path)

        def through_a_link(text):
            if not os.path.islink(path):
                os.unlink(path)
                os.symlink(os.path.basename(elsewhere), path)
            with open(elsewhere, "w") as out:
                out.write(text)

        list_query = query(BACKUP, "list", node="app_root")
        for how in (in_place, renamed, through_a_link):
            for apps in (["notes"], ["mail", "notes"], None, ["notes"]):
                with self.subTest(how=how.__name__, apps=apps):
                    if apps is None:
                        how('{"apps": [')
                    else:
                        how(json.dumps(dict(fx.STATE, shares=["notes"], apps=[
                            {"name": name, "shares": ["notes"]} for name in apps])))
                    status, _, body = self.request("GET", list_query)
                    if apps is None:
                        self.assertEqual(status, 500, body)
                    else:
                        self.assertEqual(status, 200, body)
                        self.assertEqual([node["id"] for node in json.loads(body)["data"]],
                                         apps)

    def test_concurrent_requests_and_an_icon_rewritten_under_the_package_lock(self):
        # Two versions of one cached icon, of other lengths and bytes, so that a torn read
        # (the start of one, the rest of the other, or a cut file) matches neither.
        icon = os.path.join(self.root, "var/cache/kova/backup/icon/rewritten/default.png")
        os.makedirs(os.path.dirname(icon), exist_ok=True)
        versions = [b"A" * 150000, b"B" * 60000 + b"end"]
        with open(icon, "wb") as f:
            f.write(versions[0])
        self.addCleanup(os.unlink, icon)
        stop = threading.Event()
        rewrites = []

        def rewrite():
            # In place, as the package manager does under its lock: the file keeps its inode,
            # and for a while it is empty or half written.
            with open(icon, "r+b") as f:
                while not stop.is_set():
                    new = versions[len(rewrites) % 2 == 0]
                    fcntl.flock(f, fcntl.LOCK_EX)
                    try:
                        f.truncate(0)
                        for start in range(0, len(new), 16384):
                            f.seek(start)
                            f.write(new[start:start + 16384])
                            f.flush()
                            time.sleep(0.0005)
                    finally:
                        fcntl.flock(f, fcntl.LOCK_UN)
                    rewrites.append(len(new))
                    time.sleep(0.001)

        app_list = [{"name": "photo", "depend_shares": ["photo"]}, {"name": "mysql"}]
        requests = [
            ("GET", query(BACKUP, "list", node="app_root"), None),
            ("GET", query(RESTORE, "list", node="app_root", app_list=app_list), None),
            ("POST", query(BACKUP, "mysql_check"), {"mysql_pwd": fx.SECRET}),
            ("POST", query(RESTORE, "mysql_check"), {"mysql_pwd": "nope"}),
            ("POST", query(RESTORE, "surveillance_check"), {}),
            ("GET", query(BACKUP, "list"), None),
            ("GET", query(BACKUP, "nothing"), None),
            ("GET", query("KOVA.Backup.App", "get_icon", app_name="MariaDB"), None),
            ("GET", query("KOVA.Backup.App", "get_icon", app_name="wiki"), None),
        ]

        def send(method, path, params):
            if method == "POST":
                status, headers, body = self.post(path, params)
            else:
                status, headers, body = self.request(method, path)
            return status, headers.get("Content-Type"), body

        # Each answer as the server gives it with nothing else going on.
        expected = [send(*r) for r in requests]
        icon_request = ("GET", query("KOVA.Backup.App", "get_icon", app_name="rewritten"), None)
        wrong = []
        icons_sent = []

        def client(n):
            for i in range(40):
                k = (n + i) % (len(requests) + 1)
                if k == len(requests):
                    status, content_type, body = send(*icon_request)
                    icons_sent.append(body)
                    if (status, content_type) != (200, "image/jpeg") or body not in versions:
                        wrong.append(("icon", status, content_type, len(body), body[:8]))
                else:
                    got = send(*requests[k])
                    if got != expected[k]:
                        wrong.append((requests[k][1], got[0], got[1], got[2][:200]))

        writer = threading.Thread(target=rewrite)
        writer.start()
        try:
            clients = [threading.Thread(target=client, args=(n,)) for n in range(8)]
            for c in clients:
                c.start()
            for c in clients:
                c.join(timeout=120)
        finally:
            stop.set()
            writer.join(timeout=30)
        self.assertFalse(any(c.is_alive() for c in clients), "a client did not finish")
        self.assertEqual(wrong, [])
        self.assertGreater(len(icons_sent), 20)
        self.assertGreater(len(rewrites), 2, "the icon was not rewritten while it was sent")

    def test_preview_page_is_served(self):
        status, headers, _ = self.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/html"), headers)
        status, _, _ = self.request("GET", "/node_modules/")
        self.assertEqual(status, 403)


if __name__ == "__main__":
    fx.main(["--serve", "--build"])
