#!/usr/bin/env python3
"""kova-webapi from the command line, on temporary appliance roots, with the built module."""
import contextlib
import fcntl
import json
import os
import re
import shutil
import subprocess
import tempfile
import time

import host_fixture as fx
from host_fixture import error, success

BACKUP = "KOVA.Backup.App.Backup"
RESTORE = "KOVA.Backup.App.Restore"
ICON = "KOVA.Backup.App"


def with_state(**changes):
    state = json.loads(json.dumps(fx.STATE))
    state.update(changes)
    return state


def without(path):
    return {p: d for p, d in fx.FILES.items() if p != path}


def traced(case, calls, args):
    """kova-webapi run with `args` under strace, tracing `calls` (an strace -e trace= list):
    the finished process and the traced calls, each without its process id. Skips the test
    where strace cannot run it."""
    if not shutil.which("strace") or fx.ARGS.emulator:
        case.skipTest("needs strace (scripts/test-packages.txt) and a native build")
    # LeakSanitizer cannot run under ptrace; every other run of a sanitizer build checks.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    with tempfile.TemporaryDirectory() as scratch:
        trace = os.path.join(scratch, "trace")
        done = subprocess.run(
            ["strace", "-f", "-qq", "-s", "256", "-e", "trace=" + calls, "-o", trace,
             fx.ARGS.webapi, "--module", fx.ARGS.module] + args,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=30)
        with open(trace, encoding="utf-8", errors="replace") as lines:
            return done, [line.split(None, 1)[1].strip() for line in lines if " " in line]


def ids(answer):
    return [node["id"] for node in answer["data"]]


class MethodTest(fx.RootCase):
    """Each method's main path and its errors, through the real module."""

    def call(self, args, state=None, files=None, stdin=None):
        root = self.make_root(state, files)
        return fx.run(["--module", fx.ARGS.module, "--root", root] + args, stdin=stdin)

    def test_answers(self):
        cases = [
            # name, args, state, files, expected envelope
            ("backup list, node not app_root", [BACKUP, "1", "list", "node=photo"], None, None,
             success([])),
            ("backup list without node", [BACKUP, "1", "list"], None, None,
             error(120, {"name": "node", "reason": "required"})),
            ("backup list, service fails", [BACKUP, "1", "list", "node=app_root"],
             with_state(faults={"app_list": True}), None, error(4401)),
            ("restore list, node not a string", [RESTORE, "1", "list", "node=1", "app_list=[]"],
             None, None, error(120, {"name": "node", "reason": "type"})),
            ("restore list, bad element", [RESTORE, "1", "list", "node=app_root",
                                           "app_list=[{}, 5]"], None, None,
             error(120, {"name": "app_list", "reason": "type"})),
            ("backup mysql_check, right password", [BACKUP, "1", "mysql_check",
                                                    "mysql_pwd=" + fx.SECRET], None, None,
             success(None)),
            ("restore mysql_check, wrong password", [RESTORE, "1", "mysql_check",
                                                     "mysql_pwd=wrong"], None, None, error(4482)),
            ("mysql_check without password", [BACKUP, "1", "mysql_check"], None, None,
             error(4482)),
            ("mysql_check, password not a string", [BACKUP, "1", "mysql_check", "mysql_pwd=7"],
             None, None, error(120, {"name": "mysql_pwd", "reason": "type"})),
            ("mysql_check, package not enabled", [BACKUP, "1", "mysql_check",
                                                  "mysql_pwd=" + fx.SECRET], None,
             without(fx.MARIADB_MARKER), error(4484)),
            ("mysql_check, volume check fails", [RESTORE, "1", "mysql_check"],
             with_state(mysql={"volume_check": -1, "password_hash": fx.SECRET_HASH}), None,
             error(4485)),
            ("backup surveillance_check", [BACKUP, "1", "surveillance_check"], None,
             dict(fx.FILES, **{fx.GARDEON_MARKER: b""}), success(None)),
            ("backup surveillance_check, version check fails", [BACKUP, "1", "surveillance_check"],
             with_state(surveillance={"version_check": 0}), None, error(4480)),
            ("restore surveillance_check", [RESTORE, "1", "surveillance_check"], None, None,
             success(None)),
            ("restore surveillance_check, package enabled", [RESTORE, "1", "surveillance_check"],
             None, dict(fx.FILES, **{fx.GARDEON_MARKER: b""}), error(4483)),
            ("get_icon without app_name", [ICON, "1", "get_icon"], None, None,
             error(120, {"name": "app_name", "reason": "required"})),
        ]
        for name, args, state, files, expected in cases:
            with self.subTest(name):
                status, out, err = self.call(args, state, files)
                self.assertEqual(status, 0, f"{name}: {err}")
                self.assertEqual(fx.envelope(out), expected, name)

    def test_backup_list_leaves_out_what_it_must_and_logs_it(self):
        status, out, err = self.call([BACKUP, "1", "list", "node=app_root"])
        self.assertEqual(status, 0, err)
        answer = fx.envelope(out)
        # chat is not installed (no line); mail lacks the share "gone" (one line).
        self.assertEqual(ids(answer), ["photo", "surveillance", "mysql", "notes"])
        self.assertEqual(answer["data"][3], {"id": "notes", "depend": {"shares": ["notes"]}})
        self.assertEqual([c["id"] for c in answer["data"][0]["children"]], ["photo_blog", ""])
        self.assertEqual(err.splitlines(),
                         ["kova-webapi: app_list:256 share=[gone] for app=[mail] does not exist"])

    def test_syslog_lines_reach_standard_error(self):
        cases = [
            ("application list fails", with_state(faults={"app_list": True}),
             [BACKUP, "1", "list", "node=app_root"],
             "kova-webapi: app_list:237 KOVABackupAppList() failed"),
            ("share list of one application fails",
             with_state(faults={"app_share_get": ["notes"]}), [BACKUP, "1", "list", "node=app_root"],
             "kova-webapi: app_list:249 KOVABackupAppShareGet() failed, app=[notes]"),
            ("second list cannot be allocated", with_state(faults={"alloc_fail_at": 2}),
             [BACKUP, "1", "list", "node=app_root"],
             "kova-webapi: app_list:233 KLIBCSzListAlloc() failed, kovaerr=[0x"),
            ("restore list logs nothing", None,
             [RESTORE, "1", "list", "node=app_root", 'app_list=[{"name":"mail"}]'], None),
        ]
        for name, state, args, line in cases:
            with self.subTest(name):
                status, _, err = self.call(args, state)
                self.assertEqual(status, 0, name)
                if line is None:
                    self.assertEqual(err, "", name)
                else:
                    found = [l for l in err.splitlines() if l.startswith(line)]
                    self.assertEqual(len(found), 1, f"{name}: {err}")

    def test_a_syslog_line_is_one_write_and_looks_for_no_system_log(self):
        """The program's own syslog: the module's line is one write on standard error, with no
        socket to the machine's /dev/log on the way."""
        done, calls = traced(self, "socket,connect,sendto,write,writev",
                             ["--root", self.make_root(), BACKUP, "1", "list", "node=app_root"])
        line = "kova-webapi: app_list:256 share=[gone] for app=[mail] does not exist\n"
        self.assertEqual((done.returncode, done.stderr.decode()), (0, line))
        self.assertEqual([c for c in calls if c.startswith(("socket(", "connect(", "sendto("))],
                         [], "\n".join(calls))
        self.assertEqual([c for c in calls if c.startswith(("write(2,", "writev(2,"))],
                         [f'write(2, "{line[:-1]}\\n", {len(line)}) = {len(line)}'],
                         "\n".join(calls))

    def test_restore_list_takes_applications_from_the_request(self):
        app_list = [{"name": "photo", "depend_shares": ["photo"]}, {"name": "chat"},
                    {"depend_shares": []}, {"name": "notes", "depend_shares": ["notes", "x"]},
                    {"name": "mysql"}]
        status, out, err = self.call(
            [RESTORE, "1", "list", "node=app_root", "app_list=" + json.dumps(app_list)])
        self.assertEqual(status, 0, err)
        answer = fx.envelope(out)
        self.assertEqual(ids(answer), ["photo", "notes", "mysql"])
        self.assertEqual(answer["data"][1], {"id": "notes", "depend": {"shares": ["notes", "x"]}})
        self.assertEqual([c["id"] for c in answer["data"][2]["children"]],
                         ["mysql_pwd", "mysql_overwrite"])


class DownloadTest(fx.RootCase):
    """get_icon answers with the file's bytes, and with --include with its header lines."""

    def test_icons(self):
        cases = [
            # name, parameters, files, body, max-age
            ("built-in icon", ["app_name=MariaDB"], None, b"builtin MariaDB", "2592000"),
            ("cached icon, no version", ["app_name=notes"], None, b"cached notes", "2592000"),
            ("cached icon of a version", ["app_name=notes", 'app_version="2.1"'], None,
             b"cached notes 2.1", "2592000"),
            ("fallback icon", ["app_name=wiki"], None, b"fallback", "60"),
            ("traversal in the name", ["app_name=../../notes"], None, b"fallback", "60"),
        ]
        for name, params, files, body, max_age in cases:
            with self.subTest(name):
                root = self.make_root(files=files)
                base = ["--module", fx.ARGS.module, "--root", root]
                status, out, err = fx.run(base + [ICON, "1", "get_icon"] + params)
                self.assertEqual((status, out), (0, body), f"{name}: {err}")
                status, out, err = fx.run(base + ["--include", ICON, "1", "get_icon"] + params)
                self.assertEqual(status, 0, f"{name}: {err}")
                self.assertEqual(out, (b"Status: 200 OK\r\nContent-Type: image/jpeg\r\n"
                                       b"Cache-Control: max-age=" + max_age.encode() +
                                       b"\r\nContent-Length: " + str(len(body)).encode() +
                                       b"\r\n\r\n" + body), name)

    def get_icon(self, root, params):
        """The download of get_icon with its header lines: (max-age, body)."""
        status, out, err = fx.run(["--module", fx.ARGS.module, "--root", root, "--include", ICON,
                                   "1", "get_icon"] + params)
        self.assertEqual(status, 0, err)
        headers, body = fx.split_headers(out)
        max_age = [h.split("=", 1)[1] for h in headers if h.startswith("Cache-Control: max-age=")]
        return (max_age[0] if max_age else None), body

    def test_links_in_the_icon_cache(self):
        """A linked application folder is followed; a cached icon that links out of its own
        folder is not sent, one that links to a file of that folder is."""
        cache = fx.CACHE_DIR
        files = dict(fx.FILES, **{cache + "/kept/2.1.png": b"kept notes 2.1",
                                  "decoy.png": b"decoy"})
        cases = [
            # name, the link below the root and its target ({root}: the root), body, max-age
            ("application folder linked in the cache", cache + "/notes", "kept",
             b"kept notes 2.1", "2592000"),
            ("icon linked out of its folder", cache + "/notes/2.1.png", "{root}/decoy.png",
             b"fallback", "60"),
            ("icon linked to a file of its folder", cache + "/notes/2.1.png", "default.png",
             b"cached notes", "2592000"),
        ]
        for name, at, target, body, max_age in cases:
            with self.subTest(name):
                root = self.make_root(files=files)
                at = os.path.join(root, at)
                shutil.rmtree(at) if os.path.isdir(at) else os.unlink(at)
                os.symlink(target.format(root=root), at)
                self.assertEqual(self.get_icon(root, ["app_name=notes", 'app_version="2.1"']),
                                 (max_age, body), name)

    def test_icon_renamed_into_place_under_the_package_lock_is_sent(self):
        """A writer of another process holds the package lock on the cached icon while
        kova-webapi waits for it, renames a new icon onto the path, and lets go: the new icon
        is what is sent, with the cached icon's lifetime."""
        root = self.make_root()
        icon = os.path.join(root, fx.CACHE_DIR, "notes", "default.png")
        before = os.stat(icon)
        env = dict(os.environ, KOVA_LOCK_WAIT_MS="20000")
        command = fx.ARGS.emulator + [fx.ARGS.webapi, "--module", fx.ARGS.module, "--root", root,
                                      "--include", ICON, "1", "get_icon", "app_name=notes"]
        with open(icon, "rb") as locked:
            fcntl.flock(locked, fcntl.LOCK_EX)
            host = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    env=env)
            try:
                waited = self.wait_for_open(host.pid, before)
                with open(icon + ".new", "wb") as new:
                    new.write(b"renamed notes")
                os.rename(icon + ".new", icon)
            except BaseException:
                host.kill()
                raise
        out, err = host.communicate(timeout=30)
        self.assertEqual(host.returncode, 0, err)
        self.assertNotEqual(waited, False, "kova-webapi never held the icon open while locked")
        headers, body = fx.split_headers(out)
        self.assertIn("Cache-Control: max-age=2592000", headers)
        self.assertEqual(body, b"renamed notes")

    @staticmethod
    def wait_for_open(pid, status, seconds=10):
        """True once the process `pid` has held the file of `status` open for 50 ms (the lock
        it waits for; the file's tests open it only for a moment), False when it did not within
        `seconds`. None, after half a second, when its descriptors cannot be looked at (a
        process that entered a user namespace of its own, as without root, is not dumpable)."""
        deadline = time.monotonic() + seconds
        seen = None
        while time.monotonic() < deadline:
            try:
                held = False
                for fd in os.listdir(f"/proc/{pid}/fd"):
                    with contextlib.suppress(OSError):
                        st = os.stat(f"/proc/{pid}/fd/{fd}")
                        held = held or (st.st_dev, st.st_ino) == (status.st_dev, status.st_ino)
            except PermissionError:
                time.sleep(0.5)
                return None
            except FileNotFoundError:  # it ended
                return False
            now = time.monotonic()
            if not held:
                seen = None
            elif seen is None:
                seen = now
            elif now - seen >= 0.05:
                return True
            time.sleep(0.005)
        return False

    def test_system_calls_name_the_icon_file_itself(self):
        """An strace of get_icon: the read test is access on the icon's own path, and what the
        download opens is that path, never a descriptor's name under /proc/self/fd/."""
        icon = "/" + fx.CACHE_DIR + "/notes/default.png"
        done, calls = traced(self, "access,open,openat",
                             ["--root", self.make_root(), ICON, "1", "get_icon", "app_name=notes"])
        self.assertEqual((done.returncode, done.stdout), (0, b"cached notes"), done.stderr)
        self.assertEqual([c for c in calls if "/proc/self/fd" in c], [])
        access = f'access("{icon}", R_OK) = 0'
        self.assertIn(access, calls)
        after = calls[calls.index(access) + 1:]
        opens = [c for c in after if re.match(r'open(at)?\((AT_FDCWD, )?"' + re.escape(icon) + '"', c)]
        # The lock's open, then the download's: the path itself, and the last open of it.
        self.assertGreaterEqual(len(opens), 2, "\n".join(calls[-30:]))
        self.assertRegex(opens[-1], r"O_RDONLY.*= \d+$")

    def test_no_readable_icon_is_the_hosts_500(self):
        cases = [
            ("output turned off, nothing sent", ["app_name=wiki"]),
            ("empty name, output left on, no answer", ["app_name="]),
        ]
        files = without(fx.FALLBACK_ICON)
        for name, params in cases:
            with self.subTest(name):
                root = self.make_root(files=files)
                status, out, err = fx.run(["--module", fx.ARGS.module, "--root", root,
                                           "--include", ICON, "1", "get_icon"] + params)
                self.assertEqual(status, 0, name)
                headers, body = fx.split_headers(out)
                self.assertEqual(headers, ["Status: 500 Internal Server Error",
                                           "Content-Type: application/json"], name)
                self.assertEqual(json.loads(body), error(500), name)
                self.assertIn("kova-webapi: KOVA.Backup.App 1 get_icon:", err, name)


class TypingTest(fx.RootCase):
    """NAME=VALUE typing and --params, seen through the checks and the restore tree."""

    def answer(self, args, stdin=None):
        root = self.make_root()
        status, out, err = fx.run(["--module", fx.ARGS.module, "--root", root] + args,
                                  stdin=stdin)
        self.assertEqual(status, 0, err)
        return fx.envelope(out)

    def test_values(self):
        node_type = error(120, {"name": "node", "reason": "type"})
        full = ["photo", "surveillance", "mysql", "notes"]
        cases = [
            # name, parameters, expected ids or envelope
            ("plain string", ["node=app_root"], full),
            ("JSON string", ['node="app_root"'], full),
            ("number", ["node=5"], node_type),
            ("string of a number", ['node="5"'], []),
            ("empty value is a present empty string", ["node="], []),
            ("leading zero is no JSON number", ["node=01"], []),
            ("true", ["node=true"], node_type),
            ("null", ["node=null"], node_type),
            ("array", ["node=[]"], node_type),
            ("broken JSON is a string", ["node=[1,"], []),
            ("the last of a repeated name stands", ["node=5", "node=app_root"], full),
            ("the last of a repeated name stands, other way", ["node=app_root", "node=5"],
             node_type),
        ]
        for name, params, expected in cases:
            with self.subTest(name):
                answer = self.answer([BACKUP, "1", "list"] + params)
                if isinstance(expected, list):
                    self.assertEqual(answer["success"], True, name)
                    self.assertEqual(ids(answer), expected, name)
                else:
                    self.assertEqual(answer, expected, name)

    def test_arrays_reach_the_module_as_given(self):
        shares = ["a b", "é", "x=y", "[", ""]
        answer = self.answer([RESTORE, "1", "list", "node=app_root",
                              "app_list=" + json.dumps([{"name": "notes",
                                                         "depend_shares": shares}])])
        self.assertEqual(answer, success([{"id": "notes", "depend": {"shares": shares}}]))

    def test_params_file_comes_before_the_pairs(self):
        root = self.make_root()
        params_file = os.path.join(root, "params.json")
        with open(params_file, "w") as out:
            json.dump({"mysql_pwd": fx.SECRET, "node": "app_root"}, out)
        cases = [
            ("file", ["--params", params_file, BACKUP, "1", "mysql_check"], None, success(None)),
            ("standard input", ["--params", "-", BACKUP, "1", "mysql_check"],
             json.dumps({"mysql_pwd": fx.SECRET}).encode(), success(None)),
            ("a pair replaces the file's member", ["--params", params_file, BACKUP, "1",
                                                   "mysql_check", "mysql_pwd=wrong"], None,
             error(4482)),
            ("file members are taken as they are", ["--params=" + params_file, BACKUP, "1",
                                                    "list"], None, None),
        ]
        for name, args, stdin, expected in cases:
            with self.subTest(name):
                answer = self.answer(args, stdin)
                if expected is None:
                    self.assertEqual(ids(answer), ["photo", "surveillance", "mysql", "notes"], name)
                else:
                    self.assertEqual(answer, expected, name)


class ExitStatusTest(fx.RootCase):
    """1 for an unknown method, 2 with one line for what stops the host before the module."""

    def test_unknown_method(self):
        apis = "KOVA.Backup.App, KOVA.Backup.App.Backup, KOVA.Backup.App.Restore"
        cases = [
            # name, arguments, what standard error says after "kova-webapi: not found (404): "
            ("unknown API", ["KOVA.Backup.Nothing", "1", "list"],
             f"no API KOVA.Backup.Nothing; the module has {apis}"),
            ("unknown version", [BACKUP, "2", "list"],
             f"API {BACKUP} has no version 2; it has 1"),
            ("unknown method", [BACKUP, "1", "lists"],
             f"API {BACKUP} version 1 has no method lists; it has list, mysql_check,"
             " surveillance_check"),
            ("case matters", ["kova.backup.app.backup", "1", "list"],
             f"no API kova.backup.app.backup; the module has {apis}"),
            ("a name that would forge a log line", ["KOVA\nkova-webapi: fake", "1", "list"],
             f"no API KOVA\\x0akova-webapi: fake; the module has {apis}"),
        ]
        for name, args, note in cases:
            with self.subTest(name):
                for include in ([], ["--include"]):
                    status, out, err = fx.run(["--module", fx.ARGS.module] + include + args +
                                              ["node=app_root"])
                    self.assertEqual(status, 1, name)
                    if include:
                        headers, out = fx.split_headers(out)
                        self.assertEqual(headers[0], "Status: 404 Not Found", name)
                    self.assertEqual(json.loads(out), error(404), name)
                    self.assertEqual(err, f"kova-webapi: not found (404): {note}\n", name)

    def test_without_root_the_appliance_is_empty(self):
        status, out, err = fx.run(["--module", fx.ARGS.module, BACKUP, "1", "list",
                                   "node=app_root"])
        self.assertEqual((status, fx.envelope(out)), (0, success([])), err)

    def expect_refusal(self, name, args, words, stdin=None):
        status, out, err = fx.run(args, stdin=stdin)
        self.assertEqual(status, 2, f"{name}: {err}")
        self.assertEqual(out, b"", name)
        lines = err.splitlines()
        self.assertEqual(len(lines), 1, f"{name}: {err}")
        for word in words:
            self.assertIn(word, lines[0], name)
        return err

    def test_usage_errors(self):
        root = self.make_root()
        cases = [
            ("nothing", [], ["API, VERSION and METHOD"]),
            ("no method", [BACKUP, "1"], ["API, VERSION and METHOD"]),
            ("version not a number", [BACKUP, "one", "list"], ["VERSION", "one"]),
            ("version with a sign", [BACKUP, "+1", "list"], ["VERSION"]),
            ("version with a leading zero", [BACKUP, "01", "list"], ["VERSION", "01"]),
            ("version a fraction", [BACKUP, "1.0", "list"], ["VERSION", "1.0"]),
            # A stray word is named by its place, never repeated: it may be a password.
            ("word without =", [BACKUP, "1", "list", "node=app_root", "pw-Secret9"],
             ["parameter 2 after METHOD is not NAME=VALUE"]),
            ("pair without a name", [BACKUP, "1", "list", "=pw-Secret9"],
             ["parameter 1 after METHOD is not NAME=VALUE"]),
            ("unknown option", ["--verbose", BACKUP, "1", "list"], ["unknown option --verbose"]),
            ("unknown option with a value", ["--verbose=3", BACKUP, "1", "list"],
             ["unknown option --verbose"]),
            ("abbreviated option", ["--inc", BACKUP, "1", "list"], ["unknown option --inc"]),
            ("abbreviated option with a value", ["--mod=x", BACKUP, "1", "list"],
             ["unknown option --mod"]),
            ("option without value", ["--root"], ["--root needs a value"]),
            ("option with an empty value", ["--root=", BACKUP, "1", "list"],
             ["--root needs a value"]),
            ("value for an option that takes none", ["--include=yes", BACKUP, "1", "list"],
             ["--include takes no value"]),
            ("params file missing", ["--params", root + "/none.json", BACKUP, "1", "list"],
             ["none.json"]),
            ("params not an object", ["--params", root + "/appliance.json", "--params", "-",
                                      BACKUP, "1", "list"], ["standard input", "JSON object"]),
            ("NUL in a value", [BACKUP, "1", "list", 'node="a\\u0000b"'], ["NUL"]),
        ]
        for name, args, words in cases:
            with self.subTest(name):
                err = self.expect_refusal(name, ["--module", fx.ARGS.module] + args, words,
                                          stdin=b"[1]")
                self.assertNotIn("Secret9", err, name)

    def test_persistent_mode_settings(self):
        # Refused with one line before anything is loaded; settings that pass reach the
        # listening socket, which cannot be made where no folder is.
        socket_needed = "cannot listen on /nonexistent/kova.socket: No such file or directory"
        socket = ["--socket", "/nonexistent/kova.socket"]
        cases = [
            ("workers 0", ["--workers", "0"], {},
             ["--workers must be a whole number from 1 to 256"]),
            ("workers 257", ["--workers=257"], {}, ["--workers must be a whole number from 1"]),
            ("workers a word", ["--workers", "many"], {}, ["--workers must be a whole number"]),
            ("workers without a value", ["--workers"], {}, ["--workers needs a value"]),
            ("read limit 0", ["--read-timeout=0"], {}, ["--read-timeout must be a whole number"]),
            ("handler limit signed", ["--handler-timeout", "+5"], {}, ["--handler-timeout must"]),
            ("unknown option", ["--threads", "4"], {},
             ["unknown option --threads after --fastcgi"]),
            ("read limit variable", [], {"KOVA_WEBAPI_READ_TIMEOUT": "10s"},
             ["KOVA_WEBAPI_READ_TIMEOUT must be a whole number of seconds from 1 to 3600"]),
            ("handler limit variable", [], {"KOVA_WEBAPI_HANDLER_TIMEOUT": "3601"},
             ["KOVA_WEBAPI_HANDLER_TIMEOUT must be a whole number of seconds"]),
            ("write idle limit variable", [], {"KOVA_WEBAPI_WRITE_IDLE": "0"},
             ["KOVA_WEBAPI_WRITE_IDLE must be a whole number of seconds"]),
            ("no socket", ["--workers", "3"], {}, ["--fastcgi needs --socket PATH"]),
            ("socket without a path", ["--socket"], {}, ["--socket needs a value"]),
            ("sound settings", ["--workers", "3", "--read-timeout=5", "--handler-timeout", "60",
                                "--write-idle=20"] + socket,
             {"KOVA_WEBAPI_READ_TIMEOUT": ""}, [socket_needed]),
            ("variable over by the option", ["--read-timeout", "5"] + socket,
             {"KOVA_WEBAPI_READ_TIMEOUT": "7"}, [socket_needed]),
        ]
        for name, args, env, words in cases:
            with self.subTest(name):
                status, out, err = fx.run(["--fastcgi"] + args, stdin=b"", env=env)
                self.assertEqual((status, out), (2, b""), f"{name}: {err}")
                self.assertEqual(len(err.splitlines()), 1, f"{name}: {err}")
                for word in words:
                    self.assertIn(word, err, name)

    def test_modules_that_cannot_be_used(self):
        word = int(fx.ARGS.word_bytes)
        cases = [
            ("no such file", "/nonexistent/libappbackup.so", ["cannot load"]),
            ("not a module", fx.ARGS.webapi, ["cannot load"]),
            # A row is four of the target's words; the ragged table is a row and a word.
            ("table size not a whole number of rows", fx.ARGS.ragged_module,
             ["gTable", f"({5 * word} bytes)", "not a multiple",
              f"method row ({4 * word} bytes)"]),
            ("table size missing", fx.ARGS.unsized_module, ["gTable", "(0 bytes)", "missing"]),
        ]
        for name, module, words in cases:
            with self.subTest(name):
                self.expect_refusal(name, ["--module", module, "KOVA.Test", "1", "run"], words)

    def test_zeroed_row_after_the_table_is_left_out_with_a_note(self):
        # No sanitizer poisoned the padded module's zeroed row, so it may be a lost method row:
        # left out, and said. Its one method sets no answer: the host's 500, exit status 0.
        module = fx.ARGS.padded_module
        status, out, err = fx.run(["--module", module, "KOVA.Test", "1", "run"])
        self.assertEqual((status, fx.envelope(out)), (0, error(500)), err)
        self.assertEqual(err, f"kova-webapi: module {module}: 1 all-zero row(s) at the end of gTable"
                              " left out (no sanitizer padding that the host recognises);"
                              " 1 method row(s) served\n"
                              "kova-webapi: KOVA.Test 1 run: the handler returned without an answer\n")

    def test_bad_state_files(self):
        cases = [
            ("missing", False, ["appliance.json: cannot open"]),
            ("not JSON", b"{\"apps\": [", ["appliance.json: not valid JSON", "line 1, column 11"]),
            ("empty", b"", ["not valid JSON", "line 1, column 1"]),
            ("trailing comma", b'{"apps": [],\n "shares": [],\n}',
             ["not valid JSON", "line 3, column 1"]),
            ("trailing comma in an array", b'{"shares": ["a",]}', ["not valid JSON", "column 17"]),
            ("comment", b'{"apps": [] // none\n}', ["not valid JSON", "line 1, column 13"]),
            ("leading zero", b'{"mysql": {"volume_check": 01}}', ["not valid JSON", "column 29"]),
            ("two texts", b"{} {}", ["not valid JSON", "column 4"]),
            ("member named twice", b'{"apps": [], "apps": []}',
             ["not valid JSON", "a member named twice"]),
            ("lone surrogate", b'{"notes": "no\\ud800tes"}',
             ["not valid JSON", "surrogate", "line 1, column 20"]),
            ("raw control character", b'{"shares": ["a\x01"]}',
             ["not valid JSON", "control character", "line 1, column 15"]),
            ("nested too deep", b'{"a":' + b"[" * 100 + b"]" * 100 + b"}", ["not valid JSON"]),
            ("not an object", b"[]", ["appliance.json"]),
            ("apps not an array", b'{"apps": {}}', ["appliance.json", "apps"]),
            ("share list of the wrong type", b'{"apps": [{"name": "a", "shares": "x"}]}',
             ["appliance.json", "apps[0].shares"]),
            ("installed not a boolean", b'{"apps": [{"name": "a", "installed": 1}]}',
             ["apps[0].installed"]),
            ("volume check not a number", b'{"mysql": {"volume_check": "0"}}',
             ["mysql.volume_check"]),
            ("fault of the wrong type", b'{"faults": {"share_test": "web"}}',
             ["faults.share_test"]),
        ]
        for name, raw, words in cases:
            with self.subTest(name):
                root = self.make_root(raw_state=raw)
                self.expect_refusal(name, ["--module", fx.ARGS.module, "--root", root, BACKUP,
                                           "1", "list", "node=app_root"], words)

    def test_root_that_is_not_a_folder(self):
        root = self.make_root()
        cases = [
            ("missing root", "/nonexistent/root",
             "appliance root /nonexistent/root: No such file or directory"),
            ("a file as the root", root + "/appliance.json",
             f"appliance root {root}/appliance.json: not a folder"),
        ]
        for name, folder, message in cases:
            with self.subTest(name):
                err = self.expect_refusal(name, ["--module", fx.ARGS.module, "--root", folder,
                                                 BACKUP, "1", "list"], [])
                self.assertEqual(err, f"kova-webapi: {message}\n", name)

    def test_module_named_without_a_slash(self):
        # The file of that name in the current folder, not a search of the library path.
        folder, name = os.path.split(fx.ARGS.module)
        command = fx.ARGS.emulator + [fx.ARGS.webapi, "--module", name, BACKUP, "1", "list",
                                      "node=x"]
        done = subprocess.run(command, cwd=folder, capture_output=True, timeout=30)
        self.assertEqual((done.returncode, fx.envelope(done.stdout)), (0, success([])),
                         done.stderr)
        done = subprocess.run(command, cwd="/", capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn(f"./{name}: cannot open shared object file", done.stderr.decode())

    def test_module_found_below_any_prefix_and_every_place_named(self):
        # The host copied below a new prefix, with no module anywhere near it: refused with
        # every place it looked in; then the module put in the installed place named first.
        prefix = tempfile.mkdtemp(prefix="kova-prefix-")
        self.addCleanup(shutil.rmtree, prefix)
        os.mkdir(os.path.join(prefix, "bin"))
        host = os.path.join(prefix, "bin", "kova-webapi")
        shutil.copy2(fx.ARGS.webapi, host)
        command = fx.ARGS.emulator + [host, BACKUP, "1", "list", "node=x"]
        done = subprocess.run(command, capture_output=True, timeout=30)
        err = done.stderr.decode()
        self.assertEqual((done.returncode, done.stdout), (2, b""), err)
        match = re.search(r"no libappbackup\.so in any of its places \((.*)\); give one", err)
        self.assertIsNotNone(match, err)
        places = match.group(1).split(", ")
        self.assertEqual(places[-1], os.path.join(prefix, "bin", "../module/libappbackup.so"))
        self.assertEqual(len(places), 2, err)
        installed = places[0]
        if not installed.startswith(prefix + "/"):
            self.skipTest(f"the module's install folder is absolute: {installed}")
        os.makedirs(os.path.dirname(os.path.normpath(installed)))
        shutil.copy2(fx.ARGS.module, os.path.normpath(installed))
        done = subprocess.run(command, capture_output=True, timeout=30)
        self.assertEqual((done.returncode, fx.envelope(done.stdout)), (0, success([])),
                         done.stderr)

    def test_password_pair_is_answered_with_a_warning(self):
        root = self.make_root()
        status, out, err = fx.run(["--module", fx.ARGS.module, "--root", root, BACKUP, "1",
                                   "mysql_check", "mysql_pwd=" + fx.SECRET])
        self.assertEqual((status, fx.envelope(out)), (0, success(None)), err)
        self.assertEqual(err, "kova-webapi: warning: mysql_pwd on the command line can be read by"
                              " every user of this machine in the process list; give it on"
                              " standard input with --params - instead\n")
        status, out, err = fx.run(["--module", fx.ARGS.module, "--root", root, "--params", "-",
                                   BACKUP, "1", "mysql_check"],
                                  stdin=json.dumps({"mysql_pwd": fx.SECRET}).encode())
        self.assertEqual((status, fx.envelope(out), err), (0, success(None), ""))

    def test_help(self):
        status, out, _ = fx.run(["--help"])
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith(b"Usage: kova-webapi [--module FILE]"), out[:80])

    def test_version(self):
        """The host's version, then the version string of the module at its default place,
        read from that file: in a build folder, the module built with it."""
        status, out, _ = fx.run(["--version"])
        self.assertEqual(status, 0)
        match = re.fullmatch(rb"kova-webapi ([0-9]+(?:\.[0-9]+)+)\n"
                             rb"libappbackup\.so version \1 \((.+/module/libappbackup\.so)\)\n", out)
        self.assertIsNotNone(match, out)
        with open(match.group(2), "rb") as module:
            self.assertIn(b"libappbackup.so version " + match.group(1) + b"\0", module.read())
        # Away from the build folder no module is found: the line names where it looked.
        with tempfile.TemporaryDirectory() as scratch:
            alone = os.path.join(scratch, "kova-webapi")
            shutil.copy(fx.ARGS.webapi, alone)
            done = subprocess.run(fx.ARGS.emulator + [alone, "--version"], capture_output=True,
                                  timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertRegex(done.stdout.decode().splitlines()[1],
                             rf"^libappbackup\.so: none in its places \({re.escape(scratch)}/\.\./"
                             rf".*, {re.escape(scratch)}/\.\./module/libappbackup\.so\)$")


if __name__ == "__main__":
    fx.main(["--ragged-module", "--unsized-module", "--padded-module", "--word-bytes"])
