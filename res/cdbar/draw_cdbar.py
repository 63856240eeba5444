#!/usr/bin/env python3
"""Draws the CD button bar's glyphs and writes them as XPM beside this script.

Plain black glyphs, 13 x 11, with a one-pixel white emboss below and to the right, so that
they read like the bar's raised buttons. Run again after changing a glyph:
    python3 draw_cdbar.py [output folder]
"""
import os
import sys

W, H = 13, 11

# Rows of the glyphs: 'K' black, ' ' transparent. The emboss is added by emboss().
GLYPHS = {
    "CdPlay": [
        "   K         ",
        "   KK        ",
        "   KKK       ",
        "   KKKK      ",
        "   KKKKK     ",
        "   KKKKKK    ",
        "   KKKKK     ",
        "   KKKK      ",
        "   KKK       ",
        "   KK        ",
        "   K         ",
    ],
    "CdPause": [
        "             ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "   KKK  KKK  ",
        "             ",
    ],
    "CdStop": [
        "             ",
        "  KKKKKKKK   ",
        "  KKKKKKKK   ",
        "  KKKKKKKK   ",
        "  KKKKKKKK   ",
        "  KKKKKKKK   ",
        "  KKKKKKKK   ",
        "  KKKKKKKK   ",
        "  KKKKKKKK   ",
        "             ",
        "             ",
    ],
    "CdNext": [
        " K    K   KK ",
        " KK   KK  KK ",
        " KKK  KKK KK ",
        " KKKK KKKKKK ",
        " KKKKKKKKKKK ",
        " KKKKKKKKKKK ",
        " KKKKKKKKKKK ",
        " KKKK KKKKKK ",
        " KKK  KKK KK ",
        " KK   KK  KK ",
        " K    K   KK ",
    ],
    "CdPrev": [
        " KK   K    K ",
        " KK  KK   KK ",
        " KK KKK  KKK ",
        " KKKKKK KKKK ",
        " KKKKKKKKKKK ",
        " KKKKKKKKKKK ",
        " KKKKKKKKKKK ",
        " KKKKKK KKKK ",
        " KK KKK  KKK ",
        " KK  KK   KK ",
        " KK   K    K ",
    ],
    "CdEject": [
        "      K      ",
        "     KKK     ",
        "    KKKKK    ",
        "   KKKKKKK   ",
        "  KKKKKKKKK  ",
        " KKKKKKKKKKK ",
        "             ",
        " KKKKKKKKKKK ",
        " KKKKKKKKKKK ",
        "             ",
        "             ",
    ],
}


def emboss(rows):
    px = [list(r.ljust(W)) for r in rows]
    out = [row[:] for row in px]
    for y in range(H):
        for x in range(W):
            if px[y][x] != " ":
                continue
            left = x > 0 and px[y][x - 1] == "K"
            up = y > 0 and px[y - 1][x] == "K"
            if left or up:
                out[y][x] = "W"
    return out


def write_xpm(path, name, px):
    used = sorted({c for row in px for c in row})
    colours = {" ": "None", "K": "#000000", "W": "#FFFFFF"}
    chars = {" ": ".", "K": "K", "W": "W"}
    lines = ["/* XPM */", f"static const char *{name}[] = {{", f'"{W} {H} {len(used)} 1",']
    for c in used:
        lines.append(f'"{chars[c]} c {colours[c]}",')
    for i, row in enumerate(px):
        lines.append('"' + "".join(chars[c] for c in row) + '"' + ("," if i + 1 < H else ""))
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, rows in GLYPHS.items():
        assert len(rows) == H and all(len(r) == W for r in rows), name
        write_xpm(os.path.join(out, name + ".xpm"), name, emboss(rows))


if __name__ == "__main__":
    main()
