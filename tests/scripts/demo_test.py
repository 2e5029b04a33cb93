#!/usr/bin/env python3
"""What scripts/run.sh chooses before the start (scripts/demo.sh): whether it sets the demo up
and whether the demo's terminal runs beside the program, over application settings files as the
program writes and reads them."""
import os
import subprocess
import sys
import tempfile
import unittest

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "demo.sh")

# The settings as the set-up writes them when there were none.
FRESH = b"[CurrentSettings]\r\nLanguage=\r\nSettingsFile=Demo/Demo.ini\r\n"


def crlf(text):
    return text.replace("\n", "\r\n").encode()


def lf(text):
    return text.encode()


# name, files beside the program, Kalvoris.ini (None: none), the demo's service name
# ("own", "Kalvoris" or None for no demo yet), whether the demo is set up, whether its terminal
# runs, and the settings afterwards (None: unchanged).
CASES = [
    ("first run", [], None, None, True, True, FRESH),
    ("empty settings file", [], b"", "own", True, True, b"[CurrentSettings]\r\nSettingsFile=Demo/Demo.ini\r\n"),
    # A first session that ended on an unsaved project writes empty values with CR LF.
    ("unsaved project, CR LF", [],
     crlf("[CurrentSettings]\nLanguage=English\nSettingsFile=\n[LastProjects]\nPath_0=\n"), "own",
     True, True,
     crlf("[CurrentSettings]\nLanguage=English\nSettingsFile=Demo/Demo.ini\n[LastProjects]\nPath_0=\n")),
    ("unsaved project, LF", [],
     lf("[CurrentSettings]\nLanguage=English\nSettingsFile=\n[LastProjects]\nPath_0=\n"), "own",
     True, True,
     lf("[CurrentSettings]\nLanguage=English\nSettingsFile=Demo/Demo.ini\n[LastProjects]\nPath_0=\n")),
    ("blanks only", [], crlf("[CurrentSettings]\nSettingsFile=  \t\n"), "own", True, True,
     crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n")),
    ("last project missing", [], crlf("[CurrentSettings]\nSettingsFile=Gone/Gone.ini\n"), "own",
     True, True, crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n")),
    ("last project elsewhere", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nSettingsFile=Other/Other.ini\n"), "own", False, False, None),
    ("last project elsewhere, no demo", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nSettingsFile=Other/Other.ini\n"), None, False, False, None),
    ("demo last, CR LF", [], crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n"), "own", False,
     True, None),
    ("demo last, LF", [], lf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n"), "own", False, True,
     None),
    ("demo last, written by Windows", [],
     crlf("[ currentsettings ]\n settingsfile = Demo\\Demo.ini \n"), "own", False, True, None),
    ("demo last, quoted", [], crlf("[CurrentSettings]\nSettingsFile=\"Demo/Demo.ini\"\n"), "own",
     False, True, None),
    ("demo among recent", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nSettingsFile=\n[LastProjects]\nPath_0=Other/Other.ini\n"
          "Path_1=Demo/Demo.ini\n"), "own", False, True, None),
    ("demo not among recent", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n[LastProjects]\nPath_0=Other/Other.ini\n"),
     "own", False, False, None),
    # The recent list ends at the first missing number, and only existing files are offered.
    ("recent after a gap", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nSettingsFile=\n[LastProjects]\nPath_1=Other/Other.ini\n"), "own",
     True, True,
     crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n[LastProjects]\nPath_1=Other/Other.ini\n")),
    ("recent all missing", [],
     crlf("[CurrentSettings]\nSettingsFile=\n[LastProjects]\nPath_0=Gone/Gone.ini\n"), "own", True,
     True,
     crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n[LastProjects]\nPath_0=Gone/Gone.ini\n")),
    ("recent only", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nSettingsFile=\n[LastProjects]\nPath_0=Other/Other.ini\n"), "own",
     False, False, None),
    # Only the first CurrentSettings section counts, and a key of another section is no project.
    ("key in another section", [], crlf("[Other]\nSettingsFile=Demo/Demo.ini\n"), "own", True,
     True, crlf("[Other]\nSettingsFile=Demo/Demo.ini\n[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n")),
    ("second section", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nLanguage=English\n[CurrentSettings]\nSettingsFile=Other/Other.ini\n"),
     "own", True, True,
     crlf("[CurrentSettings]\nLanguage=English\nSettingsFile=Demo/Demo.ini\n[CurrentSettings]\n"
          "SettingsFile=Other/Other.ini\n")),
    ("section without the key", [], crlf("[CurrentSettings]\nLanguage=English\n[LastProjects]\n"),
     "own", True, True,
     crlf("[CurrentSettings]\nLanguage=English\nSettingsFile=Demo/Demo.ini\n[LastProjects]\n")),
    ("commented key", [], crlf("[CurrentSettings]\n;SettingsFile=Demo/Demo.ini\n"), "own", True,
     True, crlf("[CurrentSettings]\n;SettingsFile=Demo/Demo.ini\nSettingsFile=Demo/Demo.ini\n")),
    # A demo on the program's own service name would feed any project: only when it opens alone.
    ("own-name demo last", [], crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n"), "Kalvoris",
     False, True, None),
    ("own-name demo among recent", ["Other/Other.ini"],
     crlf("[CurrentSettings]\nSettingsFile=Demo/Demo.ini\n[LastProjects]\nPath_0=Demo/Demo.ini\n"
          "Path_1=Other/Other.ini\n"), "Kalvoris", False, False, None),
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def prepare(folder):
    done = subprocess.run(["bash", "-c", 'source "$1"; demo_prepare "$2"', "demo", DEMO, folder],
                          capture_output=True, timeout=60)
    if done.returncode not in (0, 1):
        raise AssertionError(done.stderr.decode())
    return done.returncode == 0


class RunScriptChoice(unittest.TestCase):
    def test_cases(self):
        for name, files, settings, service, set_up, feed, after in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                demo = os.path.join(folder, "Demo", "Demo.ini")
                if service is not None:
                    subprocess.run(["bash", DEMO, "set-up", folder], check=True,
                                   capture_output=True, timeout=60)
                    os.remove(os.path.join(folder, "Kalvoris.ini"))
                    if service == "Kalvoris":
                        text = read(demo).replace(b"DdeServiceName=KalvorisDemo\r\n", b"")
                        with open(demo, "wb") as f:
                            f.write(text)
                for file in files:
                    os.makedirs(os.path.dirname(os.path.join(folder, file)), exist_ok=True)
                    open(os.path.join(folder, file), "wb").close()
                ini = os.path.join(folder, "Kalvoris.ini")
                if settings is not None:
                    with open(ini, "wb") as f:
                        f.write(settings)
                demo_before = read(demo) if os.path.exists(demo) else None

                self.assertEqual(prepare(folder), feed)
                self.assertEqual(read(ini), settings if after is None else after)
                self.assertEqual(os.path.exists(demo), set_up or service is not None)
                if demo_before:
                    # A demo the user has is kept as it stands.
                    self.assertEqual(read(demo), demo_before)
                # Set up, the demo is what the next start opens, and is fed.
                if set_up:
                    self.assertTrue(prepare(folder))


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False).result.wasSuccessful() else 1)
