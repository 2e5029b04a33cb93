#!/usr/bin/env python3
"""Checks every #include of the tree against the table of layers.

Each folder may include itself and the folders its row names; the longest matching folder
decides, for the including file and for the included one alike, so a folder's own sub-folder
with a row of its own (script/forms under script) is a layer apart. Every "..." include names
its file from the repository root, so a header beside the includer or a path that no longer
exists is a fault rather than an include the table never sees. Headers in <...> that are not ours
(standard, system, Qt) are checked only for Qt, which the headless layers never include. Prints
every wrong include and exits with 1 when there is one.
"""
import os
import re
import sys

PLATFORM_TEXT = ["platform/text"]
PLATFORM_THREAD = ["platform/thread"] + PLATFORM_TEXT
PLATFORM_IPC = ["platform/ipc"] + PLATFORM_THREAD
PLATFORM = ["platform/dde"] + PLATFORM_IPC
BASE = ["core/base"] + PLATFORM
SERVICES = ["core/services"] + BASE
STRUCTURE = ["core/structure"] + SERVICES
SERIES = ["core/series"] + STRUCTURE
MARKETDATA = ["core/marketdata", "exchange"] + SERIES
CORE = ["core/execution"] + MARKETDATA
SCRIPT = ["script"] + CORE
PROJECT = ["project"] + SCRIPT
ENGINE = ["engine"] + PROJECT
WIDGETS = ["widgets"] + PLATFORM

# folder: (folders it may include, whether it may include Qt)
LAYERS = {
    "platform/text": (PLATFORM_TEXT, False),
    "platform/thread": (PLATFORM_THREAD, False),
    "platform/ipc": (PLATFORM_IPC, False),
    "platform/dde": (PLATFORM, False),
    "core/base": (BASE, False),
    "core/services": (SERVICES, False),
    "core/structure": (STRUCTURE, False),
    "core/series": (SERIES, False),
    "core/marketdata": (MARKETDATA, False),
    "core/execution": (CORE, False),
    "exchange": (["exchange"] + PLATFORM, False),
    "script": (SCRIPT, False),
    "script/forms": (["script/forms", "widgets", "project/forms"] + PROJECT, True),
    "project": (PROJECT, False),
    "project/forms": (["project/forms", "script/forms", "widgets"] + PROJECT, True),
    "engine": (ENGINE, False),
    "widgets": (WIDGETS, True),
    "mainwindow": (["mainwindow", "widgets", "script/forms", "project/forms"] + ENGINE, True),
    "bridges/skeleton": (["bridges/skeleton", "exchange"] + PLATFORM, True),
    "bridges/ambrel": (["bridges/ambrel", "bridges/skeleton", "exchange"] + PLATFORM, True),
    "bridges/pellwick": (["bridges/pellwick", "bridges/skeleton", "exchange", "core/base"] + PLATFORM, True),
    "bridges/torvane": (["bridges/torvane", "bridges/skeleton", "exchange", "core/base"] + PLATFORM, True),
    "peers": (["peers", "exchange"] + PLATFORM, False),
}
# Tests, benchmarks and fuzz targets may include anything of the tree.
FREE = ("tests/", "bench/", "fuzz/")
SOURCE = re.compile(r"\.(h|hpp|cpp|c)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT = re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*$|q[a-z]+\.h$)")


def layer_of(path):
    best = None
    for folder in LAYERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(root):
    faults = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not d.startswith("build")]
        for name in filenames:
            if not SOURCE.search(name):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, name)).replace(os.sep, "/")
            if rel.startswith(FREE):
                continue
            folder = layer_of(rel)
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                kind, target = match.groups()
                line = text.count("\n", 0, match.start()) + 1
                close = ">" if kind == "<" else '"'
                where = f"{rel}:{line}: #include {kind}{target}{close}"
                if folder is None:
                    if kind == '"' and "/" in target:
                        faults.append(f"{where}: the file sits in no layer of the table")
                    continue
                allowed, qt = LAYERS[folder]
                if QT.search(target):
                    if not qt:
                        faults.append(f"{where}: {folder} never includes Qt")
                    continue
                resolves = os.path.isfile(os.path.join(root, target))
                # <...> from outside the tree is a system or library header; ours are checked
                # whichever way they are written.
                if kind == "<" and not resolves:
                    continue
                if not resolves:
                    faults.append(f"{where}: no such file from the repository root")
                    continue
                target_layer = layer_of(target)
                if target_layer not in allowed:
                    faults.append(f"{where}: {folder} may not include {target_layer or target}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) cross the layers")
        return 1
    print("every include keeps to its layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
