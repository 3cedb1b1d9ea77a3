#!/usr/bin/env python3
"""scripts/setup on a machine whose dpkg knows a second architecture: which packages it takes
for installed, and that it asks for nothing (no apt-get, no sudo) when all are there.

dpkg, dpkg-query, apt-get, sudo and id are stand-ins on PATH: dpkg-query answers from a table
of (package, architecture, status) rows as the real one does, one line per architecture."""
import os
import subprocess
import sys
import tempfile
import unittest

SETUP = None  # the script under test, from the command line

FAKE_DPKG_QUERY = r'''#!/usr/bin/env python3
import os, sys
fmt, names = None, []
for arg in sys.argv[1:]:
    if arg.startswith("-f=") or arg.startswith("--showformat="):
        fmt = arg.split("=", 1)[1]
    elif arg.startswith("-f") and len(arg) > 2:
        fmt = arg[2:]
    elif arg != "-W":
        names.append(arg)
assert fmt is not None and len(names) == 1, sys.argv
name, _, arch = names[0].partition(":")
with open(os.environ["FAKE_DPKG_TABLE"]) as table:
    rows = [line.split(" ", 2) for line in table.read().splitlines()]
found = [r for r in rows if r[0] == name and (not arch or r[1] == arch)]
if not found:
    print("dpkg-query: no packages found matching " + names[0], file=sys.stderr)
    sys.exit(1)
for package, architecture, status in found:
    shown = package if architecture in ("amd64", "all") else package + ":" + architecture
    out = (fmt.replace("${Package}", package).replace("${binary:Package}", shown)
           .replace("${Architecture}", architecture).replace("${Status}", status)
           .replace("\\n", "\n"))
    sys.stdout.write(out)
'''

FAKES = {
    "dpkg-query": FAKE_DPKG_QUERY,
    "dpkg": """#!/bin/sh
        case $1 in
          --print-architecture) echo amd64 ;;
          --print-foreign-architectures) echo arm64 ;;
          *) echo "dpkg $*" >>"$FAKE_CALLS" ;;
        esac
        """,
    "apt-get": """#!/bin/sh
        echo "apt-get $*" >>"$FAKE_CALLS"
        """,
    "sudo": """#!/bin/sh
        echo "sudo" >>"$FAKE_CALLS"
        exec "$@"
        """,
    # A plain user.
    "id": """#!/bin/sh
        [ "$1" = -u ] && echo 1000 || echo "uid=1000(dev)"
        """,
}

INSTALLED = "install ok installed"
# Package, architecture, status: what dpkg knows on the machine.
TABLE = [
    ("both-archs", "amd64", INSTALLED),      # installed for both: one line each
    ("both-archs", "arm64", INSTALLED),
    ("arch-all", "all", INSTALLED),          # architecture-independent
    ("foreign-wanted", "amd64", INSTALLED),  # wanted as foreign-wanted:arm64 below
    ("foreign-wanted", "arm64", INSTALLED),
    ("foreign-only", "arm64", INSTALLED),    # the native one is not there at all
    ("native-removed", "amd64", "deinstall ok config-files"),
    ("native-removed", "arm64", INSTALLED),
    ("native-unpacked", "amd64", "install ok unpacked"),
    ("native-unpacked", "arm64", INSTALLED),
    ("native-only", "amd64", INSTALLED),     # wanted as native-only:arm64 below
]
PRESENT = ["both-archs", "arch-all", "foreign-wanted:arm64"]
MISSING = ["foreign-only", "native-removed", "native-unpacked", "native-only:arm64", "unknown"]


class SetupStatusTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.dir = scratch.name
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        for name, text in FAKES.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        table = os.path.join(self.dir, "status")
        with open(table, "w") as f:
            f.writelines(" ".join(row) + "\n" for row in TABLE)
        self.calls = os.path.join(self.dir, "calls")
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"],
                        FAKE_DPKG_TABLE=table, FAKE_CALLS=self.calls)

    def setup(self, packages):
        """scripts/setup --list of `packages`: its run and the calls to the stand-ins."""
        listing = os.path.join(self.dir, "packages.txt")
        with open(listing, "w") as f:
            f.write("# a comment line\n\n")
            f.writelines(p + "  # why\n" for p in packages)
        run = subprocess.run([SETUP, "--list", listing], env=self.env, capture_output=True,
                             text=True, timeout=60)
        calls = []
        if os.path.exists(self.calls):
            with open(self.calls) as f:
                calls = f.read().splitlines()
        return run, calls

    def test_all_installed_asks_nothing_as_a_plain_user(self):
        run, calls = self.setup(PRESENT)
        self.assertEqual((run.returncode, run.stdout, run.stderr, calls), (0, "", "", []))

    def test_installs_exactly_the_missing_for_their_architecture(self):
        run, calls = self.setup(PRESENT + MISSING)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("setup: installing " + " ".join(MISSING), run.stdout)
        installs = [c for c in calls if c.startswith("apt-get") and " install " in c]
        self.assertEqual(len(installs), 1, calls)
        self.assertEqual(installs[0].split()[-len(MISSING) - 1:], ["-y"] + MISSING)
        # A plain user's install goes through sudo; arm64 is known already, so not added again.
        self.assertIn("sudo", calls)
        self.assertFalse([c for c in calls if c.startswith("dpkg ")], calls)


if __name__ == "__main__":
    SETUP = sys.argv.pop(1)
    unittest.main()
