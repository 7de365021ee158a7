#!/usr/bin/env python3
"""Draws the programs' 32 x 32, 256-colour icons and writes them as .ico files.

The icons are committed; run this again only to change them:
    resources/make_icons.py
"""
import os
import struct

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))


def palette():
    # The 6 x 6 x 6 colour cube, then 40 greys: every colour an icon here uses.
    colours = []
    for r in range(6):
        for g in range(6):
            for b in range(6):
                colours.append((r * 51, g * 51, b * 51))
    for i in range(40):
        v = 8 + i * 6
        colours.append((v, v, v))
    return colours


PALETTE = palette()


def nearest(rgb):
    return min(range(256), key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], rgb)))


def lake(x, y):
    """A mountain lake: sky, a grey peak with snow, dark water reflecting it."""
    if y >= 20:  # water
        depth = (y - 20) / 11
        return (20, int(90 - 40 * depth), int(170 - 60 * depth))
    if y >= 4 + abs(x - 15.5) * 1.0 and y < 20:
        return (235, 240, 245) if y < 9 else (110, 110, 120)
    return (120, 180, 235)  # sky


def server(x, y):
    """The lake with a small server cabinet in front of it."""
    if 18 <= x <= 29 and 12 <= y <= 29:
        if x in (18, 29) or y in (12, 29):
            return (30, 30, 30)
        if y in (16, 20, 24):
            return (30, 30, 30)
        if x == 26 and y in (14, 18, 22, 26):
            return (40, 220, 60)
        return (170, 170, 175)
    return lake(x, y)


def setup_box(x, y):
    """An open package with the lake on its label."""
    if 4 <= x <= 27 and 10 <= y <= 28:
        if x in (4, 27) or y in (10, 28):
            return (80, 50, 20)
        if 9 <= x <= 22 and 14 <= y <= 24:
            return lake(int((x - 9) * 32 / 14), int((y - 14) * 32 / 11))
        return (200, 150, 80)
    if 8 <= x <= 23 and 3 <= y <= 9 and abs(x - 15.5) <= (y - 2) * 1.3:
        return (40, 160, 60)  # an arrow into the box
    return None


def write_icon(path, draw):
    pixels = []
    mask = []
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = []
        bits = 0
        mrow = bytearray(4)
        for x in range(SIZE):
            c = draw(x, y)
            if c is None:
                row.append(0)
                mrow[x // 8] |= 0x80 >> (x % 8)
            else:
                row.append(nearest(c))
        pixels.append(bytes(row))
        mask.append(bytes(mrow))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image = header + pal + b"".join(pixels) + b"".join(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


if __name__ == "__main__":
    write_icon(os.path.join(HERE, "..", "launchers", "TarnFull.ico"), lake)
    write_icon(os.path.join(HERE, "..", "launchers", "TarnDedicated.ico"), server)
    write_icon(os.path.join(HERE, "setup.ico"), setup_box)
