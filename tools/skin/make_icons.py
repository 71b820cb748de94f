#!/usr/bin/env python3
"""Draws the program's icon, the title's play disc, at the desktop's usual sizes as PNG.

Run by hand after changing the artwork:

    python3 tools/skin/make_icons.py data/icons

Each size is drawn at its own resolution (no scaling), byte for byte the same on every run.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_skin  # noqa: E402

SIZES = (16, 32, 48, 64, 128, 256)


def icon(size):
    c = make_skin.Canvas(size, size)
    half = size / 2.0
    make_skin.play_disc(c, half, half, half - max(0.5, size / 32.0))
    return c


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_icons.py FOLDER\n")
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for size in SIZES:
        with open(os.path.join(argv[1], "zintaro-%d.png" % size), "wb") as f:
            f.write(make_skin.png(icon(size)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
