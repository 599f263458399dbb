"""GIF files for the tests, drawn with Pillow from a seeded generator, so
that every run converts the same bytes."""

import io
import random
import struct
from typing import List, Optional, Sequence, Tuple

from PIL import Image, ImageDraw


def save(frames: Sequence[Image.Image], **options) -> bytes:
    buffer = io.BytesIO()
    frames[0].save(buffer, format="GIF", save_all=len(frames) > 1, append_images=list(frames[1:]), **options)
    return buffer.getvalue()


def palette_image(width: int, height: int, colours: int, rng: random.Random) -> Image.Image:
    image = Image.new("P", (width, height), 0)
    image.putpalette([rng.randrange(256) for _ in range(3 * colours)])
    return image


def shapes(width: int, height: int, frames: int, seed: int, durations: Optional[List[int]] = None,
           **options) -> bytes:
    """An animation of boxes and discs moving over a plain ground, every
    frame different from the one before."""
    rng = random.Random(seed)
    colours = rng.choice([4, 16, 64, 256])
    base = palette_image(width, height, colours, rng)
    images = []
    for index in range(frames):
        image = base.copy()
        draw = ImageDraw.Draw(image)
        for _ in range(1 + rng.randrange(6)):
            x, y = rng.randrange(width), rng.randrange(height)
            w, h = 1 + rng.randrange(max(1, width // 2)), 1 + rng.randrange(max(1, height // 2))
            box = [x, y, min(width - 1, x + w), min(height - 1, y + h)]
            (draw.ellipse if rng.random() < 0.5 else draw.rectangle)(box, fill=1 + rng.randrange(colours - 1))
        image.putpixel((index % width, 0), 1 + index % (colours - 1))
        images.append(image)
    if durations is None:
        durations = [rng.choice([20, 30, 50, 100, 120, 250]) for _ in images]
    # Pillow takes a list of delays only for more than one image.
    return save(images, duration=durations if len(images) > 1 else durations[0], **options)


def noise(width: int, height: int, frames: int, seed: int) -> bytes:
    """Screen-sized frames of random pixels: slow to compress, for the
    tests that need a conversion to take a while."""
    rng = random.Random(seed)
    images = []
    for _ in range(frames):
        image = palette_image(width, height, 256, rng)
        image.putdata(rng.randbytes(width * height))
        images.append(image)
    return save(images, duration=100, loop=0)


def flag_probe() -> bytes:
    """A GIF that every one of the 64 option sets converts differently:
    full-screen images with a margin of the GIF's background colour (trim,
    and with background that colour behind them), delays that are not
    whole tenths (timing) and a loop count (loop); border and
    place_object2 change every movie; and the rectangles' scattered dots,
    which zlib and smallest's compressors put differently even when trim
    leaves the rectangle alone."""
    images = []
    for index in range(3):
        image = Image.new("P", (40, 30), 3)
        image.putpalette([255, 255, 255, 200, 30, 30, 30, 160, 40, 20, 40, 220])
        ImageDraw.Draw(image).rectangle([8 + index, 6, 28 + index, 22], fill=1 + index)
        for x in range(8 + index, 29 + index):
            image.putpixel((x, 6 + (x * x + index) % 17), 0)
        images.append(image)
    return save(images, duration=[30, 50, 70], loop=2, background=3, disposal=1, optimize=False)


def work(data: bytes) -> Tuple[int, int]:
    """The screen's pixels and the images' pixels (each clipped to the
    screen) of a GIF, from its blocks alone: about what converting it
    costs, for tests that keep their run short."""
    if len(data) < 13 or data[:3] != b"GIF":
        return 0, 0
    width, height, packed = struct.unpack_from("<HHB", data, 6)
    offset = 13 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)

    def after_sub_blocks(offset: int) -> int:
        while offset < len(data) and data[offset]:
            offset += 1 + data[offset]
        return offset + 1

    pixels = 0
    while offset < len(data):
        block = data[offset]
        if block == 0x21:
            offset = after_sub_blocks(offset + 2)
        elif block == 0x2C and offset + 10 <= len(data):
            left, top, w, h, packed = struct.unpack_from("<HHHHB", data, offset + 1)
            offset += 10 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)
            offset = after_sub_blocks(offset + 1)
            pixels += max(0, min(left + w, width) - left) * max(0, min(top + h, height) - top)
        else:
            break
    return width * height, pixels
