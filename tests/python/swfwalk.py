"""A small reader of SWF files for the tests: it checks the frame of the
file (signature, version, length, header) and walks its tags."""

import struct
from dataclasses import dataclass, field
from typing import List, Tuple

END = 0
SHOW_FRAME = 1
DEFINE_BITS_LOSSLESS = 20
DEFINE_BITS_LOSSLESS2 = 36


class BadMovie(AssertionError):
    pass


@dataclass
class Swf:
    version: int
    stage: Tuple[int, int, int, int]  # xmin, xmax, ymin, ymax in twips
    frame_rate: float
    frame_count: int
    tags: List[Tuple[int, int, int]] = field(default_factory=list)  # code, body offset, body length

    def count(self, *codes: int) -> int:
        return sum(1 for code, _, _ in self.tags if code in codes)


def _stage(data: bytes, offset: int) -> Tuple[Tuple[int, int, int, int], int]:
    if offset >= len(data):
        raise BadMovie("the file ends before its stage rectangle")
    bits = data[offset] >> 3
    total = 5 + 4 * bits
    size = (total + 7) // 8
    if offset + size > len(data):
        raise BadMovie("the file ends inside its stage rectangle")
    value = int.from_bytes(data[offset:offset + size], "big")
    value >>= size * 8 - total
    fields = []
    for index in range(4):
        raw = (value >> (bits * (3 - index))) & ((1 << bits) - 1)
        if bits and raw >> (bits - 1):
            raw -= 1 << bits
        fields.append(raw)
    return (fields[0], fields[1], fields[2], fields[3]), offset + size


def walk(data: bytes) -> Swf:
    """Reads an uncompressed SWF file: every tag must lie inside the file,
    the End tag must close it, and the header's frame count must be the
    number of ShowFrame tags."""
    if len(data) < 8 or data[:3] != b"FWS":
        raise BadMovie(f"no FWS signature: {data[:3]!r}")
    version = data[3]
    (length,) = struct.unpack_from("<I", data, 4)
    if length != len(data):
        raise BadMovie(f"the header says {length} bytes, the file has {len(data)}")
    stage, offset = _stage(data, 8)
    if offset + 4 > len(data):
        raise BadMovie("the file ends inside its header")
    rate, frames = struct.unpack_from("<HH", data, offset)
    offset += 4
    swf = Swf(version, stage, rate / 256.0, frames)
    while True:
        if offset + 2 > len(data):
            raise BadMovie(f"the file ends before its End tag, at {offset}")
        (header,) = struct.unpack_from("<H", data, offset)
        offset += 2
        code, size = header >> 6, header & 0x3F
        if size == 0x3F:
            if offset + 4 > len(data):
                raise BadMovie(f"tag {code} ends inside its long header, at {offset}")
            (size,) = struct.unpack_from("<I", data, offset)
            offset += 4
        if offset + size > len(data):
            raise BadMovie(f"tag {code} of {size} bytes at {offset} reaches past the file's {len(data)}")
        swf.tags.append((code, offset, size))
        offset += size
        if code == END:
            break
    if offset != len(data):
        raise BadMovie(f"{len(data) - offset} bytes after the End tag")
    if swf.count(SHOW_FRAME) != frames:
        raise BadMovie(f"the header counts {frames} frames, the tags show {swf.count(SHOW_FRAME)}")
    return swf
