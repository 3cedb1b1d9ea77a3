#!/usr/bin/env python3
"""Hostile and malformed requests through the real host and module: each gets its one
answer, and no process ends on a signal (under the sanitizer build, none reports either)."""
import json
import signal
import tempfile

import host_fixture as fx
from host_fixture import error, success

BACKUP = "KOVA.Backup.App.Backup"
RESTORE = "KOVA.Backup.App.Restore"
LIST = "api=KOVA.Backup.App.Backup&version=1&method=list"
RLIST = "api=KOVA.Backup.App.Restore&version=1&method=list"
MYSQL = "api=KOVA.Backup.App.Backup&version=1&method=mysql_check"
SURV = "api=KOVA.Backup.App.Backup&version=1&method=surveillance_check"
FORM = "application/x-www-form-urlencoded"
JSON = "application/json"
FULL = ["photo", "surveillance", "mysql", "notes"]  # the backup tree of fx.STATE
MB = 1024 * 1024


def nested(depth):
    return "[" * depth + "]" * depth


def ids_or_answer(answer):
    """The node ids of a list answer, else the whole envelope."""
    data = answer.get("data")
    if answer.get("success") and isinstance(data, list):
        return [node["id"] for node in data]
    return answer


class BadInputTest(fx.RootCase):

    def setUp(self):
        self.root = self.make_root()

    def cgi(self, method, query, body, content_type, length):
        """One CGI run inside the appliance root; `length` "=" is the body's true length and
        None leaves CONTENT_LENGTH unset."""
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": method, "QUERY_STRING": query,
               "KOVA_APPLIANCE_ROOT": self.root}
        if length is not None:
            env["CONTENT_LENGTH"] = str(len(body)) if length == "=" else length
        if content_type is not None:
            env["CONTENT_TYPE"] = content_type
        with tempfile.TemporaryFile() as stdin:
            stdin.write(body)
            stdin.seek(0)
            return fx.run([], stdin=stdin, env=env, inside=self.root)

    def assert_no_crash(self, name, status, err):
        self.assertIn(status, (0, 1, 2), f"{name}: ended by signal "
                      f"{signal.Signals(-status).name if status < 0 else status}: {err[-2000:]}")

    def test_cgi(self):
        deep_app_list = "app_list=" + nested(10000)
        cases = [
            # name, method, query, body, content type, CONTENT_LENGTH, HTTP status, answer
            # Malformed percent-encoding.
            ("lone % at the end", "GET", LIST + "&node=%", b"", None, None, 400, None),
            ("%% before hex digits", "GET", LIST + "&node=%%41", b"", None, None, 400, None),
            ("non-hex digit", "GET", LIST + "&node=%G1", b"", None, None, 400, None),
            ("bad escape in a name", "GET", LIST + "&no%dz=app_root", b"", None, None, 400, None),
            ("bad escape in the api", "GET", "api=KOVA%2&version=1&method=list", b"", None, None,
             400, None),
            ("bad escape in a form body", "POST", LIST, b"node=%e", FORM, "=", 400, None),
            ("double encoding is decoded once", "GET", LIST + "&node=%2561pp_root", b"", None,
             None, 200, []),
            # Invalid UTF-8: plain bytes in a form value, refused inside JSON.
            ("invalid UTF-8 in a query value", "GET", LIST + "&node=%FF%FE", b"", None, None,
             200, []),
            ("overlong UTF-8 in a JSON query value", "GET",
             RLIST + "&node=app_root&app_list=%5B%7B%22name%22%3A%22%C0%AF%22%7D%5D", b"", None,
             None, 200, error(120, {"name": "app_list", "reason": "type"})),
            ("invalid UTF-8 in a form password", "POST", MYSQL, b"mysql_pwd=%C3%28%FF", FORM, "=",
             200, error(4482)),
            ("invalid byte in a JSON string", "POST", LIST, b'{"node": "\xff"}', JSON, "=", 400,
             None),
            ("UTF-8 encoded surrogate", "POST", LIST, b'{"node": "\xed\xa0\x80"}', JSON, "=",
             400, None),
            ("code point past U+10FFFF", "POST", LIST, b'{"node": "\xf4\x90\x80\x80"}', JSON,
             "=", 400, None),
            ("truncated sequence", "POST", LIST, b'{"node": "\xe2\x82"}', JSON, "=", 400, None),
            ("lone high surrogate escape", "POST", LIST, b'{"node": "\\ud800"}', JSON, "=", 400,
             None),
            ("invalid UTF-8 in a member name", "POST", LIST, b'{"no\xc0de": 1}', JSON, "=", 400,
             None),
            ("valid UTF-8 passes", "POST", LIST, '{"node": "app_r\u00f6\U0001f600"}'.encode(),
             JSON, "=", 200, []),
            # NUL bytes.
            ("NUL in a name", "GET", LIST + "&no%00de=app_root", b"", None, None, 400, None),
            ("NUL in the api", "GET", "api=KOVA.Backup.App%00.Backup&version=1&method=list", b"",
             None, None, 400, None),
            ("NUL in a JSON member name", "POST", LIST, b'{"node\\u0000": "app_root"}', JSON, "=",
             400, None),
            ("raw NUL in a form body", "POST", LIST, b"node=app\x00root", FORM, "=", 400, None),
            ("raw NUL in a JSON body", "POST", LIST, b'{"node": "app_root"}\x00', JSON, "=", 400,
             None),
            # Duplicate names: the last one stands, the body after the query.
            ("a name twice in the query", "GET", LIST + "&node=x&node=app_root", b"", None, None,
             200, FULL),
            ("a key twice in a JSON body", "POST", LIST, b'{"node": "app_root", "node": 5}', JSON,
             "=", 200, error(120, {"name": "node", "reason": "type"})),
            ("the api twice", "GET", "api=KOVA.Backup.App&" + LIST + "&node=app_root", b"", None,
             None, 200, FULL),
            ("the version twice", "GET", LIST.replace("version=1", "version=9&version=1") +
             "&node=app_root", b"", None, None, 200, FULL),
            ("the method in the query and the body", "POST", LIST, b"method=nothing&node=app_root",
             FORM, "=", 404, None),
            # Nesting ten thousand deep, and at the host's limit.
            ("JSON body ten thousand deep", "POST", LIST,
             b'{"node": ' + nested(10000).encode() + b"}", JSON, "=", 400, None),
            ("query value ten thousand deep is a string", "GET", RLIST + "&node=app_root&" +
             deep_app_list, b"", None, None, 200,
             error(120, {"name": "app_list", "reason": "type"})),
            ("JSON body at the nesting limit", "POST", LIST, b'{"node": ' + nested(63).encode() +
             b"}", JSON, "=", 200, error(120, {"name": "node", "reason": "type"})),
            ("JSON body one past the nesting limit", "POST", LIST, b'{"node": ' +
             nested(64).encode() + b"}", JSON, "=", 400, None),
            # Sizes.
            ("a body of five megabytes", "POST", LIST,
             b'{"node": "' + b"x" * (5 * MB) + b'"}', JSON, "=", 413, None),
            ("Content-Length over the limit, short body", "POST", LIST, b"node=x", FORM,
             str(MB + 1), 413, None),
            # Missing or lying Content-Length.
            ("a body without Content-Length", "POST", LIST, b"node=app_root", FORM, None, 400,
             None),
            ("no body, no Content-Length", "POST", SURV, b"", None, None, 200, success(None)),
            ("negative Content-Length", "POST", LIST, b"node=app_root", FORM, "-13", 400, None),
            ("Content-Length with a plus sign", "POST", LIST, b"node=app_root", FORM, "+13", 400,
             None),
            ("Content-Length with spaces", "POST", LIST, b"node=app_root", FORM, " 13", 400, None),
            ("hexadecimal Content-Length", "POST", LIST, b"node=app_root", FORM, "0xd", 400, None),
            ("empty Content-Length with a body", "POST", LIST, b"node=app_root", FORM, "", 400,
             None),
            ("Content-Length with a leading zero", "POST", LIST, b"node=app_root", FORM, "013",
             200, FULL),
            # Versions that are not numbers.
            ("empty version", "GET", LIST.replace("version=1", "version=") + "&node=x", b"", None,
             None, 400, None),
            ("signed version", "GET", LIST.replace("version=1", "version=%2B1"), b"", None, None,
             400, None),
            ("hexadecimal version", "GET", LIST.replace("version=1", "version=0x1"), b"", None,
             None, 400, None),
            ("version in exponent form", "GET", LIST.replace("version=1", "version=1e0"), b"",
             None, None, 400, None),
            ("version past the int range", "GET", LIST.replace("version=1", "version=2147483648"),
             b"", None, None, 400, None),
            ("full-width digit version", "GET", LIST.replace("version=1", "version=%EF%BC%91"),
             b"", None, None, 400, None),
            ("JSON version 1.0", "POST", "", b'{"api": "KOVA.Backup.App.Backup", "version": 1.0, '
             b'"method": "list"}', JSON, "=", 400, None),
            ("JSON version true", "POST", "", b'{"api": "KOVA.Backup.App.Backup", "version": '
             b'true, "method": "list"}', JSON, "=", 400, None),
            ("JSON version out of range", "POST", "", b'{"api": "KOVA.Backup.App.Backup", '
             b'"version": 4294967297, "method": "list"}', JSON, "=", 400, None),
            ("leading zero is no version", "GET", LIST.replace("version=1", "version=01") +
             "&node=app_root", b"", None, None, 400, None),
            # Unknown or malformed methods.
            ("method in another case", "GET", LIST.replace("method=list", "method=List"), b"",
             None, None, 404, None),
            ("method with a trailing space", "GET", LIST.replace("method=list", "method=list+"),
             b"", None, None, 404, None),
            ("version 0", "GET", LIST.replace("version=1", "version=0"), b"", None, None, 404,
             None),
            ("negative version", "GET", LIST.replace("version=1", "version=-1"), b"", None, None,
             400, None),
            ("method of another API", "GET", "api=KOVA.Backup.App&version=1&method=list", b"",
             None, None, 404, None),
            ("empty method", "GET", LIST.replace("method=list", "method="), b"", None, None, 400,
             None),
            ("method given as a JSON array", "GET", LIST.replace("method=list",
                                                                 "method=%5B%22list%22%5D"),
             b"", None, None, 400, None),
        ]
        for name, method, query, body, content_type, length, status, expected in cases:
            with self.subTest(name):
                exit_status, out, err = self.cgi(method, query, body, content_type, length)
                self.assert_no_crash(name, exit_status, err)
                headers, got = fx.split_headers(out)
                self.assertEqual(headers[0].split(" ")[1], str(status), f"{name}: {err[-500:]}")
                answer = json.loads(got)
                wanted = error(status) if expected is None else expected
                self.assertEqual(ids_or_answer(answer), wanted, name)
                self.assertEqual(exit_status, 0 if status == 200 else 1, name)

    def test_command_line(self):
        big_password = json.dumps({"mysql_pwd": "p" * (5 * MB)}).encode()
        big_node = json.dumps({"node": "n" * (5 * MB)}).encode()
        many = json.dumps({"node": "app_root",
                           "app_list": [{"name": "notes", "depend_shares": ["s"]}] * 50000})
        cases = [
            # name, arguments, standard input, exit status, answer (None: refused, no output)
            ("value ten thousand deep is a string", [BACKUP, "1", "list",
                                                     "node=" + nested(10000)], None, 0, []),
            ("--params ten thousand deep", ["--params", "-", BACKUP, "1", "list"],
             b'{"node": ' + nested(10000).encode() + b"}", 2, None),
            ("--params with invalid UTF-8", ["--params", "-", BACKUP, "1", "list"],
             b'{"node": "\xff"}', 2, None),
            ("--params with a NUL in a name", ["--params", "-", BACKUP, "1", "list"],
             b'{"a\\u0000": 1}', 2, None),
            ("--params with a key twice", ["--params", "-", BACKUP, "1", "list"],
             b'{"node": 5, "node": "app_root"}', 0, FULL),
            ("invalid UTF-8 in a value", [BACKUP, "1", "list", "node=\udcff"], None, 0, []),
            ("a password of five megabytes", ["--params", "-", BACKUP, "1", "mysql_check"],
             big_password, 0, error(4482)),
            ("a node of five megabytes", ["--params", "-", BACKUP, "1", "list"], big_node, 0, []),
            ("fifty thousand restore entries", ["--params", "-", RESTORE, "1", "list"],
             many.encode(), 0, ["notes"] * 50000),
            ("version not a number", [BACKUP, "1.0", "list"], None, 2, None),
            ("version past the int range", [BACKUP, "2147483648", "list"], None, 2, None),
            ("unknown method", [BACKUP, "1", "List"], None, 1, error(404)),
        ]
        for name, args, stdin, status, expected in cases:
            with self.subTest(name):
                exit_status, out, err = fx.run(["--module", fx.ARGS.module, "--root", self.root] +
                                               args, stdin=stdin)
                self.assert_no_crash(name, exit_status, err)
                self.assertEqual(exit_status, status, f"{name}: {err[-500:]}")
                if expected is None:
                    self.assertEqual(out, b"", name)
                    self.assertEqual(len(err.splitlines()), 1, f"{name}: {err[-500:]}")
                else:
                    self.assertEqual(ids_or_answer(fx.envelope(out)), expected, name)


if __name__ == "__main__":
    fx.main()
