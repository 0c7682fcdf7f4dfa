#!/usr/bin/env python3
"""Writes examples/display.bmp: a 32 x 16 one-bit BMP (62-byte header, rows
bottom first) showing a frame around the letters "bmp", as a small display's
firmware might want it."""
import struct
import sys

art = [
    "################################",
    "#..............................#",
    "#..............................#",
    "#.##...........................#",
    "#.##...........................#",
    "#.##.....######....######......#",
    "#.#####..#.##.##...##...##.....#",
    "#.##..##.#.##.##...##...##.....#",
    "#.##..##.#.##.##...##...##.....#",
    "#.##..##.#.##.##...######......#",
    "#.#####..#.##.##...##..........#",
    "#..................##..........#",
    "#..................##..........#",
    "#..............................#",
    "#..............................#",
    "################################",
]
width, height = 32, len(art)
pixels = b"".join(
    int(row.replace("#", "1").replace(".", "0"), 2).to_bytes(4, "big") for row in reversed(art)
)
header = b"BM" + struct.pack("<IHHI", 62 + len(pixels), 0, 0, 62)
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])  # index 0 black, 1 white
out = sys.argv[1] if len(sys.argv) > 1 else "examples/display.bmp"
with open(out, "wb") as f:
    f.write(header + info + palette + pixels)
