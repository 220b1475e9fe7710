#!/usr/bin/env python3
"""Draws the program's pictures (toolbar, backgrounds, icons, cursor) as
16-colour Windows bitmap, icon and cursor files beside this script. Run it
again after changing a drawing; the files are kept in the tree."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
# The standard 16-colour palette (index: (r, g, b)).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, NAVY, TEAL, SILVER, GREY, YELLOW, BLUE, CYAN, WHITE, RED, GREEN = 0, 4, 6, 7, 8, 11, 12, 14, 15, 9, 10


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(px, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(px), y1)):
        for x in range(max(0, x0), min(len(px[0]), x1)):
            px[y][x] = colour


def frame(px, x0, y0, x1, y1, colour):
    rect(px, x0, y0, x1, y0 + 1, colour)
    rect(px, x0, y1 - 1, x1, y1, colour)
    rect(px, x0, y0, x0 + 1, y1, colour)
    rect(px, x1 - 1, y0, x1, y1, colour)


def disc(px, cx, cy, r, colour):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if 0 <= y < len(px) and 0 <= x < len(px[0]) and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                px[y][x] = colour


def rows4(px):
    """Bottom-up rows of 4-bit pixels, each padded to 4 bytes."""
    out = b""
    w = len(px[0])
    for row in reversed(px):
        line = bytearray()
        for x in range(0, w, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < w else 0
            line.append(hi << 4 | lo)
        while len(line) % 4:
            line.append(0)
        out += bytes(line)
    return out


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def info_header(w, h, bits, size):
    return struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, size, 2835, 2835, 16 if bits == 4 else 2, 0)


def write_bmp(name, px):
    w, h = len(px[0]), len(px)
    bits = rows4(px)
    head = info_header(w, h, 4, len(bits)) + palette_bytes()
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(head) + len(bits), 0, 0, 14 + len(head)))
        f.write(head + bits)


def and_mask(px, transparent):
    out = b""
    w = len(px[0])
    for row in reversed(px):
        line = bytearray((w + 7) // 8)
        for x in range(w):
            if transparent is not None and row[x] == transparent:
                line[x // 8] |= 0x80 >> x
        while len(line) % 4:
            line.append(0)
        out += bytes(line)
    return out


def write_icon(name, px, transparent):
    w, h = len(px[0]), len(px)
    body = info_header(w, h * 2, 4, 0) + palette_bytes() + rows4(px) + and_mask(px, transparent)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(body), 22))
        f.write(body)


def write_cursor(name, px, hot):
    """Monochrome cursor: palette index WHITE and BLACK drawn, others clear."""
    w, h = len(px[0]), len(px)
    xor = b""
    for row in reversed(px):
        line = bytearray(w // 8)
        for x in range(w):
            if row[x] == WHITE:
                line[x // 8] |= 0x80 >> x
        xor += bytes(line)
    mask = b""
    for row in reversed(px):
        line = bytearray(w // 8)
        for x in range(w):
            if row[x] not in (WHITE, BLACK):
                line[x // 8] |= 0x80 >> x
        mask += bytes(line)
    head = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    body = head + struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0) + xor + mask
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1))
        f.write(struct.pack("<BBBBHHII", w, h, 0, 0, hot[0], hot[1], len(body), 22))
        f.write(body)


def network(px, ox, oy, scale, node, line):
    """The program's mark: three linked nodes feeding a fourth."""
    pts = [(0, 0), (0, 8), (0, 16), (12, 8)]
    for (x, y) in pts[:3]:
        x0, y0, x1, y1 = ox + x * scale, oy + y * scale, ox + 12 * scale, oy + 8 * scale
        steps = max(abs(x1 - x0), abs(y1 - y0)) or 1
        for i in range(steps + 1):
            rect(px, x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps,
                 x0 + (x1 - x0) * i // steps + max(1, scale // 2), y0 + (y1 - y0) * i // steps + max(1, scale // 2), line)
    for (x, y) in pts:
        disc(px, ox + x * scale, oy + y * scale, max(1, scale * 2), node)


def splash():
    px = canvas(520, 317, NAVY)
    for y in range(317):
        if y % 8 < 4 and y > 250:
            rect(px, 0, y, 520, y + 1, TEAL)
    rect(px, 0, 0, 520, 12, BLUE)
    network(px, 330, 40, 8, YELLOW, CYAN)
    rect(px, 36, 196, 456, 254, SILVER)
    frame(px, 36, 196, 456, 254, WHITE)
    return px


def background():
    px = canvas(322, 184, WHITE)
    for y in range(0, 184, 23):
        rect(px, 0, y, 322, y + 1, SILVER)
    for x in range(0, 322, 23):
        rect(px, x, 0, x + 1, 184, SILVER)
    return px


def toolbar():
    glyphs = 12
    px = canvas(16 * glyphs, 16, SILVER)

    def at(i):
        return 16 * i

    # New: a page with a folded corner.
    rect(px, at(0) + 3, 1, at(0) + 12, 15, WHITE); frame(px, at(0) + 3, 1, at(0) + 12, 15, BLACK)
    # Open: a folder.
    rect(px, at(1) + 1, 5, at(1) + 15, 14, YELLOW); frame(px, at(1) + 1, 5, at(1) + 15, 14, BLACK)
    rect(px, at(1) + 2, 3, at(1) + 7, 5, YELLOW)
    # Save: a disk.
    rect(px, at(2) + 2, 2, at(2) + 14, 14, NAVY); rect(px, at(2) + 4, 2, at(2) + 12, 7, WHITE)
    # Tables: a grid.
    rect(px, at(3) + 1, 2, at(3) + 15, 14, WHITE)
    for y in (2, 6, 10, 13):
        rect(px, at(3) + 1, y, at(3) + 15, y + 1, BLACK)
    for x in (1, 6, 11, 14):
        rect(px, at(3) + x, 2, at(3) + x + 1, 14, BLACK)
    # Models: the network mark.
    network(px, at(4) + 2, 3, 1, RED, BLACK)
    # Tasks: a gear-like disc.
    disc(px, at(5) + 8, 8, 6, GREY); disc(px, at(5) + 8, 8, 2, SILVER)
    # Fields: three bars.
    for i, c in enumerate((RED, GREEN, BLUE)):
        rect(px, at(6) + 2, 3 + 4 * i, at(6) + 14, 5 + 4 * i, c)
    # Assistant: a speech bubble.
    rect(px, at(7) + 1, 2, at(7) + 15, 10, WHITE); frame(px, at(7) + 1, 2, at(7) + 15, 10, BLACK)
    rect(px, at(7) + 4, 10, at(7) + 6, 14, BLACK)
    # Shrink All and Enlarge All: arrows in and out.
    rect(px, at(8) + 5, 5, at(8) + 11, 11, TEAL)
    rect(px, at(9) + 1, 1, at(9) + 15, 15, TEAL); rect(px, at(9) + 4, 4, at(9) + 12, 12, SILVER)
    # Help: a question mark on a disc.
    disc(px, at(10) + 8, 8, 7, BLUE); rect(px, at(10) + 7, 4, at(10) + 9, 9, WHITE); rect(px, at(10) + 7, 11, at(10) + 9, 13, WHITE)
    # Spare picture (kept so that image indices follow the buttons).
    disc(px, at(11) + 8, 8, 5, GREEN)
    return px


def icon(mark, page):
    px = canvas(32, 32, TEAL)
    if page:
        rect(px, 4, 2, 28, 30, WHITE); frame(px, 4, 2, 28, 30, BLACK)
    network(px, 7, 8, 1 if page else 2, mark, BLACK)
    return px


def cursor():
    px = canvas(32, 32, SILVER)  # SILVER: clear
    for i in range(16):
        rect(px, 0, i, i // 2 + 1, i + 1, BLACK)
        if i > 1:
            rect(px, 1, i, i // 2, i + 1, WHITE)
    disc(px, 14, 20, 4, BLACK); disc(px, 14, 20, 2, WHITE)
    return px


def step(kind):
    """The Assistant window's 20 x 20 pictures of a step's state."""
    px = canvas(20, 20, SILVER)
    if kind == "done":
        disc(px, 10, 10, 8, GREEN)
        for i in range(4):
            rect(px, 5 + i, 9 + i, 6 + i, 11 + i, WHITE)
        for i in range(6):
            rect(px, 9 + i, 11 - i, 10 + i, 13 - i, WHITE)
    elif kind == "best":
        disc(px, 10, 10, 8, YELLOW)
        for i in range(5):
            rect(px, 6 + i, 5 + i, 7 + i, 15 - i, BLACK)
    elif kind == "can":
        disc(px, 10, 10, 8, BLUE)
        disc(px, 10, 10, 3, WHITE)
    else:
        disc(px, 10, 10, 8, GREY)
        for i in range(9):
            rect(px, 6 + i, 6 + i, 8 + i, 7 + i, SILVER)
    return px


if __name__ == "__main__":
    for name in ("done", "best", "can", "cannot"):
        write_bmp("step_%s.bmp" % name, step(name))
    write_bmp("splash.bmp", splash())
    write_bmp("background.bmp", background())
    write_bmp("toolbar.bmp", toolbar())
    write_icon("halcyra.ico", icon(RED, False), None)
    write_icon("study.ico", icon(BLUE, True), None)
    write_cursor("assistant.cur", cursor(), (0, 0))
