#!/usr/bin/env python3
"""kova-webapi as a CGI program: the request read from the environment and standard input."""
import json
import tempfile

import host_fixture as fx
from host_fixture import error, success

LIST = "api=KOVA.Backup.App.Backup&version=1&method=list"
MYSQL = "api=KOVA.Backup.App.Restore&version=1&method=mysql_check"
FORM = "application/x-www-form-urlencoded"
JSON = "application/json"


class CgiTest(fx.RootCase):

    def cgi(self, method, query, body=b"", content_type=None, length=None, root=None):
        """Runs one request inside the appliance root, as the web server does; the body comes
        from a file, so that bytes past CONTENT_LENGTH are already waiting when the program
        looks for them."""
        root = root or self.root
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": method, "QUERY_STRING": query,
               "KOVA_APPLIANCE_ROOT": root,
               "CONTENT_LENGTH": str(len(body)) if length is None else length}
        if content_type:
            env["CONTENT_TYPE"] = content_type
        with tempfile.TemporaryFile() as stdin:
            stdin.write(body)
            stdin.seek(0)
            status, out, err = fx.run([], stdin=stdin, env=env, inside=root)
        headers, body = fx.split_headers(out)
        return status, headers, json.loads(body), err

    def setUp(self):
        self.root = self.make_root()

    def test_requests(self):
        full = ["photo", "surveillance", "mysql", "notes"]
        pwd = json.dumps({"mysql_pwd": fx.SECRET}).encode()
        cases = [
            # name, method, query, body, content type, expected ids or envelope
            ("GET with the query string", "GET", LIST + "&node=app_root", b"", None, full),
            ("values typed as on the command line", "GET", LIST + "&node=5", b"", None,
             error(120, {"name": "node", "reason": "type"})),
            ("JSON string in the query", "GET", LIST + "&node=%22app_root%22", b"", None, full),
            ("form body", "POST", LIST, b"node=app_root", FORM, full),
            ("form body after the query", "POST", LIST + "&node=x", b"node=app_root", FORM, full),
            ("JSON body", "POST", MYSQL, pwd, JSON, success(None)),
            ("JSON body with a charset", "POST", MYSQL, pwd, "Application/JSON; charset=utf-8",
             success(None)),
            ("JSON body strings stay strings", "POST", LIST, b'{"node": "5"}', JSON, []),
            ("api, version and method in the body", "POST", "",
             b'{"api": "KOVA.Backup.App.Backup", "version": 1, "method": "list", '
             b'"node": "app_root"}', JSON, full),
            ("form password", "POST", MYSQL, b"mysql_pwd=wrong", FORM, error(4482)),
            ("percent-encoded values", "GET", LIST + "&n%6Fde=app%5Froot", b"", None, full),
            ("version as a string", "GET", LIST.replace("version=1", "version=%221%22") +
             "&node=app_root", b"", None, full),
        ]
        for name, method, query, body, content_type, expected in cases:
            with self.subTest(name):
                status, headers, answer, err = self.cgi(method, query, body, content_type)
                self.assertEqual(status, 0, f"{name}: {err}")
                self.assertEqual(headers, ["Status: 200 OK", "Content-Type: application/json"],
                                 name)
                if isinstance(expected, list):
                    self.assertEqual([n["id"] for n in answer["data"]], expected, name)
                else:
                    self.assertEqual(answer, expected, name)

    def test_refused_requests(self):
        too_long = str(fx.MAX_BODY + 1)
        cases = [
            # name, method, query, body, content type, CONTENT_LENGTH, status
            ("unknown method", "GET", "api=KOVA.Backup.App.Backup&version=1&method=nope", b"",
             None, None, 404),
            ("unknown version", "GET", "api=KOVA.Backup.App.Backup&version=9&method=list", b"",
             None, None, 404),
            ("PUT", "PUT", LIST, b"", None, None, 405),
            ("HEAD", "HEAD", LIST, b"", None, None, 405),
            ("bad percent-encoding", "GET", LIST + "&node=%zz", b"", None, None, 400),
            ("truncated percent-encoding", "GET", LIST + "&node=%4", b"", None, None, 400),
            ("parameter without a name", "GET", LIST + "&=x", b"", None, None, 400),
            ("invalid JSON body", "POST", LIST, b'{"node": ', JSON, None, 400),
            ("JSON body not an object", "POST", LIST, b'["node"]', JSON, None, 400),
            ("JSON body with trailing bytes", "POST", LIST, b'{} {}', JSON, None, 400),
            ("a number in a JSON body that overflows", "POST", LIST, b'{"node": 1.5e99999}',
             JSON, None, 400),
            ("JSON body nested too deep", "POST", LIST, b'{"a":' + b"[" * 200 + b"]" * 200 + b"}",
             JSON, None, 400),
            ("version not a number", "GET", LIST.replace("version=1", "version=one"), b"", None,
             None, 400),
            ("version a fraction", "GET", LIST.replace("version=1", "version=1.0"), b"", None,
             None, 400),
            ("version with a leading zero", "GET", LIST.replace("version=1", "version=01"), b"",
             None, None, 400),
            ("version string with a leading zero", "GET",
             LIST.replace("version=1", "version=%2201%22"), b"", None, None, 400),
            ("version negative", "GET", LIST.replace("version=1", "version=-1"), b"", None,
             None, 400),
            ("version with an exponent", "GET", LIST.replace("version=1", "version=1e0"), b"",
             None, None, 400),
            ("version a fraction in a body", "POST", "", b'{"api": "KOVA.Backup.App.Backup", '
             b'"version": 1.0, "method": "list", "node": "app_root"}', JSON, None, 400),
            ("no version", "GET", LIST.replace("version=1&", ""), b"", None, None, 400),
            ("no api", "GET", "version=1&method=list", b"", None, None, 400),
            ("api not a string", "GET", "api=5&version=1&method=list", b"", None, None, 400),
            ("no method", "GET", "api=KOVA.Backup.App.Backup&version=1", b"", None, None, 400),
            ("password in the URL", "GET", MYSQL + "&mysql_pwd=x", b"", None, None, 400),
            ("password in the URL of a POST", "POST", MYSQL + "&mysql_pwd=x", b"{}", JSON, None,
             400),
            ("NUL in a value", "GET", LIST + "&node=a%00b", b"", None, None, 400),
            ("escaped NUL in a JSON value", "POST", LIST, b'{"node": "a\\u0000"}', JSON, None,
             400),
            ("body shorter than Content-Length", "POST", LIST, b"node=app_root", FORM, "20", 400),
            ("body longer than Content-Length", "POST", LIST, b"node=app_root", FORM, "4", 400),
            ("Content-Length not a number", "POST", LIST, b"", FORM, "12x", 400),
            ("GET with a body", "GET", LIST, b"node=app_root", FORM, None, 400),
            ("body of another type", "POST", LIST, b"node=app_root", "text/plain", None, 415),
            ("body over the limit", "POST", LIST, b"", JSON, too_long, 413),
            ("huge Content-Length", "POST", LIST, b"", JSON, "9" * 30, 413),
        ]
        for name, method, query, body, content_type, length, status in cases:
            with self.subTest(name):
                exit_status, headers, answer, err = self.cgi(method, query, body, content_type,
                                                             length)
                self.assertEqual(headers[0], "Status: " + STATUS_TEXT[status], f"{name}: {err}")
                self.assertEqual(headers[1], "Content-Type: application/json", name)
                self.assertEqual(answer, error(status), name)
                self.assertNotEqual(exit_status, 0, name)
                self.assertNotIn(fx.SECRET, err, name)
                self.assertNotIn("99999", err, f"{name}: a value in the log line")
                if status == 405:
                    self.assertIn("Allow: GET, POST", headers, name)

    def test_body_at_the_limit_is_read(self):
        body = b'{"node": "app_root", "pad": "' + b"x" * (fx.MAX_BODY - 31) + b'"}'
        self.assertEqual(len(body), fx.MAX_BODY)
        status, headers, answer, err = self.cgi("POST", LIST, body, JSON)
        self.assertEqual(headers[0], "Status: 200 OK", err)
        self.assertEqual(len(answer["data"]), 4)

    def test_bad_state_is_the_hosts_500(self):
        root = self.make_root(raw_state=b'{"apps": 5}')
        status, headers, answer, err = self.cgi("GET", LIST + "&node=app_root", root=root)
        self.assertEqual((status, headers[0], answer),
                         (2, "Status: 500 Internal Server Error", error(500)))
        self.assertIn("appliance.json: apps", err)


STATUS_TEXT = {400: "400 Bad Request", 404: "404 Not Found", 405: "405 Method Not Allowed",
               413: "413 Payload Too Large", 415: "415 Unsupported Media Type",
               500: "500 Internal Server Error"}


if __name__ == "__main__":
    fx.main()
