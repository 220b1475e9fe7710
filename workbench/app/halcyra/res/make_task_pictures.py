#!/usr/bin/env python3
"""Draws the running-task animation: four 32 x 32 frames side by side in one
16-colour bitmap, a gear turning by an eighth of a turn per frame. The
bottom-left pixel is the background colour that the dialog replaces by the
scroll-bar colour. Run it again after changing the drawing."""
import math

from make_pictures import BLACK, BLUE, GREY, NAVY, SILVER, YELLOW, canvas, disc, rect, write_bmp


def gear(px, ox, step):
    cx, cy = ox + 16, 16
    for k in range(8):
        a = (k + step / 4.0) * math.pi / 4
        for r in range(8, 14):
            x = int(round(cx + r * math.cos(a)))
            y = int(round(cy + r * math.sin(a)))
            rect(px, x - 1, y - 1, x + 2, y + 2, NAVY)
    disc(px, cx, cy, 9, BLUE)
    disc(px, cx, cy, 4, YELLOW)
    disc(px, cx, cy, 2, BLACK)
    # A mark on the hub shows the turn.
    a = step * math.pi / 2 + math.pi / 8
    x = int(round(cx + 6 * math.cos(a)))
    y = int(round(cy + 6 * math.sin(a)))
    rect(px, x - 1, y - 1, x + 1, y + 1, GREY)


def running():
    px = canvas(128, 32, SILVER)
    for f in range(4):
        gear(px, f * 32, f)
    write_bmp("running.bmp", px)


if __name__ == "__main__":
    running()
