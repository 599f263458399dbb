#!/usr/bin/env python3
"""Writes sample/sample.gif: a small animated GIF (a ball bouncing across a
striped field, 8 frames), made from scratch so the repository owns it."""
import os
import struct
import sys


def lzw(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, acc, nbits = bytearray(), 0, 0

    def put(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    next_code, width = end + 1, min_code_size + 1
    put(clear, width)
    run = ()
    for index in indices:
        candidate = run + (index,)
        if candidate in table:
            run = candidate
            continue
        put(table[run], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            put(clear, width)
            table = {(i,): i for i in range(clear)}
            next_code, width = end + 1, min_code_size + 1
        run = (index,)
    put(table[run], width)
    put(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    blocks = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks) + b"\0"


def main(path):
    width, height, frames = 64, 48, 8
    palette = [(24, 32, 64), (40, 56, 104), (250, 200, 40), (255, 255, 255)]
    palette += [(0, 0, 0)] * (4 - len(palette))
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", width, height, 0xF1, 0, 0)  # global table of 4 entries
    for r, g, b in palette:
        gif += bytes([r, g, b])
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for f in range(frames):
        cx = 8 + f * (width - 16) // (frames - 1)
        cy = height - 10 - abs((f % 4) * 2 - 3) * 8
        pixels = []
        for y in range(height):
            for x in range(width):
                if (x - cx) ** 2 + (y - cy) ** 2 <= 36:
                    pixels.append(3 if (x - cx + 2) ** 2 + (y - cy + 2) ** 2 <= 4 else 2)
                else:
                    pixels.append((y // 6) % 2)
        gif += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x08, 20, 0, 0)  # 0.2 s, disposal 2
        gif += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        gif += bytes([2]) + sub_blocks(lzw(pixels, 2))
    gif += b";"
    with open(path, "wb") as out:
        out.write(gif)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "sample", "sample.gif"))
