#!/usr/bin/env python3
"""Fails when a Windows program imports a DLL outside a short list of system
DLLs. Such a DLL is looked for in the program's own folder first, so a copy
planted beside the setup (in a Downloads folder, say) would run elevated
before the program's first instruction. Delay-loaded DLLs count as imports.

    check_imports.py PROGRAM...
"""
import struct
import sys

# Known system DLLs: the loader always takes them from the system folder.
# Not comctl32: imported, its start-up loads the theme library before the
# program can restrict the search (the setup loads it itself, later).
ALLOWED = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
           "oleaut32.dll", "msvcrt.dll", "ntdll.dll"}


def imports(path):
    data = open(path, "rb").read()
    if data[:2] != b"MZ":
        raise ValueError("not a PE program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    sections_count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    sections = []
    for i in range(sections_count):
        at = optional + optional_size + 40 * i
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, at + 8)
        sections.append((va, max(vsize, rawsize), raw))

    def offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("address %#x lies in no section" % rva)

    def name_at(rva):
        at = offset(rva)
        return data[at:data.index(b"\0", at)].decode("ascii")

    names = []
    # Import directory (1): 20-byte descriptors, name at +12; delay-load
    # directory (13): 32-byte descriptors, name at +4.
    for index, size, name_field in ((1, 20, 12), (13, 32, 4)):
        rva, length = struct.unpack_from("<II", data, directories + 8 * index)
        if rva == 0:
            continue
        at = offset(rva)
        while True:
            descriptor = data[at:at + size]
            if descriptor == b"\0" * size:
                break
            names.append(name_at(struct.unpack_from("<I", descriptor, name_field)[0]))
            at += size
    return names


def main():
    failed = False
    for program in sys.argv[1:]:
        found = imports(program)
        outside = sorted(name for name in found if name.lower() not in ALLOWED)
        print("%s imports: %s" % (program, ", ".join(found)))
        if outside:
            print("FAIL: %s imports DLLs that are not known system DLLs: %s" % (program, ", ".join(outside)))
            failed = True
        if not found:
            print("FAIL: %s: no import table found" % program)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
