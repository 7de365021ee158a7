#!/usr/bin/env python3
"""Checks the layering of Setup/ that docs/architecture.md describes.

Each Setup/ folder may include headers of its own folder and of the folders
before it in LAYERS, never of a folder after it; Setup/win32 may include any of
them. No file outside the Windows layer includes a Windows header. Prints each
offending include and exits with 1 when there is one.

    check-layers.py [SOURCE_DIR]
"""
import os
import re
import sys

LAYERS = ["base", "package", "patching", "platform", "language", "script",
          "uninstall", "startup", "commands", "wizard"]
# Folders that may include every layer and the system's headers.
WINDOWS_LAYER = ["win32"]
WINDOWS_HEADERS = re.compile(
    r"^(windows|winbase|winuser|winreg|winnt|windef|winerror|shlobj|shellapi|shlwapi|"
    r"commctrl|commdlg|objbase|ole2|olectl|oleauto|richedit|wincrypt|wintrust|"
    r"tlhelp32|psapi|mmsystem|knownfolders|shobjidl|io|direct|process)\.h$", re.I)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(folder):
    """The layer index of a Setup/ subfolder, or None for the Windows layer."""
    top = folder.split("/")[0]
    if top in WINDOWS_LAYER:
        return None
    return LAYERS.index(top) if top in LAYERS else -1


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    setup = os.path.join(root, "Setup")
    where = {}  # header name -> folder relative to Setup/
    sources = []
    for folder, _, files in os.walk(setup):
        rel = os.path.relpath(folder, setup).replace(os.sep, "/")
        for name in files:
            if name.endswith((".h", ".inc")):
                where.setdefault(name, rel)
            if name.endswith((".h", ".cpp", ".inc")):
                sources.append((rel, name))
    problems = []
    unknown = sorted({rel.split("/")[0] for rel, _ in sources
                      if layer_of(rel) == -1})
    for folder in unknown:
        problems.append(f"Setup/{folder}: a folder that is not in the layer list")
    for rel, name in sources:
        mine = layer_of(rel)
        with open(os.path.join(setup, rel, name), encoding="latin-1") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = os.path.basename(match.group(2))
                at = f"Setup/{rel}/{name}:{number}"
                if mine is not None and WINDOWS_HEADERS.match(header):
                    problems.append(f"{at}: Windows header <{header}> outside the Windows layer")
                if match.group(1) != '"' or header not in where:
                    continue
                theirs = layer_of(where[header])
                if mine is None or theirs == -1 or mine == -1:
                    continue
                if theirs is None or theirs > mine:
                    problems.append(f"{at}: includes {header} from Setup/{where[header]}, "
                                    f"a layer above Setup/{rel}")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{len(sources)} files in {len(LAYERS)} layers and the Windows layer: no include goes up")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
