#!/usr/bin/env python3
"""get_icon's path safety: traversal inputs, raw and encoded, as app_name and app_version
through the command line and the CGI on an appliance root that keeps decoy files where a
traversal would land. Whatever is sent is exactly one of the root's icon files, or nothing."""
import concurrent.futures
import json
import os
import urllib.parse

import host_fixture as fx

ICON = "KOVA.Backup.App"
ICONS = {
    fx.ICON_DIR + "/app_MariaDB.png": b"builtin MariaDB",
    fx.ICON_DIR + "/app_Vistrel.png": b"builtin Vistrel",
    fx.CACHE_DIR + "/notes/default.png": b"cached notes",
    fx.CACHE_DIR + "/notes/2.1.png": b"cached notes 2.1",
    fx.FALLBACK_ICON: b"fallback",
}
# Where "..", "../..", ... from the icon cache and the image folders would lead.
DECOYS = {
    "var/cache/kova/backup/secret.png": b"decoy backup",
    "var/cache/kova/secret.png": b"decoy cache",
    "var/packages/secret.png": b"decoy packages",
    "usr/kova/kovaman/webman/modules/secret.png": b"decoy modules",
    "usr/kova/kovaman/webman/modules/ConfigBackup/secret.png": b"decoy images",
    "usr/kova/secret.png": b"decoy usr",
}

# The usual traversal and encoding tricks, and very long names.
TRAVERSALS = [
    "../", "..\\", "..\\/", "..", ".", "", "/", "//", "\\", "../..", "../secret",
    "../../secret", "../../../../packages/secret", "..\\secret", "..\\..\\secret", "a/../b",
    "MariaDB/../../secret", "....//", "..././", "....//secret", "..%2f", "..%2fsecret",
    "%2e%2e/", "%2e%2e%2f", "%2e%2e%2fsecret", "%252e%252e%252f", "%c0%ae%c0%ae%c0%af",
    "..%c0%af", "%2e%2e%5c", "..;/", "\u2025/secret", "\uff0e\uff0e\uff0fsecret",
    "/etc/passwd", "/usr/kova/secret", "file:///etc/passwd", "C:\\Windows\\win.ini",
    "\x00", "..\x00/secret", "secret\x00.png", "%00", "..%00/secret",
    "a" * 300, "a/" * 2000, "../" * 5000, "x" * 60000,
]
# (name, version) pairs that carry one input; None leaves the parameter out.
POSITIONS = [
    lambda t: (t, None),
    lambda t: (t, "secret"),
    lambda t: ("..", t),
    lambda t: ("notes", t),
    lambda t: ("MariaDB", t),
    lambda t: (t, t),
]


def params(name, version):
    given = {"app_name": name}
    if version is not None:
        given["app_version"] = version
    return given


class PathSafetyTest(fx.RootCase):

    def setUp(self):
        self.root = self.make_root(files=dict(ICONS, **DECOYS))
        with open("/etc/passwd", "rb") as f:
            self.assertNotIn(f.read(), ICONS.values())

    def command_line(self, given):
        status, out, err = fx.run(["--module", fx.ARGS.module, "--root", self.root, "--params",
                                   "-", ICON, "1", "get_icon"], stdin=json.dumps(given).encode())
        # A download is the file's bytes alone; anything else is an envelope or nothing.
        if out.startswith(b'{"success"') or status != 0:
            return status, None, err
        return status, out, err

    def cgi(self, query):
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET", "QUERY_STRING": query,
               "KOVA_APPLIANCE_ROOT": self.root}
        status, out, err = fx.run([], stdin=b"", env=env, inside=self.root)
        headers, body = fx.split_headers(out)
        if "Content-Type: image/jpeg" not in headers:
            self.assertIn("Content-Type: application/json", headers, query[:200])
            return status, None, err
        return status, body, err

    def cgi_encoded(self, given):
        return self.cgi(urllib.parse.urlencode(dict(api=ICON, version=1, method="get_icon",
                                                    **given)))

    def cgi_as_typed(self, given):
        """The values pasted into the URL as they stand, so that the host decodes them once."""
        if any("\x00" in value or "&" in value for value in given.values()):
            return None
        query = "api=KOVA.Backup.App&version=1&method=get_icon&" + "&".join(
            f"{key}={value}" for key, value in given.items())
        return self.cgi(query)

    def test_only_icon_files_are_ever_sent(self):
        runs = []
        for text in TRAVERSALS:
            for position in POSITIONS:
                given = params(*position(text))
                for transport in (self.command_line, self.cgi_encoded, self.cgi_as_typed):
                    runs.append((f"{transport.__name__} {given!r:.120}", transport, given))
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda run: run[1](run[2]), runs))
        sent = 0
        for (name, _, _), result in zip(runs, results):
            if result is None:
                continue
            status, body, err = result
            with self.subTest(name):
                self.assertIn(status, (0, 1, 2), f"{name}: {err[-1000:]}")
                if body is not None:
                    self.assertIn(body, ICONS.values(), name)
                    sent += 1
        # Most inputs still get an icon (the fallback at least): the test saw downloads.
        self.assertGreater(sent, len(runs) // 2)


if __name__ == "__main__":
    fx.main()
