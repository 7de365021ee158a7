#!/usr/bin/env python3
"""Checks the resources of the Windows programs with wrestool (icoutils).

    check_resources.py VERSION KIND=PROGRAM...

KIND says what the program must carry:
  launcher       icon group MAINICON of one 32 x 32 256-colour image, a version
                 block with the numbers alone, no manifest
  launcher-admin the same with the administrator manifest
  setup          icon group MAINICON, a version block with texts, the
                 administrator manifest declaring long-path awareness
  tool           a version block with texts, the asInvoker manifest, no icon
"""
import re
import struct
import subprocess
import sys


def resources(program):
    listing = subprocess.run(["wrestool", "-l", program], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in listing.splitlines():
        m = re.match(r"--type=(\S+) --name=(\S+)", line)
        if m:
            found.setdefault(m.group(1), []).append(m.group(2).strip("'"))
    return found


def raw(program, kind, name):
    return subprocess.run(["wrestool", "-x", "--raw", "--type=" + kind, "--name=" + name, program],
                          check=True, capture_output=True).stdout


def check(program, kind, version, errors):
    def fail(text):
        errors.append("%s: %s" % (program, text))

    found = resources(program)
    want_icon = kind in ("launcher", "launcher-admin", "setup")
    if want_icon:
        if "MAINICON" not in found.get("14", []):
            fail("no icon group MAINICON")
        else:
            group = raw(program, "14", "MAINICON")
            reserved, kind_, count = struct.unpack_from("<HHH", group)
            if kind_ != 1 or count < 1:
                fail("icon group is not an icon directory")
            if kind.startswith("launcher"):
                w, h, colours, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6)
                if count != 1 or (w, h, bits) != (32, 32, 8):
                    fail("launcher icon is not one 32 x 32 image of 8 bits: %r" % ((count, w, h, bits),))
    elif "14" in found:
        fail("carries an icon group")

    block = raw(program, "16", "1") if "1" in found.get("16", []) else b""
    fixed = block.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        fail("no version block")
    else:
        ms, ls, pms, pls = struct.unpack_from("<IIII", block, fixed + 8)
        parts = [int(p) for p in version.split(".")] + [0, 0, 0]
        want = ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3])
        if (ms, ls) != want or (pms, pls) != want:
            fail("version numbers %x.%x, not %s" % (ms, ls, version))
        texts = "StringFileInfo".encode("utf-16-le") in block
        if kind.startswith("launcher") and texts:
            fail("launcher version block holds texts")
        if not kind.startswith("launcher"):
            if not texts:
                fail("version block has no texts")
            elif ("FileVersion\0" + version).encode("utf-16-le") not in block.replace(b"\0\0\0\0", b"\0\0"):
                fail("version text is not %s" % version)

    manifest = raw(program, "24", "1").decode("utf-8") if "1" in found.get("24", []) else ""
    if kind == "launcher":
        if manifest:
            fail("carries a manifest")
    elif kind in ("launcher-admin", "setup"):
        if 'level="requireAdministrator"' not in manifest:
            fail("manifest does not ask for administrator rights")
        if "Microsoft.Windows.Common-Controls" not in manifest or 'version="6.0.0.0"' not in manifest:
            fail("manifest does not name the common controls 6")
        if kind == "setup" and not re.search(r"<longPathAware[^>]*>\s*true\s*</longPathAware>", manifest):
            fail("manifest does not declare long-path awareness")
    elif 'level="asInvoker"' not in manifest:
        fail("manifest does not ask for no elevation (asInvoker)")
    if "activeCodePage" in manifest:
        fail("manifest sets the active code page")


def main():
    version = sys.argv[1]
    errors = []
    for item in sys.argv[2:]:
        kind, program = item.split("=", 1)
        check(program, kind, version, errors)
    for e in errors:
        print(e)
    print("%d program(s) checked, %d problem(s)" % (len(sys.argv) - 2, len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
