#!/usr/bin/env python3
"""An independent reader and writer of the setup package format, written from
the format description only (no code shared with the C++ reader), used to
cross-check the C++ writer, reader and inspector.

  pak_format.py selftest TNPWRITE TNPINSPECT WORKDIR
"""
import os
import random
import struct
import subprocess
import sys
import zlib

LARGE = 73400320


def encoding_of(version):
    """Version 1 holds its texts in Windows-1252, version 2 in UTF-8."""
    return {1: "cp1252", 2: "utf-8"}[version]


def write_package(path, host, entries, version=1):
    """entries: list of (name, group, content). Returns the records written."""
    out = bytearray(host)
    records = []
    for name, group, content in entries:
        offset = len(out)
        if not content:
            stored, crc, stored_size = b"", 0, 0
        else:
            z = zlib.compress(content, 9)
            if len(z) > len(content) or len(content) >= LARGE:
                stored, stored_size, crc = content, 0, zlib.crc32(content)
            else:
                stored, stored_size, crc = z, len(z), zlib.crc32(z)
        out += stored
        records.append((name, crc, offset, stored_size, len(content), group))
    table_offset = len(out)
    for name, crc, offset, stored_size, size, group in records:
        raw = name.encode(encoding_of(version))
        out += struct.pack("<H", len(raw)) + raw
        out += struct.pack("<IIIIH", crc, offset, stored_size, size, group)
    out += b"TNPF" + struct.pack("<HHII", version, len(records), len(host), table_offset)
    with open(path, "wb") as f:
        f.write(out)
    return records


def read_package(path):
    """Returns (header dict, list of entry dicts with content or None when the
    entry fails its check)."""
    data = open(path, "rb").read()
    if len(data) < 16 or data[-16:-12] != b"TNPF":
        raise ValueError("no TNPF header")
    version, count, host, table = struct.unpack("<HHII", data[-12:])
    pos = table
    entries = []
    for _ in range(count):
        (n,) = struct.unpack_from("<H", data, pos)
        pos += 2
        name = data[pos:pos + n].decode(encoding_of(version))
        pos += n
        crc, offset, stored_size, size, group = struct.unpack_from("<IIIIH", data, pos)
        pos += 18
        e = dict(name=name, crc=crc, offset=offset, stored=stored_size, size=size, group=group, content=None)
        length = stored_size if (stored_size or size == 0) else size
        blob = data[offset:offset + length]
        if size >= LARGE:
            e["content"] = blob
        elif length and len(blob) == length and zlib.crc32(blob) == crc:
            e["content"] = zlib.decompress(blob) if stored_size else blob
        entries.append(e)
    if pos != len(data) - 16:
        raise ValueError("table does not end at the header")
    return dict(version=version, count=count, host=host, table=table), entries


def setup_info(name, install_dir, version=1):
    def stored(text):
        raw = text.encode(encoding_of(version))
        return struct.pack("<H", len(raw)) + raw
    rec = stored(name) + stored(name) + stored("setup.exe") + stored("X_Uninstall.exe") + stored("X_")
    rec += stored(install_dir) + stored("")
    rec += b"".join(bytes([1]) + stored("Software\\X") + stored("Path") for _ in range(5))
    return rec + stored("default") + stored("") + b"\x00\x01"


def unicode_entries():
    """Names and texts no code page holds: Cyrillic, Japanese, Greek, an emoji."""
    return [
        ("SetupInfo", 0, setup_info("\u0418\u0433\u0440\u0430", "C:\\\u0418\u0433\u0440\u044b\\Tarn", 2)),
        ("\u30b2\u30fc\u30e0\\\u30c6\u30b9\u30c8.txt", 1, b"test"),
        ("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac\\save \U0001f3ae.dat", 1, b"x" * 500),
        ("caf\xe9.txt", 2, b"coffee"),
    ]


def sample_entries(seed):
    rng = random.Random(seed)
    words = [b"setup ", b"archive ", b"level\r\n", b"texture ", b"sound "]
    text = lambda n: b"".join(rng.choice(words) for _ in range(n))[:n]
    noise = lambda n: bytes(rng.getrandbits(8) for _ in range(n))
    return [
        ("SetupInfo", 0, setup_info("Cross Check", "C:\\Games\\X")),
        ("CompiledLines", 0, text(3000)),
        ("LANGUAGE-English.lng", 0, "English".encode("utf-16-le") * 50),
        ("bin\\game.exe", 1, noise(5000)),
        ("docs\\readme.txt", 1, text(60000)),
        ("empty.cfg", 2, b""),
        ("data\\caf\xe9.dat", 2, text(1)),
        ("update.pak", 3, text(20000)),
    ]


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def selftest(tnpwrite, tnpinspect, work):
    os.makedirs(work, exist_ok=True)
    entries = sample_entries(7)
    host = b"MZ" + bytes(range(256)) * 4

    # 1. The C++ writer's package, read back by this reader.
    srcdir = os.path.join(work, "src")
    os.makedirs(srcdir, exist_ok=True)
    args = []
    for i, (name, group, content) in enumerate(entries):
        p = os.path.join(srcdir, "e%d" % i)
        open(p, "wb").write(content)
        args.append(("%s|%d|%s" % (name, group, p)).encode("utf-8"))
    hostfile = os.path.join(work, "host.bin")
    open(hostfile, "wb").write(host)
    cpp_pak = os.path.join(work, "cpp.exe")
    r = subprocess.run([tnpwrite.encode(), cpp_pak.encode(), hostfile.encode()] + args)
    if r.returncode:
        fail("tnpwrite exited with %d" % r.returncode)
    header, got = read_package(cpp_pak)
    if header["host"] != len(host) or header["count"] != len(entries) or header["version"] != 1:
        fail("header %r" % header)
    if open(cpp_pak, "rb").read()[:len(host)] != host:
        fail("host bytes changed")
    if got[0]["offset"] != len(host):
        fail("first entry does not start at the host's end")
    for (name, group, content), e in zip(entries, got):
        if e["name"] != name or e["group"] != group or e["size"] != len(content):
            fail("record %r" % e)
        if content and e["content"] != content:
            fail("content of %s differs" % name)
        if content and len(zlib.compress(content, 9)) > len(content) and e["stored"] != 0:
            fail("%s should be stored raw" % name)
    # The C++ writer and this writer must agree byte for byte.
    py_same = os.path.join(work, "py_same.exe")
    write_package(py_same, host, entries)
    if open(py_same, "rb").read() != open(cpp_pak, "rb").read():
        fail("C++ and independent writers produce different bytes")

    # 2. This writer's package, listed by the inspector.
    py_pak = os.path.join(work, "py.pak")
    records = write_package(py_pak, b"", entries)
    # The listing is UTF-8; names in the package are Windows-1252 (latin-1 here).
    r = subprocess.run([tnpinspect, py_pak], capture_output=True, text=True, encoding="utf-8")
    if r.returncode != 0:
        fail("inspector exit %d:\n%s" % (r.returncode, r.stdout))
    lines = [l for l in r.stdout.splitlines() if l.startswith('"')]
    if len(lines) != len(records):
        fail("inspector listed %d entries, expected %d" % (len(lines), len(records)))
    for (name, crc, offset, stored_size, size, group), line in zip(records, lines):
        expect = '"%s" Group: %d  stored: %d  original: %d  offset: %d  crc: %08X' % (
            name, group, stored_size, size, offset, crc)
        if not line.startswith(expect):
            fail("inspector line %r, expected it to start with %r" % (line, expect))
        if size and not line.endswith("ok"):
            fail("inspector did not verify %r" % line)

    for want in ("SetupName: Cross Check", "InstallDir: C:\\Games\\X", "InstallDirRegKey.HKEY: HKEY_CURRENT_USER",
                 "UninstallerEnabled: 1"):
        if want not in r.stdout.splitlines():
            fail("inspector output lacks %r" % want)

    # 3. One flipped byte inside one entry: the inspector reports exactly it.
    data = bytearray(open(py_pak, "rb").read())
    name, crc, offset, stored_size, size, group = records[4]
    data[offset + stored_size // 2] ^= 0x5A
    bad = os.path.join(work, "bad.pak")
    open(bad, "wb").write(data)
    r = subprocess.run([tnpinspect, bad], capture_output=True, text=True, encoding="utf-8")
    failed = [l for l in r.stdout.splitlines() if l.startswith('"') and "FAILED" in l]
    if r.returncode != 1 or len(failed) != 1 or not failed[0].startswith('"' + name):
        fail("damaged entry not reported alone:\n" + r.stdout)

    # 4. A package with texts outside the code page: UTF-8, version 2, from
    # both writers alike, listed by the inspector with its names; a version
    # this format does not know is no package to the reader.
    entries = unicode_entries()
    args = [b"--utf8", os.path.join(work, "cpp8.pak").encode(), os.path.join(work, "none").encode()]
    open(os.path.join(work, "none"), "wb").close()
    for i, (name, group, content) in enumerate(entries):
        p = os.path.join(srcdir, "u%d" % i)
        open(p, "wb").write(content)
        args.append(("%s|%d|%s" % (name, group, p)).encode("utf-8"))
    r = subprocess.run([tnpwrite.encode()] + args)
    if r.returncode:
        fail("tnpwrite --utf8 exited with %d" % r.returncode)
    py8 = os.path.join(work, "py8.pak")
    write_package(py8, b"", entries, version=2)
    if open(py8, "rb").read() != open(os.path.join(work, "cpp8.pak"), "rb").read():
        fail("C++ and independent writers differ on a UTF-8 package")
    header, got = read_package(py8)
    if header["version"] != 2 or [e["name"] for e in got] != [e[0] for e in entries]:
        fail("UTF-8 package read back as %r" % [e["name"] for e in got])
    r = subprocess.run([tnpinspect, py8], capture_output=True, text=True, encoding="utf-8")
    if r.returncode != 0:
        fail("inspector exit %d on the UTF-8 package:\n%s" % (r.returncode, r.stdout))
    for name, _, _ in entries[1:]:
        if '"%s" Group:' % name not in r.stdout:
            fail("inspector does not list %r:\n%s" % (name, r.stdout))
    if "SetupName: \u0418\u0433\u0440\u0430" not in r.stdout.splitlines():
        fail("inspector does not show the UTF-8 setup name:\n" + r.stdout)
    future = bytearray(open(py8, "rb").read())
    future[-12] = 3
    open(os.path.join(work, "v3.pak"), "wb").write(future)
    r = subprocess.run([tnpinspect, os.path.join(work, "v3.pak")], capture_output=True)
    if r.returncode != 2:
        fail("a package of an unknown version should give exit code 2, got %d" % r.returncode)

    # 5. Not a package.
    r = subprocess.run([tnpinspect, hostfile], capture_output=True)
    if r.returncode != 2:
        fail("a plain file should give exit code 2, got %d" % r.returncode)
    print("package format cross-check passed")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "selftest":
        selftest(*sys.argv[2:])
    else:
        print(__doc__)
        sys.exit(2)
