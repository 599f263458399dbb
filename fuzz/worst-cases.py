#!/usr/bin/env python3
"""Writes hostile GIF files of at most 1 MB each into OUTDIR, each built to
make one part of the converter work as hard as an input of that size can:
    fuzz/worst-cases.py OUTDIR
fuzz/worst-cases.sh then times the converter on each."""
import os
import struct
import sys

LIMIT = 1 << 20


def screen(w, h, bits=1):
    return b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80 | (bits - 1), 0, 0) + bytes(3 << bits)


def descriptor(left, top, w, h, packed=0):
    return struct.pack("<BHHHHB", 0x2C, left, top, w, h, packed)


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, code, width):
        self.acc |= code << self.n
        self.n += width
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def data(self):
        return bytes(self.out) + (bytes([self.acc]) if self.n else b"")


def sub_blocks(data, terminator=True):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out) + (b"\0" if terminator else b"")


def fill(prefix, unit, suffix=b";"):
    count = (LIMIT - len(prefix) - len(suffix)) // len(unit)
    return prefix + unit * count + suffix


def longest_strings(width_px, height_px):
    """One image whose codes expand to the longest strings: the table is
    built up one byte longer per code, then its last entry is repeated."""
    b = Bits()
    clear, width = 4, 3
    b.put(clear, width)
    b.put(1, width)
    next_code, prev = 6, 1
    while next_code < 4096:
        # prev + its first byte: the code the table does not hold yet
        b.put(next_code, width)
        prev = next_code
        next_code += 1
        if next_code == (1 << width) and width < 12:
            width += 1
    body = screen(width_px, height_px) + descriptor(0, 0, width_px, height_px) + b"\x02"
    room = LIMIT - len(body) - 1 - (len(b.data()) // 255 + 2)
    while len(b.data()) + len(b.data()) // 255 < room - 8:
        b.put(prev, 12)
    return body + sub_blocks(b.data()) + b";"


def clear_churn(width_px, height_px):
    b = Bits()
    target = LIMIT - 64
    while len(b.out) + len(b.out) // 255 < target:
        b.put(4, 3)
        b.put(1, 3)
    return screen(width_px, height_px) + descriptor(0, 0, width_px, height_px) + b"\x02" + sub_blocks(b.data()) + b";"


CASES = {
    # 32767 images (the id limit) of one pixel each, then more that are cut off
    "tiny-images": fill(screen(1, 1), descriptor(0, 0, 1, 1) + b"\x02\x02\x4c\x01\x00"),
    # the same with the longest delay: 6553 frames per image
    "tiny-images-long-delay": fill(screen(1, 1), b"\x21\xf9\x04\x00\xff\xff\x00\x00" +
                                   descriptor(0, 0, 1, 1) + b"\x02\x02\x4c\x01\x00"),
    # one megabyte of comment sub-blocks, and of one-byte comments
    "comment-chain": fill(screen(1, 1), b"\x21\xfe" + (b"\xff" + b"x" * 255) * 16 + b"\0"),
    "comment-tiny": fill(screen(1, 1), b"\x21\xfe\x01x\x00"),
    "graphic-controls": fill(screen(1, 1), b"\x21\xf9\x04\x05\x10\x00\x01\x00"),
    # a clear code before every pixel
    "clear-churn": clear_churn(4096, 4096),
    # codes that each expand to 4 kB
    "longest-strings": longest_strings(4096, 4096),
    # the largest screen allowed, with empty full-screen images
    "largest-screen-images": fill(screen(16384, 16384), descriptor(0, 0, 16384, 16384) + b"\x02\x00"),
    # the largest screen allowed, with one-pixel images
    "largest-screen-tiny": fill(screen(16384, 16384), descriptor(0, 0, 1, 1) + b"\x02\x02\x4c\x01\x00"),
    # a screen past the bound: refused at the first image
    "huge-screen": screen(65535, 65535) + descriptor(0, 0, 1, 1) + b"\x02\x02\x4c\x01\x00;",
    # stray bytes between blocks
    "stray-bytes": fill(screen(1, 1), b"\x01"),
    # sub-blocks of one byte each
    "one-byte-blocks": screen(2048, 2048) + descriptor(0, 0, 2048, 2048) + b"\x02" +
                       (b"\x01\x00" * ((LIMIT - 64) // 2)) + b"\0;",
}


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, data in CASES.items():
        assert len(data) <= LIMIT, name
        with open(os.path.join(outdir, name + ".gif"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
