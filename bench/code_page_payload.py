#!/usr/bin/env python3
"""Hard-link copy of a payload tree without the files whose names the
package's code page (Windows-1252) cannot hold; such a name is refused by the
compiler. Prints each left-out file on standard error.

    code_page_payload.py SOURCE TARGET
"""
import os
import shutil
import sys


def representable(name):
    try:
        name.encode("cp1252")
        return True
    except UnicodeEncodeError:
        return False


def main():
    source, target = sys.argv[1], sys.argv[2]
    if os.path.lexists(target):
        if os.path.islink(target) or os.path.isfile(target):
            os.remove(target)
        else:
            shutil.rmtree(target)
    for folder, folders, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        if relative != "." and not all(representable(part) for part in relative.split(os.sep)):
            print("left out (code page): " + relative + "/", file=sys.stderr)
            folders[:] = []
            continue
        os.makedirs(os.path.join(target, relative), exist_ok=True)
        for name in files:
            path = os.path.normpath(os.path.join(relative, name))
            if representable(name):
                os.link(os.path.join(source, path), os.path.join(target, path))
            else:
                print("left out (code page): " + path, file=sys.stderr)


main()
