#!/usr/bin/env python3
"""Both builds of the module in a kova-webapi that the linker left without NEEDED entries for
the stand-ins it never calls itself (--as-needed): only the host's own opening of the stand-ins
into its global scope lets the module with undefined platform symbols resolve them, and the
module linked with the stand-ins find them (it carries no search path)."""
import json
import subprocess

import host_fixture as fx

BACKUP = "KOVA.Backup.App.Backup"
RESTORE = "KOVA.Backup.App.Restore"
PLATFORM = {"libkovawebapi.so", "libkovaklib.so", "libkovabackup.so", "libkovapkgtool.so"}

# One request of each platform library's calls; each one succeeds on the fixture's appliance.
REQUESTS = [
    ("backup list", [BACKUP, "1", "list", "node=app_root"]),
    ("restore list", [RESTORE, "1", "list", "node=app_root",
                      'app_list=[{"name":"photo","depend_shares":["photo"]},{"name":"mysql"}]']),
    ("mysql_check", [BACKUP, "1", "mysql_check", "mysql_pwd=" + fx.SECRET]),
    ("surveillance_check", [RESTORE, "1", "surveillance_check"]),
]


def needed(path):
    dynamic = subprocess.run(["readelf", "-d", path], stdout=subprocess.PIPE, text=True,
                             check=True).stdout
    return {line.rsplit("[", 1)[1].rstrip("]") for line in dynamic.splitlines()
            if "(NEEDED)" in line}


class GlobalScopeTest(fx.RootCase):
    def test_the_host_does_not_need_every_stand_in(self):
        # Otherwise the test below would pass on the linker's NEEDED entries alone.
        self.assertTrue(PLATFORM - needed(fx.ARGS.webapi), needed(fx.ARGS.webapi))

    def test_both_builds_answer_alike(self):
        root = self.make_root()
        for name, args in REQUESTS:
            with self.subTest(name):
                answers = []
                for module in (fx.ARGS.module, fx.ARGS.linked_module):
                    status, out, err = fx.run(["--module", module, "--root", root] + args)
                    self.assertEqual(status, 0, err)
                    self.assertTrue(json.loads(out)["success"], out)
                    answers.append(out)
                self.assertEqual(answers[0], answers[1])


if __name__ == "__main__":
    fx.main(["--linked-module"])
