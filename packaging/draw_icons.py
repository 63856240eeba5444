#!/usr/bin/env python3
"""Makes the desktop icons from the window icon's pixel art (res/pictures/Icon.xpm).

Writes icons/sonavo-<size>.png for the hicolor theme and icons/sonavo.svg, one square per
art pixel, so every size shows the same picture. The PNGs beside this script are its
output; run it again after changing the art:  python3 draw_icons.py
"""
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "..", "res", "pictures", "Icon.xpm")
SIZES = (16, 32, 48, 64, 128, 256)


def read_xpm(path):
    """Returns (width, height, rows of RGBA tuples) of a one-character-per-pixel XPM."""
    strings = re.findall(r'"([^"]*)"', open(path).read())
    w, h, ncolours, cpp = (int(v) for v in strings[0].split()[:4])
    if cpp != 1:
        sys.exit("draw_icons.py reads XPMs with one character per pixel")
    palette = {}
    for line in strings[1:1 + ncolours]:
        key, value = line[0], line.split()[-1]
        palette[key] = (0, 0, 0, 0) if value.lower() == "none" else (
            int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16), 255)
    rows = [[palette[c] for c in row] for row in strings[1 + ncolours:1 + ncolours + h]]
    if len(rows) != h or any(len(r) != w for r in rows):
        sys.exit("malformed XPM: " + path)
    return w, h, rows


def resample(rows, w, h, size):
    """Whole multiples keep the art's hard pixels; other sizes average the covered area
    (premultiplied, so transparent pixels lend no colour to the edges)."""
    if size % w == 0:
        f = size // w
        return [[rows[y // f][x // f] for x in range(size)] for y in range(size)]
    out = []
    step = w / size
    for oy in range(size):
        line = []
        for ox in range(size):
            x0, x1, y0, y1 = ox * step, (ox + 1) * step, oy * step, (oy + 1) * step
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(int(y0), min(h, int(y1 + 0.9999))):
                cy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(w, int(x1 + 0.9999))):
                    cover = cy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = rows[sy][sx]
                    acc[0] += r * a * cover
                    acc[1] += g * a * cover
                    acc[2] += b * a * cover
                    acc[3] += a * cover
            area = step * step
            alpha = acc[3] / area
            if alpha < 0.5:
                line.append((0, 0, 0, 0))
            else:
                line.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
        out.append(line)
    return out


def write_png(path, rows):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_svg(path, rows, w, h):
    """One rectangle per horizontal run of a colour; crisp edges keep the pixel look."""
    rects = []
    for y, row in enumerate(rows):
        x = 0
        while x < w:
            p = row[x]
            end = x
            while end < w and row[end] == p:
                end += 1
            if p[3]:
                rects.append('<rect x="%d" y="%d" width="%d" height="1" fill="#%02x%02x%02x"/>'
                             % (x, y, end - x, p[0], p[1], p[2]))
            x = end
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
                'viewBox="0 0 %d %d" shape-rendering="crispEdges">\n' % (w, h, w, h))
        f.write("\n".join(rects) + "\n</svg>\n")


def main():
    w, h, rows = read_xpm(ART)
    out = os.path.join(HERE, "icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        write_png(os.path.join(out, "sonavo-%d.png" % size), resample(rows, w, h, size))
    write_svg(os.path.join(out, "sonavo.svg"), rows, w, h)


if __name__ == "__main__":
    main()
