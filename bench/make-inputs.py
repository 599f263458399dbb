#!/usr/bin/env python3
"""Writes the benchmark's generated input sets into OUTDIR:
    bench/make-inputs.py SEED OUTDIR

  OUTDIR/anim/   20 animated GIFs, 640 x 480, 50 images each
  OUTDIR/photo/  one 4000 x 3000 still with 256 colours
  OUTDIR/tiny/   2000 GIFs of 16 x 16 with 1 to 3 images
  OUTDIR/huge/   15 GIFs of 8192 x 8192, 3 images each, in plain colours

The same SEED always gives the same bytes, however many processes work on
it: every file draws from a generator seeded with SEED and its own name.
OUTDIR/INDEX.tsv describes each animated file; OUTDIR/.complete is written
last, so a run that was cut short is never mistaken for a finished one.
Python 3 standard library only.
"""
import math
import multiprocessing
import os
import random
import struct
import sys

ANIM_COUNT = 20
ANIM_WIDTH, ANIM_HEIGHT, ANIM_FRAMES = 640, 480, 50
PHOTO_WIDTH, PHOTO_HEIGHT = 4000, 3000
TINY_COUNT, TINY_SIDE = 2000, 16
HUGE_COUNT, HUGE_SIDE = 15, 8192
# Bumped whenever the output for a given seed changes, so stale sets are redone.
FORMAT_VERSION = 2


# ---------------------------------------------------------------- encoder

def lzw_encode(data, min_code_size):
    """Variable-width LZW as GIF decoders expect it: a clear code first,
    codes packed least significant bit first, the width grown when the
    decoder's table (one entry behind ours) reaches the next power of two,
    and a clear code whenever the 4096-entry table is full."""
    clear = 1 << min_code_size
    eoi = clear + 1
    out = bytearray()
    width = min_code_size + 1
    next_code = eoi + 1
    table = {}
    get = table.get
    acc = clear
    nbits = width
    if not data:
        acc |= eoi << nbits
        nbits += width
        while nbits > 0:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
        return bytes(out)
    prefix = data[0]
    for byte in memoryview(data)[1:]:
        key = (prefix << 8) | byte
        code = get(key)
        if code is not None:
            prefix = code
            continue
        acc |= prefix << nbits
        nbits += width
        if nbits >= 32:
            out += (acc & 0xFFFFFFFF).to_bytes(4, "little")
            acc >>= 32
            nbits -= 32
        table[key] = next_code
        next_code += 1
        if next_code > (1 << width) and width < 12:
            width += 1
        if next_code == 4096:
            acc |= clear << nbits
            nbits += width
            if nbits >= 32:
                out += (acc & 0xFFFFFFFF).to_bytes(4, "little")
                acc >>= 32
                nbits -= 32
            table.clear()
            width = min_code_size + 1
            next_code = eoi + 1
        prefix = byte
    acc |= prefix << nbits
    nbits += width
    # The decoder adds one more entry on reading the last code, which may
    # widen the end code.
    if next_code + 1 > (1 << width) and width < 12 and next_code != eoi + 1:
        width += 1
    acc |= eoi << nbits
    nbits += width
    while nbits > 0:
        out.append(acc & 0xFF)
        acc >>= 8
        nbits -= 8
    return bytes(out)


def solid_lzw(value, count, min_code_size):
    """The codes lzw_encode would write for `count` pixels of one value,
    found without visiting every pixel: each code's string is one longer
    than the one before, until the table is full and a clear code starts
    over. Images of 64 Mpx take milliseconds."""
    clear = 1 << min_code_size
    eoi = clear + 1
    out = bytearray()
    acc, nbits = 0, 0

    def put(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    width = min_code_size + 1
    next_code = eoi + 1
    put(clear, width)
    longest = 1
    remaining = count
    while remaining > longest:
        put(value if longest == 1 else eoi + longest - 1, width)
        remaining -= longest
        next_code += 1
        longest += 1
        if next_code > (1 << width) and width < 12:
            width += 1
        if next_code == 4096:
            put(clear, width)
            width = min_code_size + 1
            next_code = eoi + 1
            longest = 1
    if remaining > 0:
        put(value if remaining == 1 else eoi + remaining - 1, width)
    if next_code + 1 > (1 << width) and width < 12 and next_code != eoi + 1:
        width += 1
    put(eoi, width)
    if nbits > 0:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def interlace_order(height):
    rows = []
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        rows.extend(range(start, height, step))
    return rows


def table_bits(colours):
    bits = 1
    while (1 << bits) < colours:
        bits += 1
    return bits


class GifWriter:
    def __init__(self, width, height, palette, background=0, loop=False):
        bits = table_bits(len(palette) // 3)
        self.bits = bits
        table = palette + bytes(3 * (1 << bits) - len(palette))
        self.parts = [b"GIF89a", struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (bits - 1), background, 0),
                      table]
        if loop:
            self.parts.append(b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00")

    def image(self, left, top, width, height, indices, delay=0, disposal=0, transparent=None,
              interlaced=False, local_palette=None, comment=None):
        if comment is not None:
            self.parts.append(b"\x21\xFE" + sub_blocks(comment))
        if delay or disposal or transparent is not None:
            packed = (disposal << 2) | (1 if transparent is not None else 0)
            self.parts.append(struct.pack("<BBBBHBB", 0x21, 0xF9, 4, packed, delay,
                                          transparent if transparent is not None else 0, 0))
        packed = 0x40 if interlaced else 0
        bits = self.bits
        if local_palette is not None:
            bits = table_bits(len(local_palette) // 3)
            packed |= 0x80 | (bits - 1)
        self.parts.append(struct.pack("<BHHHHB", 0x2C, left, top, width, height, packed))
        if local_palette is not None:
            self.parts.append(local_palette + bytes(3 * (1 << bits) - len(local_palette)))
        if interlaced:
            rows = [indices[r * width:(r + 1) * width] for r in range(height)]
            indices = b"".join(rows[r] for r in interlace_order(height))
        min_code_size = max(2, bits)
        self.parts.append(bytes([min_code_size]))
        self.parts.append(sub_blocks(lzw_encode(indices, min_code_size)))

    def finish(self, path):
        self.parts.append(b"\x3B")
        temp = path + ".part"
        with open(temp, "wb") as f:
            f.write(b"".join(self.parts))
        os.replace(temp, path)


# ---------------------------------------------------------------- animation

def anim_traits(index):
    """Which of the GIF features file `index` exercises; spread so that every
    combination of full/partial with interlace and transparency occurs."""
    full = index % 2 == 0
    return {
        "full": full,
        "interlaced": index % 3 == 0,
        "transparent": index % 4 in (1, 2),
        "colours": (256, 256, 128, 64, 256)[index % 5],
    }


def anim_palette(rng, colours):
    """First half: background shades, four grain levels around each of the
    band colours (a band colour per group of four entries); second half:
    saturated sprite colours."""
    half = colours // 2
    out = bytearray()
    hue = rng.random() * 2 * math.pi
    for i in range(half):
        band, grain = divmod(i, 4)
        t = band / max(1, half // 4 - 1)
        level = 70 + int(120 * t) + (grain - 1.5) * 14
        out += bytes(max(0, min(255, int(level + 50 * math.sin(hue + k * 2.1 + 3 * t)))) for k in range(3))
    for i in range(colours - half):
        angle = hue + i * 2.399963
        out += bytes(max(0, min(255, int(128 + 127 * math.sin(angle + k * 2.094)))) for k in range(3))
    return bytes(out)


def anim_background(rng, width, height, colours):
    """A tiled grain over soft horizontal and vertical colour bands: regular
    enough for LZW to find repeats, varied enough not to be flat."""
    half = colours // 2
    grain_levels = 4
    x_bands = max(1, half // (grain_levels * 4))  # four vertical bands of rows
    tile = 24 + rng.randrange(16)
    grain = [bytes(rng.randrange(grain_levels) for _ in range(tile)) for _ in range(tile)]
    rows = []
    for y in range(height):
        y_band = min(3, y * 4 // height)
        grain_row = grain[(y + (y // tile) * 5) % tile]
        row = bytearray(width)
        for x in range(width):
            x_band = min(x_bands - 1, x * x_bands // width)
            row[x] = (y_band * x_bands + x_band) * grain_levels + grain_row[(x + y // 3) % tile]
        rows.append(bytes(row))
    return rows


class Sprite:
    def __init__(self, rng, colours, cluster_radius):
        half = colours // 2
        self.kind = rng.choice(("disc", "box", "ring"))
        self.size = rng.randrange(24, 110)
        self.orbit = rng.uniform(10, cluster_radius)
        self.phase = rng.uniform(0, 2 * math.pi)
        self.speed = rng.uniform(0.08, 0.3) * rng.choice((-1, 1))
        self.colours = [half + rng.randrange(colours - half) for _ in range(3)]
        self.stripe = rng.randrange(2, 7)

    def spans(self, cx, cy):
        """(row, x0, x1) spans of the sprite centred on the orbit position."""
        r = self.size // 2
        out = []
        for dy in range(-r, r + 1):
            if self.kind == "box":
                out.append((cy + dy, cx - r, cx + r + 1))
            else:
                half = int(math.sqrt(max(0, r * r - dy * dy)))
                if self.kind == "ring" and abs(dy) < r // 2:
                    inner = int(math.sqrt(max(0, (r // 2) ** 2 - dy * dy)))
                    out.append((cy + dy, cx - half, cx - inner))
                    out.append((cy + dy, cx + inner, cx + half + 1))
                else:
                    out.append((cy + dy, cx - half, cx + half + 1))
        return out


def draw_frame(background, scroll, sprites, centre, step, width, height):
    rows = []
    for row in background:
        rows.append(bytearray(row[scroll:] + row[:scroll]) if scroll else bytearray(row))
    boxes = []
    for sprite in sprites:
        angle = sprite.phase + sprite.speed * step
        cx = int(centre[0] + sprite.orbit * math.cos(angle))
        cy = int(centre[1] + sprite.orbit * math.sin(angle))
        r = sprite.size // 2
        boxes.append((cx - r, cy - r, cx + r + 1, cy + r + 1))
        for y, x0, x1 in sprite.spans(cx, cy):
            if y < 0 or y >= height:
                continue
            x0, x1 = max(0, x0), min(width, x1)
            if x1 <= x0:
                continue
            colour = sprite.colours[((y - cy) // sprite.stripe) % 3]
            rows[y][x0:x1] = bytes([colour]) * (x1 - x0)
    return rows, boxes


def union_box(boxes, width, height):
    x0 = max(0, min(b[0] for b in boxes))
    y0 = max(0, min(b[1] for b in boxes))
    x1 = min(width, max(b[2] for b in boxes))
    y1 = min(height, max(b[3] for b in boxes))
    return x0, y0, max(x0 + 1, x1), max(y0 + 1, y1)


def make_anim(seed, index, path):
    rng = random.Random(f"{seed}:anim:{index}")
    traits = anim_traits(index)
    width, height, colours = ANIM_WIDTH, ANIM_HEIGHT, traits["colours"]
    palette = anim_palette(rng, colours)
    background = anim_background(rng, width, height, colours)
    cluster = rng.uniform(60, 140)
    sprites = [Sprite(rng, colours, cluster) for _ in range(rng.randrange(3, 7))]
    # The transparent index: for partial images the colour standing for
    # "unchanged", for full images one of the background shades (holes).
    transparent = None
    if traits["transparent"]:
        transparent = colours - 1 if not traits["full"] else rng.randrange(colours // 2)
    base_delay = rng.choice((2, 4, 5, 7, 10, 15, 20))
    gif = GifWriter(width, height, palette, background=0, loop=True)
    previous = None
    cx, cy = rng.uniform(150, width - 150), rng.uniform(130, height - 130)
    vx, vy = rng.uniform(-6, 6), rng.uniform(-5, 5)
    scroll_speed = rng.randrange(1, 6)
    for step in range(ANIM_FRAMES):
        cx += vx
        cy += vy
        if not 120 < cx < width - 120:
            vx = -vx
        if not 100 < cy < height - 100:
            vy = -vy
        scroll = (step * scroll_speed) % width if traits["full"] else 0
        rows, boxes = draw_frame(background, scroll, sprites, (int(cx), int(cy)), step, width, height)
        delay = max(1, base_delay + rng.randrange(-1, 3)) if rng.random() > 0.1 else rng.choice((30, 50, 100))
        if traits["full"] or previous is None:
            disposal = rng.choice((0, 1, 2)) if traits["full"] else 1
            gif.image(0, 0, width, height, b"".join(rows), delay=delay, disposal=disposal,
                      transparent=transparent if traits["full"] else None,
                      interlaced=traits["interlaced"])
        else:
            x0, y0, x1, y1 = union_box(boxes + previous[1], width, height)
            parts = []
            for y in range(y0, y1):
                now = bytes(rows[y][x0:x1])
                if transparent is not None:
                    before = previous[0][y][x0:x1]
                    if now == before:
                        now = bytes([transparent]) * (x1 - x0)
                    else:
                        now = bytes(transparent if a == b else a for a, b in zip(now, before))
                parts.append(now)
            gif.image(x0, y0, x1 - x0, y1 - y0, b"".join(parts), delay=delay, disposal=1,
                      transparent=transparent, interlaced=traits["interlaced"])
        previous = (rows, boxes)
    gif.finish(path)
    kind = "full" if traits["full"] else "partial"
    return (f"{os.path.basename(path)}\t{kind}\t{'interlaced' if traits['interlaced'] else '-'}\t"
            f"{'transparent' if transparent is not None else '-'}\t{colours}\t{base_delay}\n")


# ---------------------------------------------------------------- photo

def photo_palette():
    """A 6 x 7 x 6 colour cube and four extra greys: 256 entries."""
    out = bytearray()
    for r in range(6):
        for g in range(7):
            for b in range(6):
                out += bytes((r * 51, g * 42, b * 51))
    for v in (32, 96, 160, 224):
        out += bytes((v, v, v))
    return bytes(out)


def photo_rows(args):
    """Rows y0..y1 of the photo: three smooth colour fields, a little
    per-pixel noise and 4 x 4 ordered dithering into the cube."""
    seed, y0, y1 = args
    width, height = PHOTO_WIDTH, PHOTO_HEIGHT
    params = random.Random(f"{seed}:photo:fields")
    fields = []
    for _ in range(3):
        ax = [params.uniform(300, 1500) for _ in range(2)]
        ay = [params.uniform(300, 1500) for _ in range(2)]
        px = [params.uniform(0, 6.3) for _ in range(2)]
        col = [int(60 * math.sin(x / ax[0] + px[0]) + 35 * math.sin(x / ax[1] + px[1])) for x in range(width)]
        fields.append((col, ay, px))
    bayer = (0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5)
    # Quantisers: value (offset by 64 to stay non-negative) to the cube level
    # times its stride; the dither threshold is folded into the value.
    def quantiser(levels, stride):
        step = 255 / (levels - 1)
        return [stride * max(0, min(levels - 1, int((v - 64) / step))) for v in range(64 + 256 + 64)]
    qr, qg, qb = quantiser(6, 42), quantiser(7, 6), quantiser(6, 1)
    rows = []
    for y in range(y0, y1):
        noise_rng = random.Random(f"{seed}:photo:row:{y}")
        noise = noise_rng.randbytes(width)
        base = []
        for col, ay, px in fields:
            base.append(128 + int(50 * math.sin(y / ay[0] + px[1]) + 25 * math.cos(y / ay[1] + px[0])))
        br, bg, bb = base
        cr, cg, cb = (f[0] for f in fields)
        dither = [bayer[(y % 4) * 4 + (x % 4)] * 3 - 22 for x in range(4)]
        row = bytearray(width)
        for x in range(width):
            n = (noise[x] & 63) - 32 + dither[x & 3]
            vr = br + cr[x] + n + 64
            vg = bg + cg[x] + n + 64
            vb = bb + cb[x] - n + 64
            row[x] = (qr[vr if 0 <= vr < 384 else (0 if vr < 0 else 383)] +
                      qg[vg if 0 <= vg < 384 else (0 if vg < 0 else 383)] +
                      qb[vb if 0 <= vb < 384 else (0 if vb < 0 else 383)])
        rows.append(bytes(row))
    return b"".join(rows)


def make_photo(seed, path, pool):
    bands = [(seed, y, min(PHOTO_HEIGHT, y + 200)) for y in range(0, PHOTO_HEIGHT, 200)]
    pixels = b"".join(pool.map(photo_rows, bands)) if pool else b"".join(map(photo_rows, bands))
    gif = GifWriter(PHOTO_WIDTH, PHOTO_HEIGHT, photo_palette())
    gif.image(0, 0, PHOTO_WIDTH, PHOTO_HEIGHT, pixels, comment=b"generated still")
    gif.finish(path)


# ---------------------------------------------------------------- tiny

def make_tiny_range(args):
    seed, first, last, directory = args
    side = TINY_SIDE
    for index in range(first, last):
        rng = random.Random(f"{seed}:tiny:{index}")
        bits = rng.choice((1, 2, 3, 4))
        colours = 1 << bits
        palette = bytes(rng.randrange(256) for _ in range(3 * colours))
        images = rng.randrange(1, 4)
        gif = GifWriter(side, side, palette, loop=images > 1)
        for k in range(images):
            w = side if k == 0 or rng.random() < 0.5 else rng.randrange(4, side + 1)
            h = side if k == 0 or rng.random() < 0.5 else rng.randrange(4, side + 1)
            left, top = rng.randrange(side - w + 1), rng.randrange(side - h + 1)
            style = rng.randrange(3)
            if style == 0:  # blocks of colour
                cell = rng.choice((2, 4, 8))
                pixels = bytes(((x // cell) * 3 + (y // cell) * 5 + k) % colours for y in range(h) for x in range(w))
            elif style == 1:  # a disc on a plain ground
                r2 = (min(w, h) // 2) ** 2
                a, b = rng.randrange(colours), rng.randrange(colours)
                pixels = bytes(a if (x - w // 2) ** 2 + (y - h // 2) ** 2 <= r2 else b for y in range(h) for x in range(w))
            else:  # noise
                pixels = bytes(rng.randrange(colours) for _ in range(w * h))
            transparent = rng.randrange(colours) if rng.random() < 0.3 else None
            delay = rng.choice((0, 5, 10, 20)) if images > 1 else 0
            gif.image(left, top, w, h, pixels, delay=delay, disposal=rng.choice((0, 1, 2)), transparent=transparent,
                      interlaced=rng.random() < 0.2)
        gif.finish(os.path.join(directory, f"tiny-{index:04d}.gif"))
    return last - first


# ---------------------------------------------------------------- huge

def make_huge(seed, index, path):
    """A screen of 8192 x 8192 in plain colours: a full image, a quarter of
    the screen over it, and a full image again; what matters is the memory
    that such screens and their frames hold."""
    rng = random.Random(f"{seed}:huge:{index}")
    palette = bytes(rng.randrange(256) for _ in range(3 * 16))
    gif = GifWriter(HUGE_SIDE, HUGE_SIDE, palette)
    images = [(0, 0, HUGE_SIDE, HUGE_SIDE), (rng.randrange(HUGE_SIDE // 2), rng.randrange(HUGE_SIDE // 2),
                                             HUGE_SIDE // 2, HUGE_SIDE // 2), (0, 0, HUGE_SIDE, HUGE_SIDE)]
    for left, top, width, height in images:
        gif.parts.append(struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0, 10, 0, 0))
        gif.parts.append(struct.pack("<BHHHHB", 0x2C, left, top, width, height, 0))
        gif.parts.append(bytes([4]) + sub_blocks(solid_lzw(rng.randrange(1, 16), width * height, 4)))
    gif.finish(path)


def huge_task(args):
    seed, index, directory = args
    make_huge(seed, index, os.path.join(directory, f"huge-{index:02d}.gif"))


# ---------------------------------------------------------------- main

def anim_task(args):
    seed, index, directory = args
    return make_anim(seed, index, os.path.join(directory, f"anim-{index:02d}.gif"))


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    seed, outdir = sys.argv[1], sys.argv[2]
    stamp = os.path.join(outdir, ".complete")
    expected = f"seed {seed} version {FORMAT_VERSION}\n"
    if os.path.exists(stamp) and open(stamp).read() == expected:
        print(f"{outdir}: inputs for seed {seed} already present")
        return 0
    dirs = {name: os.path.join(outdir, name) for name in ("anim", "photo", "tiny", "huge")}
    for directory in dirs.values():
        os.makedirs(directory, exist_ok=True)
    if os.path.exists(stamp):
        os.remove(stamp)
    workers = max(1, min(len(os.sched_getaffinity(0)), 16))
    with multiprocessing.Pool(workers) as pool:
        anim = pool.map_async(anim_task, [(seed, i, dirs["anim"]) for i in range(ANIM_COUNT)])
        chunk = 250
        tiny = pool.map_async(make_tiny_range, [(seed, i, min(TINY_COUNT, i + chunk), dirs["tiny"])
                                                for i in range(0, TINY_COUNT, chunk)])
        huge = pool.map_async(huge_task, [(seed, i, dirs["huge"]) for i in range(HUGE_COUNT)])
        make_photo(seed, os.path.join(dirs["photo"], "photo.gif"), pool)
        lines = anim.get()
        tiny.get()
        huge.get()
    with open(os.path.join(outdir, "INDEX.tsv"), "w") as f:
        f.write("file\timages\tinterlace\ttransparency\tcolours\tbase delay\n")
        f.writelines(lines)
    with open(stamp, "w") as f:
        f.write(expected)
    print(f"{outdir}: inputs for seed {seed} written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
