#!/usr/bin/env python3
"""Writes a setup information record (the "SetupInfo" entry) for the failure
tests, field by field as the setup program reads it.

    make_record.py OUT [--install-dir D] [--uninstaller] [--regkey ROOT PATH NAME]
"""
import argparse
import struct


def stored(text):
    raw = text.encode("cp1252")
    return struct.pack("<H", len(raw)) + raw


def record(install_dir, uninstaller, regkey):
    fields = ["Failure Test", "Failure Test", "setup.exe", "FT_Uninstall.exe", "FT_", install_dir, ""]
    data = b"".join(stored(f) for f in fields)
    keys = [regkey] if regkey else []
    keys += [(0, "", "")] * (5 - len(keys))
    for root, path, name in keys:
        data += bytes([root]) + stored(path) + stored(name)
    data += stored("pages") + stored("")
    return data + bytes([1 if uninstaller else 0, 0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--install-dir", default="C:\\FailureTest")
    parser.add_argument("--uninstaller", action="store_true")
    parser.add_argument("--regkey", nargs=3, metavar=("ROOT", "PATH", "NAME"))
    args = parser.parse_args()
    regkey = (int(args.regkey[0]), args.regkey[1], args.regkey[2]) if args.regkey else None
    with open(args.out, "wb") as f:
        f.write(record(args.install_dir, args.uninstaller, regkey))


if __name__ == "__main__":
    main()
