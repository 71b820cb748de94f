#!/usr/bin/env python3
"""Draws the windows' skin: every picture the windows name, as PNG, plus the black "Back.jpg".

Run by hand after changing the artwork:

    python3 tools/skin/make_skin.py src/qtview/resources/skin data

Every picture comes in two sizes: NAME.png at the size the manifest gives, and NAME@2x.png at
twice that for a screen of twice the pixel density, drawn from the same shapes at twice the
resolution (not enlarged), which the view takes at a scale above 1.

The output is the same byte for byte on every run and machine: only the standard library is
used (zlib for PNG, a fixed baseline JPEG for the black wallpaper), the PNGs carry no time or
text chunks, and every colour is rounded from IEEE arithmetic without trigonometry.
"""

import os
import struct
import sys
import zlib

# --- Canvas -----------------------------------------------------------------------------------


class Canvas:
    """Straight-alpha RGBA pixels as floats; shapes are drawn with 4 x 4 sample coverage.

    Sizes and coordinates are the picture's logical ones; Canvas.scale pixels make one of them,
    so the same drawing gives either size.
    """

    scale = 1

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.s = Canvas.scale
        self.w, self.h = w * self.s, h * self.s
        self.px = [list(fill) for _ in range(self.w * self.h)]

    def put(self, x, y, colour):
        """Sets the logical pixel (x, y) to an opaque colour."""
        for yy in range(y * self.s, (y + 1) * self.s):
            for xx in range(x * self.s, (x + 1) * self.s):
                self.px[yy * self.w + xx] = list(colour) + [255]

    def blend(self, x, y, colour, cover):
        if cover <= 0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        r, g, b = colour[:3]
        sa = (colour[3] / 255.0 if len(colour) > 3 else 1.0) * cover
        d = self.px[y * self.w + x]
        da = d[3] / 255.0
        oa = sa + da * (1.0 - sa)
        if oa <= 0:
            return
        k = da * (1.0 - sa)
        d[0] = (r * sa + d[0] * k) / oa
        d[1] = (g * sa + d[1] * k) / oa
        d[2] = (b * sa + d[2] * k) / oa
        d[3] = oa * 255.0

    def shape(self, inside, colour, box=None):
        """Fills where inside(x, y) holds; colour is a tuple or a function of (x, y)."""
        s = self.s
        x0, y0, x1, y1 = box if box else (0, 0, self.w / s, self.h / s)
        x0, y0 = max(0, int(x0 * s)), max(0, int(y0 * s))
        x1, y1 = min(self.w, int(x1 * s) + 1), min(self.h, int(y1 * s) + 1)
        offsets = [(i + 0.5) / 4.0 for i in range(4)]
        for y in range(y0, y1):
            for x in range(x0, x1):
                n = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside((x + ox) / s, (y + oy) / s):
                            n += 1
                if n:
                    c = colour((x + 0.5) / s, (y + 0.5) / s) if callable(colour) else colour
                    self.blend(x, y, c, n / 16.0)

    def rect(self, x, y, w, h, colour):
        s = self.s
        for yy in range(y * s, (y + h) * s):
            for xx in range(x * s, (x + w) * s):
                c = colour((xx + 0.5) / s, (yy + 0.5) / s) if callable(colour) else colour
                self.blend(xx, yy, c, 1.0)

    def circle(self, cx, cy, r, colour):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour,
                   (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1))

    def ring(self, cx, cy, r, width, colour, skip=None):
        ri, ro = r - width / 2.0, r + width / 2.0

        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return ri * ri <= d <= ro * ro and not (skip and skip(x - cx, y - cy))
        self.shape(inside, colour, (cx - ro - 1, cy - ro - 1, cx + ro + 1, cy + ro + 1))

    def rounded(self, x, y, w, h, r, colour):
        def inside(px, py):
            if px < x or py < y or px > x + w or py > y + h:
                return False
            cx = min(max(px, x + r), x + w - r)
            cy = min(max(py, y + r), y + h - r)
            return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
        self.shape(inside, colour, (x - 1, y - 1, x + w + 1, y + h + 1))

    def polygon(self, points, colour):
        def inside(px, py):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                (xi, yi), (xj, yj) = points[i], points[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.shape(inside, colour, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1))

    def line(self, x0, y0, x1, y1, width, colour):
        """A segment with round caps."""
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy
        r2 = (width / 2.0) ** 2

        def inside(px, py):
            t = 0.0 if ll == 0 else ((px - x0) * dx + (py - y0) * dy) / ll
            t = min(1.0, max(0.0, t))
            qx, qy = x0 + t * dx - px, y0 + t * dy - py
            return qx * qx + qy * qy <= r2
        m = width
        self.shape(inside, colour, (min(x0, x1) - m, min(y0, y1) - m, max(x0, x1) + m,
                                    max(y0, y1) + m))

    def text(self, x, y, word, scale, colour):
        for i, ch in enumerate(word):
            rows = FONT[ch]
            for r, bits in enumerate(rows):
                for c, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + (i * 6 + c) * scale, y + r * scale, scale, scale, colour)

    def pixels(self):
        return [tuple(min(255, max(0, int(round(v)))) for v in p) for p in self.px]


def text_width(word, scale):
    return (len(word) * 6 - 1) * scale


# A 5 x 7 capital font for the few words the skin writes.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
}

# --- Palette ----------------------------------------------------------------------------------

EDGE = (70, 78, 96)         # the frame's one-pixel outline
TOP = (36, 40, 50)          # upper end of the header's shade
LOW = (12, 13, 17)          # lower end of the header's shade
ACCENT = (64, 142, 232)
ACCENT_DARK = (24, 70, 140)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def shade(top, bottom, y0, h):
    """A vertical gradient over rows y0 .. y0 + h, as a colour function."""
    return lambda x, y: mix(top, bottom, min(1.0, max(0.0, (y - y0) / h)))


# --- Frame pieces -----------------------------------------------------------------------------
# Every stretched piece is uniform along its stretch direction, and the corners share the
# stretched pieces' profile, so nothing shows where they meet at any window size.


def header_column(c, y, height=30):
    """The header's shade: outline on top, dark towards the panels."""
    if y == 0:
        return EDGE
    return mix(TOP, LOW, (y - 1) / (height - 2))


def footer_column(y, height=20):
    if y == height - 1:
        return EDGE
    return mix(LOW, TOP, y / (height - 2))


def side_column(x, width=75):
    """The side bar's profile from its outer edge: outline, a short shade, then black."""
    if x == 0:
        return EDGE
    if x < 10:
        return mix(TOP, LOW, (x - 1) / 9.0)
    return BLACK


def header(w=64, h=30):
    c = Canvas(w, h)
    for y in range(h):
        c.rect(0, y, w, 1, header_column(0, y, h))
    return c


def topleft(mirror):
    c = Canvas(10, 30, (0, 0, 0, 255))
    for y in range(30):
        for x in range(10):
            col = header_column(x, y)
            if x == 0 and y > 0:
                col = EDGE
            c.put(9 - x if mirror else x, y, col)
    return c


def side(mirror):
    c = Canvas(75, 429)
    for x in range(75):
        col = side_column(x)
        c.rect(74 - x if mirror else x, 0, 1, 429, col)
    return c


def footer(w=64):
    c = Canvas(w, 20)
    for y in range(20):
        c.rect(0, y, w, 1, footer_column(y))
    return c


def bottom_corner(mirror):
    c = Canvas(20, 20)
    for y in range(20):
        for x in range(20):
            col = EDGE if x == 0 else footer_column(y)
            c.put(19 - x if mirror else x, y, col)
    return c


def grip():
    c = bottom_corner(True)
    for i in range(3):
        for j in range(i + 1):
            c.rect(14 - 4 * i + 4 * j, 14 - 4 * j, 2, 2, (150, 160, 182))
    return c


def caption_button(symbol):
    c = Canvas(32, 25)
    rim = (200, 60, 60) if symbol == "x" else (96, 106, 130)
    c.rounded(2, 3, 28, 19, 4, rim)
    top = (70, 30, 34) if symbol == "x" else (48, 54, 68)
    c.rounded(3, 4, 26, 17, 3, shade(top, (14, 15, 19), 4, 17))
    if symbol == "_":
        c.line(11, 16, 21, 16, 2, WHITE)
    elif symbol == "o":
        c.rect(11, 8, 10, 2, WHITE)
        c.rect(11, 10, 1, 7, WHITE)
        c.rect(20, 10, 1, 7, WHITE)
        c.rect(11, 16, 10, 1, WHITE)
    else:
        c.line(11.5, 8.5, 20.5, 16.5, 2, WHITE)
        c.line(20.5, 8.5, 11.5, 16.5, 2, WHITE)
    return c


def play_disc(c, cx, cy, r):
    c.circle(cx, cy, r, shade(ACCENT, ACCENT_DARK, cy - r, 2 * r))
    c.polygon([(cx - r * 0.35, cy - r * 0.5), (cx + r * 0.55, cy), (cx - r * 0.35, cy + r * 0.5)],
              WHITE)


def title():
    c = Canvas(150, 30)
    play_disc(c, 15, 15, 9)
    c.text(32, 8, "ZINTARO", 2, WHITE)
    return c


def panel_edge(w, top_piece, corner=None):
    """A 20-pixel edge of a panel; corner "l" or "r" rounds that outer corner."""
    c = Canvas(w, 20)
    for y in range(20):
        yy = y if top_piece else 19 - y
        col = EDGE if yy == 0 else mix((34, 38, 48), (14, 15, 19), (yy - 1) / 18.0)
        c.rect(0, y, w, 1, col)
    if corner:
        # Cut the outer corner round and draw the outline along it.
        for y in range(20):
            yy = y if top_piece else 19 - y
            for x in range(w):
                xx = x if corner == "l" else w - 1 - x
                dx, dy = 4.5 - (xx + 0.5), 4.5 - (yy + 0.5)
                if xx < 4 and yy < 4 and dx * dx + dy * dy > 16:
                    c.put(x, y, (0, 0, 0))
                elif xx == 0 or (xx < 4 and yy < 4 and dx * dx + dy * dy > 9):
                    c.put(x, y, EDGE)
    return c


def highlight(w, h):
    c = Canvas(w, h)
    for y in range(h):
        c.rect(0, y, w, 1, mix((70, 132, 214), (16, 46, 104), y / max(1, h - 1)))
    return c


# --- Player and mode buttons ------------------------------------------------------------------


def button_base(lit=False):
    c = Canvas(25, 25)
    if lit:
        c.circle(12.5, 12.5, 12, (150, 205, 255))
        c.circle(12.5, 12.5, 11, shade((110, 180, 250), ACCENT_DARK, 1.5, 22))
    else:
        c.circle(12.5, 12.5, 12, (92, 100, 122))
        c.circle(12.5, 12.5, 11, shade((52, 58, 72), (10, 11, 14), 1.5, 22))
    return c


def glyph(c, name):
    if name == "Play":
        c.polygon([(9.5, 7), (18.5, 12.5), (9.5, 18)], WHITE)
    elif name == "Stop":
        c.rect(8, 8, 9, 9, WHITE)
    elif name == "Next":
        c.polygon([(6.5, 8), (12.5, 12.5), (6.5, 17)], WHITE)
        c.polygon([(12, 8), (18, 12.5), (12, 17)], WHITE)
        c.rect(18, 8, 2, 9, WHITE)
    elif name == "Extern":
        c.rect(6, 8, 13, 2, WHITE)
        c.rect(6, 10, 1, 7, WHITE)
        c.rect(18, 10, 1, 7, WHITE)
        c.rect(6, 16, 13, 1, WHITE)
    elif name == "Homepage":
        c.ring(12.5, 12.5, 6, 1.4, WHITE)
        c.line(6.5, 12.5, 18.5, 12.5, 1.2, WHITE)
        c.line(12.5, 6.5, 12.5, 18.5, 1.2, WHITE)
    elif name == "Shuffle":
        c.line(6.5, 9, 17, 16, 1.6, WHITE)
        c.line(6.5, 16, 17, 9, 1.6, WHITE)
        c.polygon([(16, 6.5), (20, 9), (16, 11.5)], WHITE)
        c.polygon([(16, 13.5), (20, 16), (16, 18.5)], WHITE)
    elif name == "Repeat":
        c.ring(12.5, 12.5, 5.5, 1.6, WHITE, skip=lambda x, y: x > 0 and y < 0 and y < -x * 0.2)
        c.polygon([(13, 4.5), (18.5, 7), (13, 10)], WHITE)
    elif name in ("RipSong", "RipList"):
        c.line(12.5, 6, 12.5, 12, 2, WHITE)
        c.polygon([(8, 11.5), (17, 11.5), (12.5, 16.5)], WHITE)
        c.rect(7, 18, 11, 2, WHITE)
        if name == "RipList":
            c.rect(5, 6, 3, 1, WHITE)
            c.rect(5, 9, 3, 1, WHITE)
    return c


def player_button(name, lit=False):
    return glyph(button_base(lit), name)


# --- Volume slider ----------------------------------------------------------------------------


def volume_line():
    c = Canvas(200, 10)
    c.rounded(0, 2, 200, 6, 3, (80, 88, 108))
    c.rounded(1, 3, 198, 4, 2, (14, 15, 19))
    return c


def volume_full():
    c = Canvas(7, 10)
    for y in range(10):
        col = (0, 0, 0, 0) if y < 3 or y > 6 else mix((110, 180, 250), ACCENT_DARK, (y - 3) / 3.0)
        if len(col) == 3:
            c.rect(0, y, 7, 1, col)
    return c


def volume_knob():
    c = Canvas(10, 25)
    c.rounded(0, 1, 10, 23, 3, (150, 160, 182))
    c.rounded(1, 2, 8, 21, 2, shade((210, 216, 230), (90, 98, 120), 2, 21))
    c.rect(3, 10, 4, 1, (60, 66, 80))
    c.rect(3, 12, 4, 1, (60, 66, 80))
    c.rect(3, 14, 4, 1, (60, 66, 80))
    return c


# --- Other windows ----------------------------------------------------------------------------


def strip():
    c = Canvas(200, 10)
    for y in range(10):
        c.rect(0, y, 200, 1, EDGE if y == 4 else mix((30, 33, 42), (8, 9, 11), abs(y - 4.5) / 5))
    c.rect(0, 4, 200, 2, ACCENT_DARK)
    return c


def record_start():
    c = button_base()
    c.circle(12.5, 12.5, 6, shade((255, 110, 100), (170, 20, 20), 6.5, 12))
    return c


def record_stop():
    c = button_base()
    c.rounded(7.5, 7.5, 10, 10, 2, shade((120, 180, 255), (30, 70, 170), 7.5, 10))
    return c


def option_button():
    c = Canvas(100, 20)
    c.rounded(0, 0, 100, 20, 4, (92, 100, 122))
    c.rounded(1, 1, 98, 18, 3, shade((52, 58, 72), (12, 13, 17), 1, 18))
    return c


def update_picture():
    c = Canvas(490, 430)
    c.rect(0, 0, 490, 430, lambda x, y: mix((22, 26, 38), (2, 2, 4), y / 430.0))
    c.ring(245, 150, 120, 3, (30, 60, 110))
    play_disc(c, 245, 90, 26)
    name = "ZINTARO"
    c.text((490 - text_width(name, 8)) // 2, 140, name, 8, WHITE)
    word = "AUTOUPDATE"
    c.text((490 - text_width(word, 4)) // 2, 220, word, 4, ACCENT)
    return c


def tree_icon(index):
    c = Canvas(16, 16)
    if index < 3:
        colour = [(50, 120, 230), (240, 150, 40), (220, 50, 50)][index]
        c.circle(8, 8, 7, colour)
        c.polygon([(6, 4.5), (11.5, 8), (6, 11.5)], WHITE)
    elif index == 3:
        c.rounded(1, 2, 14, 10, 2, (200, 204, 214))
        c.rect(3, 4, 10, 6, (40, 100, 180))
        c.rect(6, 12, 4, 2, (200, 204, 214))
        c.rect(4, 14, 8, 1, (200, 204, 214))
    else:
        c.line(4, 5, 12, 1.5, 1, (210, 210, 210))
        c.rounded(1, 5, 14, 10, 2, (190, 135, 80))
        c.circle(5.5, 10, 3, (40, 40, 40))
        c.rect(10, 8, 3, 1, (40, 40, 40))
        c.rect(10, 11, 3, 1, (40, 40, 40))
    return c


# The pictures by file name; the manifest beside them says which controls show each.
def pictures():
    out = {
        "Header.png": header(),
        "Topleft.png": topleft(False),
        "Topright.png": topleft(True),
        "Leftbar.png": side(False),
        "Rightbar.png": side(True),
        "Footer.png": footer(),
        "Bottomleft.png": bottom_corner(False),
        "Resize.png": grip(),
        "Bicomin.png": caption_button("_"),
        "Bicomax.png": caption_button("o"),
        "Bicoclose.png": caption_button("x"),
        "Title.png": title(),
        "Menuback.png": highlight(73, 15),
        "Entryback.png": highlight(148, 14),
        "Loadbar.png": highlight(200, 20),
        "Paneltop.png": panel_edge(64, True),
        "Paneltopleft.png": panel_edge(8, True, "l"),
        "Paneltopright.png": panel_edge(8, True, "r"),
        "Panelbottom.png": panel_edge(64, False),
        "Panelbottomleft.png": panel_edge(8, False, "l"),
        "Panelbottomright.png": panel_edge(8, False, "r"),
        "Volumeline.png": volume_line(),
        "Volumefull.png": volume_full(),
        "Volubar.png": volume_knob(),
        "UpdateImage.png": update_picture(),
        "Strip.png": strip(),
        "Recordstart.png": record_start(),
        "Recordstop.png": record_stop(),
        "Optionbutton.png": option_button(),
        "Mode0.png": player_button("Shuffle"),
        "Mode1.png": player_button("Shuffle", True),
        "Mode2.png": player_button("Repeat"),
        "Mode3.png": player_button("Repeat", True),
    }
    for name in ("Play", "Stop", "Next", "Extern", "Homepage", "RipSong", "RipList"):
        out[name + ".png"] = player_button(name)
    for i in range(5):
        out["Tree%d.png" % i] = tree_icon(i)
    return out


# --- Encoders ---------------------------------------------------------------------------------


def png(canvas):
    pixels = canvas.pixels()
    opaque = all(p[3] == 255 for p in pixels)
    channels = 3 if opaque else 4
    raw = bytearray()
    for y in range(canvas.h):
        raw.append(0)
        for p in pixels[y * canvas.w:(y + 1) * canvas.w]:
            raw.extend(p[:channels])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    head = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 2 if opaque else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def black_jpeg(w, h):
    """A baseline grey JPEG whose every pixel decodes to exactly 0.

    Each 8 x 8 block holds only its DC term: -64 at quantiser 16 gives -1024, which the inverse
    transform turns into -128 in every sample, and the level shift of 128 into 0. The Huffman
    tables hold just the codes used: DC sizes 0 and 7, and the AC end-of-block.
    """
    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data
    dqt = b"\x00" + bytes([16] * 64)
    sof = struct.pack(">BHHB", 8, h, w, 1) + b"\x01\x11\x00"
    dht_dc = b"\x00" + bytes([0, 2] + [0] * 14) + b"\x00\x07"
    dht_ac = b"\x10" + bytes([1] + [0] * 15) + b"\x00"
    sos = b"\x01\x01\x00\x00\x3f\x00"
    bits = ""
    blocks = ((w + 7) // 8) * ((h + 7) // 8)
    for i in range(blocks):
        bits += ("01" + "0111111") if i == 0 else "00"  # DC: size 7, value -64; then no change
        bits += "0"                                      # AC: end of block
    bits += "1" * (-len(bits) % 8)
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = int(bits[i:i + 8], 2)
        data.append(byte)
        if byte == 0xFF:
            data.append(0)
    return (b"\xff\xd8" + segment(0xDB, dqt) + segment(0xC0, sof) + segment(0xC4, dht_dc)
            + segment(0xC4, dht_ac) + segment(0xDA, sos) + bytes(data) + b"\xff\xd9")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make_skin.py SKIN_FOLDER DATA_FOLDER\n")
        return 2
    skin, data = argv[1], argv[2]
    os.makedirs(skin, exist_ok=True)
    os.makedirs(data, exist_ok=True)
    for scale, suffix in ((1, ".png"), (2, "@2x.png")):
        Canvas.scale = scale
        for name, canvas in sorted(pictures().items()):
            with open(os.path.join(skin, name[:-len(".png")] + suffix), "wb") as f:
                f.write(png(canvas))
    Canvas.scale = 1
    with open(os.path.join(data, "Back.jpg"), "wb") as f:
        f.write(black_jpeg(64, 64))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
