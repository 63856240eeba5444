#!/usr/bin/env python3
"""Draws Sonavo's pixel art and writes it as XPM.

The XPM files beside this script are its output and are what the build compiles in;
run it again after changing a picture:  python3 draw_pictures.py [output folder]
"""
import math
import os
import sys

# The 16-colour palette the small pictures are drawn with ('.' is transparent).
VGA = {
    "K": (0, 0, 0), "r": (128, 0, 0), "g": (0, 128, 0), "o": (128, 128, 0),
    "n": (0, 0, 128), "p": (128, 0, 128), "t": (0, 128, 128), "s": (192, 192, 192),
    "d": (128, 128, 128), "R": (255, 0, 0), "G": (0, 255, 0), "Y": (255, 255, 0),
    "B": (0, 0, 255), "M": (255, 0, 255), "C": (0, 255, 255), "W": (255, 255, 255),
}


class Canvas:
    def __init__(self, w, h, fill="."):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def stamp(self, rows, x0=0, y0=0):
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                if c != " ":
                    self.set(x0 + x, y0 + y, c)

    def outline(self, c="K", inside_of="."):
        """Puts a one-pixel outline of colour c around every drawn pixel (8-neighbourhood)."""
        add = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] != inside_of:
                    continue
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        nx, ny = x + dx, y + dy
                        if 0 <= nx < self.w and 0 <= ny < self.h:
                            v = self.px[ny][nx]
                            if v != inside_of and v != c:
                                add.append((x, y))
                                break
                    else:
                        continue
                    break
        for x, y in add:
            self.px[y][x] = c


def write_xpm(path, name, canvas, colours):
    used = sorted({c for row in canvas.px for c in row})
    lines = ['/* XPM */', f'static const char *{name}[] = {{',
             f'"{canvas.w} {canvas.h} {len(used)} 1",']
    for c in used:
        value = "None" if c == "." else "#%02X%02X%02X" % colours[c]
        lines.append(f'"{c} c {value}",')
    for i, row in enumerate(canvas.px):
        lines.append('"' + "".join(row) + '"' + ("," if i + 1 < canvas.h else ""))
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_rgb_xpm(path, name, rows):
    """Writes a true-colour picture given as rows of (r, g, b) tuples (up to 256 colours)."""
    colours = sorted({p for row in rows for p in row})
    assert len(colours) <= 256, len(colours)
    alphabet = [chr(c) for c in range(35, 127) if chr(c) not in '"\\']
    cpp = 1 if len(colours) <= len(alphabet) else 2
    keys = {}
    for i, col in enumerate(colours):
        keys[col] = alphabet[i] if cpp == 1 else alphabet[i // len(alphabet)] + alphabet[i % len(alphabet)]
    lines = ['/* XPM */', f'static const char *{name}[] = {{',
             f'"{len(rows[0])} {len(rows)} {len(colours)} {cpp}",']
    for col in colours:
        lines.append('"%s c #%02X%02X%02X",' % ((keys[col],) + col))
    for i, row in enumerate(rows):
        lines.append('"' + "".join(keys[p] for p in row) + '"' + ("," if i + 1 < len(rows) else ""))
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# --- the loudspeaker shared by the window icon and the stop button -------------------------

def speaker(c, ox=0, oy=0):
    # magnet housing
    c.rect(ox + 2, oy + 11, ox + 8, oy + 20, "d")
    c.rect(ox + 3, oy + 12, ox + 8, oy + 12, "s")
    c.rect(ox + 3, oy + 12, ox + 3, oy + 19, "s")
    c.rect(ox + 3, oy + 19, ox + 8, oy + 19, "K")
    # cone: widens from the housing to the rim
    for x in range(9, 17):
        half = 4.5 + (x - 9) * 1.0
        top = round(15.5 - half)
        bot = round(15.5 + half)
        for y in range(top, bot + 1):
            col = "Y" if y <= 15 else "o"
            c.set(ox + x, oy + y, col)
        c.set(ox + x, oy + top, "W")
    # rim
    for y in range(4, 28):
        c.set(ox + 17, oy + y, "o")
        c.set(ox + 16, oy + y, "Y" if y < 16 else "o")
    c.set(ox + 16, oy + 4, "W")


def waves(c, cx, cy, colour, light):
    # three arcs, each a dark outer and a light inner line, drawn over the transparent ground
    for r in (6.0, 10.0, 14.0):
        for y in range(c.h):
            for x in range(c.w):
                if c.get(x, y) != ".":
                    continue
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                d = math.hypot(dx, dy)
                ang = math.degrees(math.atan2(dy, dx))
                if abs(ang) <= 42 and r - 1.0 <= d <= r + 0.7:
                    c.set(x, y, light if d < r - 0.1 else colour)


def icon():
    c = Canvas(32, 32)
    speaker(c, -1, 0)
    c.outline()
    waves(c, 16.5, 16.0, "n", "B")
    return c


def stop_button():
    c = Canvas(32, 32)
    speaker(c, 6, 0)
    c.outline()
    # a red cross over the loudspeaker, edged dark so it reads on the yellow cone
    for y in range(32):
        for x in range(32):
            px, py = x + 0.5, y + 0.5
            if not (6 <= px <= 26 and 6 <= py <= 26):
                continue
            d = min(abs((px - 6) - (py - 6)), abs((px - 6) + (py - 26))) / math.sqrt(2)
            if d <= 1.1:
                c.set(x, y, "R")
            elif d <= 1.9:
                c.set(x, y, "r")
    return c


def question_mark():
    c = Canvas(9, 16)
    c.stamp([
        "         ",
        "   YYY   ",
        "  YYYYo  ",
        " YYo YYo ",
        " oo  YYo ",
        "    YYo  ",
        "   YYo   ",
        "   YYo   ",
        "   YYo   ",
        "         ",
        "         ",
        "         ",
        "   YYo   ",
        "   Yoo   ",
        "         ",
        "         ",
    ])
    c.outline()
    return c


def midi_icon():
    # red is the mask colour: everything red is transparent when drawn
    c = Canvas(21, 13, "R")
    # a five-pin DIN socket seen from the front
    cx, cy = 6.5, 6.5
    for y in range(13):
        for x in range(13):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            if d <= 6.6:
                if d > 5.6:
                    col = "K"
                elif d > 4.6:
                    col = "W" if dx + dy < -2.0 else "d"
                else:
                    col = "s"
                c.set(x, y, col)
    for x, y in ((3, 7), (3, 4), (6, 3), (9, 4), (9, 7)):
        c.set(x, y, "K")
    c.set(6, 10, "d")  # the key notch
    # an eighth note beside it, yellow edged black so it reads on light and dark rows
    note = Canvas(8, 13)
    note.stamp([
        "        ",
        "    Y   ",
        "    YY  ",
        "    Y Y ",
        "    Y  Y",
        "    Y  Y",
        "    Y Y ",
        "    Y   ",
        "  YYY   ",
        " YYYY   ",
        " YYY    ",
        "        ",
    ])
    note.outline()
    for y in range(13):
        for x in range(8):
            if note.get(x, y) != ".":
                c.set(13 + x, y, note.get(x, y))
    return c


def random_glyph():
    # a domino tile: white pips on black, two above the bar and three below
    c = Canvas(7, 11)
    c.stamp([
        " KKKKK ",
        "KKKKKKK",
        "KWKKKKK",
        "KKKKKKK",
        "KKKKKWK",
        "KWWWWWK",
        "KKKKKKK",
        "KWKKKKK",
        "KKKWKKK",
        "KKKKKWK",
        " KKKKK ",
    ])
    return c


def cd_icon():
    c = Canvas(32, 32)
    cx = cy = 16.0
    for y in range(32):
        for x in range(32):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            ang = math.degrees(math.atan2(dy, dx)) % 180  # the sheen repeats opposite
            if d > 15.2 or d < 2.6:
                continue
            if d > 14.2:
                col = "d"
            elif d < 3.6:
                col = "d"
            elif d < 6.2:
                col = "W" if d < 5.2 else "s"
            else:
                col = "s"
                if 112 <= ang < 124:
                    col = "C"
                elif 124 <= ang < 136:
                    col = "W"
                elif 136 <= ang < 148:
                    col = "M"
                elif 148 <= ang < 156:
                    col = "Y"
                elif 20 <= ang < 30:
                    col = "W"
            c.set(x, y, col)
    c.outline(inside_of=".")
    return c


def loudspeaker():
    # cabinet front: yellow and olive on light grey
    c = Canvas(21, 29, "s")
    c.rect(1, 0, 19, 28, "K")
    c.rect(2, 1, 18, 27, "o")
    c.rect(2, 1, 18, 1, "Y")
    c.rect(2, 1, 2, 27, "Y")

    def driver(cx, cy, r_outer):
        for y in range(29):
            for x in range(21):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d > r_outer:
                    continue
                if d > r_outer - 1.1:
                    col = "K"
                elif d > r_outer - 2.2:
                    col = "Y"
                elif d < 1.8:
                    col = "Y"
                elif d < 2.8:
                    col = "K"
                else:
                    # the cone: lit from the top left
                    col = "Y" if (x + 0.5 - cx) + (y + 0.5 - cy) < -1.0 else "o"
                c.set(x, y, col)

    driver(10.5, 7.5, 4.6)
    driver(10.5, 19.5, 7.6)
    c.set(8, 17, "W")
    c.set(9, 5, "W")
    return c


# --- the wallpapers: a soft watered pattern, ordered-dithered between a few tones --------------

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def wallpaper(ramp):
    rows = []
    n = len(ramp) - 1
    for y in range(160):
        row = []
        for x in range(160):
            # periodic in y (period 160) so the rows repeat seamlessly; smooth in x
            t = y / 160.0 * 2 * math.pi
            v = (0.5 + 0.22 * math.sin(2 * t + 0.9 * math.sin(x / 23.0))
                 + 0.16 * math.sin(3 * t - x / 31.0)
                 + 0.08 * math.sin(t + x / 17.0))
            v = min(max(v, 0.0), 1.0) * n
            level = int(v)
            frac = v - level
            if frac * 16 > BAYER4[y % 4][x % 4] + 0.5 and level < n:
                level += 1
            row.append(ramp[level])
        rows.append(row)
    return rows


WALL_RAMP = [(246, 244, 234), (238, 240, 230), (228, 236, 228), (218, 230, 226), (206, 222, 222)]
WALL_SEL_RAMP = [(22, 30, 92), (30, 42, 110), (40, 56, 128), (52, 70, 144), (66, 86, 160)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pics = {
        "Icon": icon(), "StopButton": stop_button(), "QuestionMark": question_mark(),
        "MIDIIcon": midi_icon(), "CdIcon": cd_icon(), "Random": random_glyph(),
        "Loudspeaker": loudspeaker(),
    }
    for name, canvas in pics.items():
        write_xpm(os.path.join(out, name + ".xpm"), name, canvas, VGA)
    write_rgb_xpm(os.path.join(out, "WallP.xpm"), "WallP", wallpaper(WALL_RAMP))
    write_rgb_xpm(os.path.join(out, "WallPS.xpm"), "WallPS", wallpaper(WALL_SEL_RAMP))


if __name__ == "__main__":
    main()
